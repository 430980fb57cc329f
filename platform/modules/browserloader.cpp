// The desktop module's side of the browser: the first factory that the
// desktop asks for loads the browser module (WebKitGTK with it).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gtk/browserfactory.h"
#include "platform/modules/moduleloader.h"

namespace p2ptoolkit::platform {

namespace {

[[noreturn]] void cannotLoad(const std::string& why) {
    std::fprintf(stderr, "korvelconnect: the browser module cannot be loaded: %s\n", why.c_str());
    std::abort();
}

}  // namespace

std::unique_ptr<IBrowserFactory> makeBrowserFactory() {
    std::string error;
    void* module = openModule("gtkwebbrowser.so", error);
    if (module == nullptr) {
        cannotLoad(error);
    }
    using Entry = IBrowserFactory* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "p2p_browser_factory"));
    if (entry == nullptr) {
        cannotLoad("p2p_browser_factory is missing");
    }
    return std::unique_ptr<IBrowserFactory>(entry());
}

}  // namespace p2ptoolkit::platform
