// The program's AfxWinMain: the desktop (GTK) is a module that is loaded
// only here, once the launch goes on past its call to a running instance;
// until then the program's process holds no GTK.
#include "platform/modules/exitstatus.h"
#include "platform/modules/moduleloader.h"
#include "platform/modules/useragentprobe.h"
#include "platform/winapp.h"

namespace p2ptoolkit::platform {

int AfxWinMain(int argc, char** argv) {
    // The browser's user agent is asked for while the windows are made.
    startUserAgentProbe();
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(moduleEntry("the desktop module", "gtkdesktop.so", "p2p_desktop_main"));
    if (entry == nullptr) {
        return kExitModuleMissing;
    }
    return entry(argc, argv);
}

}  // namespace p2ptoolkit::platform
