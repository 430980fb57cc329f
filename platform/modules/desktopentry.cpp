// The desktop module's entry, called by the program's AfxWinMain once the
// module is loaded. GTK is held to its X11 backend (XWayland in a Wayland
// session), where the panel can place itself and the tray works; without any
// display the program says so in one line and ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "platform/modules/exitstatus.h"
#include "platform/winapp.h"

extern "C" __attribute__((visibility("default"))) int p2p_desktop_main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            std::fputs(
                "korvelconnect: a graphical session is needed: no X11 display could be opened (DISPLAY is not set)\n",
                stderr);
        } else {
            std::fprintf(stderr,
                         "korvelconnect: a graphical session is needed: no X11 display could be opened (DISPLAY=%s)\n",
                         display);
        }
        return p2ptoolkit::platform::kExitNoDisplay;
    }
    return p2ptoolkit::platform::AfxWinMain(argc, argv);
}
