// The browser module's entry: the desktop module (browserloader.cpp) calls
// it once the module is loaded, and owns the factory it gives.
#include "platform/gtk/browser/gtkbrowserfactory.h"

extern "C" __attribute__((visibility("default"))) p2ptoolkit::platform::IBrowserFactory* p2p_browser_factory() {
    return new p2ptoolkit::platform::GtkBrowserFactory();
}
