#include "app/ui/about.h"

#include "app/localization.h"
#include "app/ui/resourceids.h"
#include "app/ui/uiresources.h"

namespace korvelconnect {

About::About(p2ptoolkit::platform::CWnd* parent) : CDialog(IDD_ABOUT, parent) { registerUiResources(); }

p2ptoolkit::platform::BOOL About::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ABOUT_TEXT,
                   loadStringResource(IDS_PRODUCT_NAME) + "\nversion 8.0.0.1\n" + loadUiText(UiText::AboutDescription));
    return TRUE;
}

}  // namespace korvelconnect
