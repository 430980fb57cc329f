// The program's AfxWinMain: the desktop (GTK) is a module that is loaded
// only here, once the launch goes on past its call to a running instance;
// until then the program's process holds no GTK.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/modules/moduleloader.h"
#include "platform/modules/useragentprobe.h"
#include "platform/winapp.h"

namespace p2ptoolkit::platform {

int AfxWinMain(int argc, char** argv) {
    // The browser's user agent is asked for while the windows are made.
    startUserAgentProbe();
    std::string error;
    void* module = openModule("gtkdesktop.so", error);
    if (module == nullptr) {
        std::fprintf(stderr, "korvelconnect: the desktop module cannot be loaded: %s\n", error.c_str());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "p2p_desktop_main"));
    if (entry == nullptr) {
        std::fprintf(stderr, "korvelconnect: the desktop module has no entry\n");
        return 1;
    }
    return entry(argc, argv);
}

}  // namespace p2ptoolkit::platform
