/*
 * Builds the tray icon data the tests pass to the shell and handles TrayMenuDlg's tray messages,
 * which the message map routes from kTrayMessage to onTray.
 */
#include "tests/support/platform/traydialog.h"

#include <cstdio>

#include "tests/support/platform/testdialogs.h"

namespace p2ptoolkit::test {

using namespace p2ptoolkit::platform;

NOTIFYICONDATA trayIconData(HWND owner, const char* tip, HICON icon) {
    NOTIFYICONDATA nid;
    nid.cbSize = 504;
    nid.hWnd = owner;
    nid.uID = kTrayId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayMessage;
    nid.hIcon = icon;
    std::snprintf(nid.szTip, sizeof nid.szTip, "%s", tip);
    return nid;
}

TrayMenuDlg::TrayMenuDlg() : CDialog(kSampleDialog) {}

LRESULT TrayMenuDlg::onTray(WPARAM, LPARAM mouse) {
    if (mouse == WM_LBUTTONDBLCLK) {
        ++doubleClicks;
        return 0;
    }
    if (mouse != WM_RBUTTONUP) {
        return 0;
    }
    CMenu menu;
    menu.CreatePopupMenu();
    // The first entry follows the state: Close (1008) when connected, Launch (1004) otherwise.
    menu.AppendMenu(MF_STRING, connected ? 1008 : 1004, connected ? "Close" : "Launch");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 1002, "Quit");
    // TPM_RETURNCMD makes the call return the chosen id; 0 means the menu was dismissed, which
    // records nothing and leaves the state as it was.
    const UINT id = menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, this);
    menu.DestroyMenu();
    if (id == 0) {
        return 0;
    }
    commands.push_back(id);
    if (id == 1004 || id == 1008) {
        // Launch sets the state to connected and Close clears it; Quit is recorded but leaves the
        // state as it is.
        connected = id == 1004;
    }
    chosen(id);
    return 0;
}

BEGIN_MESSAGE_MAP(TrayMenuDlg, CDialog)
ON_MESSAGE(kTrayMessage, &TrayMenuDlg::onTray)
END_MESSAGE_MAP()

}  // namespace p2ptoolkit::test
