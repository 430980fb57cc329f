// The notification-area icon (Shell_NotifyIcon) and pop-up menus (CMenu,
// TrackPopupMenu). Mouse actions on the icon are posted to the icon's
// window as its callback message: wParam the icon's uID, lParam
// WM_LBUTTONDBLCLK or WM_RBUTTONUP.
#pragma once

#include <string>
#include <vector>

#include "platform/trayicon.h"
#include "platform/win32.h"

namespace p2ptoolkit::platform {

class CWnd;

struct NOTIFYICONDATA {
    DWORD cbSize = 0;
    HWND hWnd = 0;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = 0;
    char szTip[128] = {};  // UTF-8, NUL-terminated
};

// NIM_ADD, NIM_MODIFY or NIM_DELETE; FALSE when the icon (hWnd, uID) does
// not exist for a modify or delete, or already exists for an add.
BOOL Shell_NotifyIcon(DWORD action, const NOTIFYICONDATA* data);

// The tray icon of (hWnd, uID), or null (tests and diagnostics).
ITrayIcon* findTrayIcon(HWND hwnd, UINT id);
// Removes every icon (tests).
void removeAllTrayIcons();

class CMenu {
public:
    BOOL CreatePopupMenu();
    BOOL AppendMenu(UINT flags, UINT id = 0, const std::string& text = std::string());
    // Shows the menu at the pointer; with TPM_RETURNCMD returns the chosen
    // id (0 for none), otherwise posts it to `owner` as WM_COMMAND.
    UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);
    BOOL DestroyMenu();
    const std::vector<MenuItem>& items() const { return m_items; }

private:
    bool m_created = false;
    std::vector<MenuItem> m_items;
};

BOOL GetCursorPos(POINT* point);

}  // namespace p2ptoolkit::platform
