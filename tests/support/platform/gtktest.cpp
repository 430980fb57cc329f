#include "tests/support/platform/gtktest.h"

#include <ftw.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop.h"
#include "platform/sessionoptions.h"

namespace p2ptoolkit::test {

void useTestDataFolder() {
    // Never destroyed: the removal at exit still needs it.
    static const std::string* folder = [] {
        gchar* made = g_dir_make_tmp("p2p-data-XXXXXX", nullptr);
        auto* path = new std::string(made != nullptr ? made : "");
        g_free(made);
        return path;
    }();
    static const bool registered = [] {
        if (folder->empty()) {
            return false;
        }
        g_setenv("XDG_DATA_HOME", folder->c_str(), TRUE);
        std::atexit([] {
            nftw(
                folder->c_str(), [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); },
                16, FTW_DEPTH | FTW_PHYS);
        });
        return true;
    }();
    (void)registered;
}

p2ptoolkit::platform::GtkDesktop* gtkDesktop() {
    static p2ptoolkit::platform::GtkDesktop* desktop = [] {
        useTestDataFolder();
        // The desktop's settings (the proxy of the log-off GET among them)
        // from memory: none of the user's, and no session bus started to
        // watch them, which would stand in for the private ones of the tray
        // tests.
        g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
        if (!gtk_init_check(nullptr, nullptr)) {
            return static_cast<p2ptoolkit::platform::GtkDesktop*>(nullptr);
        }
        return new p2ptoolkit::platform::GtkDesktop();  // lives as long as the process
    }();
    return desktop;
}

void GtkDesktopTest::SetUp() {
#if defined(__SANITIZE_THREAD__)
    // GLib's own synchronisation is invisible to the thread sanitizer, which
    // then reports the libraries' internal threads; the queue's threading is
    // covered by the tests through the fake desktop.
    GTEST_SKIP() << "GTK and WebKit are not built for the thread sanitizer";
#endif
    if (gtkDesktop() == nullptr) {
        GTEST_SKIP() << "no display";
    }
    p2ptoolkit::platform::setDesktop(gtkDesktop());
    p2ptoolkit::platform::resetSessionOptions();
}

}  // namespace p2ptoolkit::test
