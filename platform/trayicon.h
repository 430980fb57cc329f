// The notification-area icon and its pop-up menu, behind Shell_NotifyIcon
// and TrackPopupMenu.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

// What a tray icon reports, on the user-interface thread.
class ITrayEvents {
public:
    virtual ~ITrayEvents() = default;
    // WM_LBUTTONDBLCLK or WM_RBUTTONUP.
    virtual void onTrayMouse(UINT mouseMessage) = 0;
    // An entry of the menu given to setMenu was chosen.
    virtual void onMenuCommand(UINT id) = 0;
    // The icon wants its menu ahead from now on (see ITrayIcon::wantsMenuAhead):
    // answered with setMenu.
    virtual void onMenuWanted() {}
};

struct MenuItem {
    UINT flags = MF_STRING;  // MF_STRING or MF_SEPARATOR
    UINT id = 0;
    std::string text;
    bool operator==(const MenuItem&) const = default;
};

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    virtual void setTip(const std::string& tip) = 0;
    virtual void setIcon(HICON icon) = 0;
    // Whether a tray host shows the icon.
    virtual bool isEmbedded() const = 0;
    // An icon whose host shows its menu by itself (a status-notifier item,
    // or the window that stands in for a missing tray) needs the menu ahead: the layer gives it with setMenu whenever
    // the icon changes or a command ran, and reports choices through onMenuCommand.
    virtual bool wantsMenuAhead() const { return false; }
    virtual void setMenu(const std::vector<MenuItem>& items) { (void)items; }
};

}  // namespace p2ptoolkit::platform
