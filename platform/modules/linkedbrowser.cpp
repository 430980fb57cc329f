// The browser linked in: for the programs (the tests) that hold the whole
// layer, where the desktop makes its browser's factory without a module.
#include "platform/gtk/browser/gtkbrowserfactory.h"

namespace p2ptoolkit::platform {

std::unique_ptr<IBrowserFactory> makeBrowserFactory() { return std::make_unique<GtkBrowserFactory>(); }

}  // namespace p2ptoolkit::platform
