// The message-box interface behind CWnd::MessageBox.
#pragma once

#include <string>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

class IWindow;

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Shows a modal box over `owner` (may be null); returns the button
    // pressed (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int show(IWindow* owner, const std::string& text, const std::string& caption, UINT type) = 0;
};

}  // namespace p2ptoolkit::platform
