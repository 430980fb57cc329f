// The owner of a tray icon in the platform tests, which handles the icon as
// the client's main dialog does: on a right click it builds the tray menu of
// its state (Launch or Close, a separator, Quit), tracks it, destroys it and
// records the command chosen; Launch and Close switch the state.
#pragma once

#include <vector>

#include "platform/dialog.h"
#include "platform/shellnotify.h"

namespace p2ptoolkit::test {

inline constexpr platform::UINT kTrayMessage = p2ptoolkit::platform::WM_USER + 1;
inline constexpr platform::UINT kTrayId = 153;

// The data of the test icon: id kTrayId, messages kTrayMessage to `owner`.
platform::NOTIFYICONDATA trayIconData(platform::HWND owner, const char* tip, platform::HICON icon);

class TrayMenuDlg : public p2ptoolkit::platform::CDialog {
public:
    TrayMenuDlg();

    bool connected = false;
    std::vector<platform::UINT> commands;  // in the order chosen
    int doubleClicks = 0;

    platform::LRESULT onTray(platform::WPARAM, platform::LPARAM mouse);

protected:
    // After `id` was chosen and recorded (and the state switched).
    virtual void chosen(platform::UINT id) { (void)id; }

    DECLARE_MESSAGE_MAP()
};

}  // namespace p2ptoolkit::test
