// The desktop module's side of the browser: the first factory that the
// desktop asks for loads the browser module (WebKitGTK with it).
#include <cstdio>
#include <cstdlib>

#include "platform/gtk/browserfactory.h"
#include "platform/modules/exitstatus.h"
#include "platform/modules/moduleloader.h"

namespace p2ptoolkit::platform {

std::unique_ptr<IBrowserFactory> makeBrowserFactory() {
    using Entry = IBrowserFactory* (*)();
    auto entry = reinterpret_cast<Entry>(moduleEntry("the browser module", "gtkwebbrowser.so", "p2p_browser_factory"));
    if (entry == nullptr) {
        // The line is out. The browser is asked for before any portal
        // session exists, so there is nothing to log off: the process ends
        // here, without the clean-up of its statics, which other threads
        // (the control server) may still use.
        std::fflush(nullptr);
        std::_Exit(kExitModuleMissing);
    }
    return std::unique_ptr<IBrowserFactory>(entry());
}

}  // namespace p2ptoolkit::platform
