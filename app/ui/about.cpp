#include "app/ui/about.h"

#include "app/ui/uiresources.h"

namespace korvelconnect {

About::About(p2ptoolkit::platform::CWnd* parent) : CDialog(IDD_ABOUT, parent) { registerUiResources(); }

}  // namespace korvelconnect
