#include "tests/support/platform/gtktest.h"

#include <ftw.h>
#include <glib/gstdio.h>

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
        // A home of their own too, and its own settings folder, before GLib
        // reads them once for the process: what the browser would save
        // unasked lands there, never in the user's.
        const std::string home = *folder + "/home";
        if (g_mkdir(home.c_str(), 0700) == 0) {
            g_setenv("HOME", home.c_str(), TRUE);
            g_setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), TRUE);
        }
        std::atexit([] {
            nftw(
                folder->c_str(), [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); },
                16, FTW_DEPTH | FTW_PHYS);
        });
        return true;
    }();
    (void)registered;
}

bool initGtk() {
    // The desktop's settings (the proxy of the log-off GET among them) from
    // memory: none of the user's, and no session bus started to watch them,
    // which would stand in for the private ones of the tray tests. For the
    // same reason no accessibility bridge: it would reach for a session bus
    // at GTK's start (the tests read GTK's accessible objects in the process
    // itself), and where there is none its failed attempt leaks.
    g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

p2ptoolkit::platform::GtkDesktop* gtkDesktop() {
    static p2ptoolkit::platform::GtkDesktop* desktop = [] {
        useTestDataFolder();
        if (!initGtk()) {
            return static_cast<p2ptoolkit::platform::GtkDesktop*>(nullptr);
        }
        return new p2ptoolkit::platform::GtkDesktop();  // lives as long as the process
    }();
    return desktop;
}

p2ptoolkit::platform::GtkDialogWindow& gtkWindowOf(p2ptoolkit::platform::CWnd& wnd) {
    return *dynamic_cast<p2ptoolkit::platform::GtkDialogWindow*>(wnd.window());
}

WebKitWebView* webViewOf(p2ptoolkit::platform::CWnd& wnd) {
    WebKitWebView* view = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtkWindowOf(wnd).fixed()));
    for (GList* c = children; c != nullptr; c = c->next) {
        if (WEBKIT_IS_WEB_VIEW(c->data)) {
            view = WEBKIT_WEB_VIEW(c->data);
        }
    }
    g_list_free(children);
    return view;
}

std::string evaluate(WebKitWebView* view, const std::string& script) {
    struct Result {
        bool done = false;
        std::string text;
    } result;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* r = static_cast<Result*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            if (value != nullptr) {
                if (jsc_value_is_string(value)) {
                    gchar* text = jsc_value_to_string(value);
                    r->text = text;
                    g_free(text);
                }
                g_object_unref(value);
            }
            r->done = true;
        },
        &result);
    runUntil([&] { return result.done; }, 30);
    return result.text;
}

std::vector<GtkWindow*> windowsTitled(const std::string& title) {
    std::vector<GtkWindow*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
        if (t != nullptr && title == t && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            found.push_back(GTK_WINDOW(w->data));
        }
    }
    g_list_free(windows);
    return found;
}

void saveScreenshot(p2ptoolkit::platform::CWnd& wnd, const std::string& path) {
    GtkWidget* widget = GTK_WIDGET(gtkWindowOf(wnd).gtkWindow());
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(widget); }));
    const gint64 until = g_get_monotonic_time() + 400000;
    runUntil([&] { return g_get_monotonic_time() >= until; });
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow));
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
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
    setUpOnDesktop();
}

void GtkDesktopTest::TearDown() {
    if (!IsSkipped()) {
        tearDownOnDesktop();
    }
}

}  // namespace p2ptoolkit::test
