// About: the modal box of the tray menu's "About" entry: the logo, the
// product name, its version and one line on what it is, and an OK button.
#pragma once

#include "platform/dialog.h"

namespace korvelconnect {

class About : public p2ptoolkit::platform::CDialog {
public:
    explicit About(p2ptoolkit::platform::CWnd* parent = nullptr);
    p2ptoolkit::platform::BOOL OnInitDialog() override;
};

}  // namespace korvelconnect
