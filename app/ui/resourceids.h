// The identifiers of the client's window resources: dialog templates, the
// controls in them, the tray menu's commands, pictures, icons and the string
// table's product name. The templates (uiresources.cpp), the dialogs and the
// tests all name them from here. Control ids are unique within a template
// only: the settings dialog and the browser panel reuse some numbers.
#pragma once

#include "platform/win32.h"

namespace korvelconnect {

// Dialog templates.
inline constexpr int IDD_CONFIGURATION = 149;  // settings dialog
inline constexpr int IDD_KORVELCONNECT = 150;  // browser panel (and the hidden main dialog)
inline constexpr int IDD_ABOUT = 189;

// Controls of the settings dialog (IDD_CONFIGURATION), each label beside
// its field. Its Cancel button is IDCANCEL.
inline constexpr int IDC_BANNER = 1030;
inline constexpr int IDC_URL_LABEL = 1001;
inline constexpr int IDC_URL = 1008;
inline constexpr int IDC_ORGANIZATION_LABEL = 1002;
inline constexpr int IDC_ORGANIZATION = 1009;
inline constexpr int IDC_DOMAIN_LABEL = 1003;
inline constexpr int IDC_DOMAIN = 1010;
inline constexpr int IDC_LOGIN_LABEL = 1004;
inline constexpr int IDC_LOGIN = 1011;
inline constexpr int IDC_WIN_USERNAME_LABEL = 1005;
inline constexpr int IDC_WIN_USERNAME = 1012;
inline constexpr int IDC_WIN_USERNAME_HINT = 1015;  // the explanation right of the check box
inline constexpr int IDC_PASSWORD_LABEL = 1006;
inline constexpr int IDC_PASSWORD = 1013;
inline constexpr int IDC_CONFIRM_PASSWORD_LABEL = 1023;
inline constexpr int IDC_CONFIRM_PASSWORD = 1022;
inline constexpr int IDC_RESOURCE_ID_LABEL = 1019;
inline constexpr int IDC_RESOURCE_ID = 1020;
inline constexpr int IDC_LANGUAGE_LABEL = 1007;
inline constexpr int IDC_LANGUAGE = 1016;
inline constexpr int IDC_AUTO_CONNECT_LABEL = 1014;
inline constexpr int IDC_AUTO_CONNECT = 1018;
inline constexpr int IDC_HIDDEN_MODE_LABEL = 1025;
inline constexpr int IDC_HIDDEN_MODE = 1026;
inline constexpr int IDC_REQUIRED_FIELDS = 1024;  // "* require fields"
inline constexpr int IDC_OK = 1017;

// Controls of the browser panel (IDD_KORVELCONNECT). The main dialog is
// built on the same template and stays hidden; clicks on its hide button
// toggle the panel.
inline constexpr int IDC_LAUNCH = 1018;  // launch/close button
inline constexpr int IDC_HIDE = 1020;
inline constexpr int IDC_UPPER_PICTURE = 1034;
inline constexpr int IDC_LOWER_PICTURE = 1021;
inline constexpr int IDC_PROGRESS = 1023;
inline constexpr int IDC_BROWSER = 1024;  // made on connection, not in the template

// Controls of the About box (IDD_ABOUT). Its button is IDOK.
inline constexpr int IDC_ABOUT_TEXT = 1000;

// Commands of the tray menu. 1005 and 1006 are kept for the secure-desktop
// switching, which puts nothing in the menu.
inline constexpr p2ptoolkit::platform::UINT ID_QUIT = 1002;
inline constexpr p2ptoolkit::platform::UINT ID_CONFIGURATION = 1003;
inline constexpr p2ptoolkit::platform::UINT ID_LAUNCH = 1004;
inline constexpr p2ptoolkit::platform::UINT ID_ABOUT = 1007;
inline constexpr p2ptoolkit::platform::UINT ID_CLOSE = 1008;

// Pictures of the settings dialog.
inline constexpr int IDB_BANNER_EN = 184;
inline constexpr int IDB_BANNER_FR = 185;
inline constexpr int IDB_OK_EN = 132;
inline constexpr int IDB_CANCEL_EN = 130;
inline constexpr int IDB_OK_FR = 167;
inline constexpr int IDB_CANCEL_FR = 166;

// Pictures of the browser panel and the About box.
inline constexpr int IDB_LOGO = 134;
inline constexpr int IDB_HEADER = 144;
inline constexpr int IDB_HIDE = 145;
inline constexpr int IDB_WORDMARK = 191;
inline constexpr int IDB_LAUNCH_FR = 170;
inline constexpr int IDB_LAUNCH_FR_DOWN = 178;
inline constexpr int IDB_LAUNCH_EN = 171;
inline constexpr int IDB_LAUNCH_EN_DOWN = 179;
inline constexpr int IDB_CLOSE_FR = 172;
inline constexpr int IDB_CLOSE_FR_DOWN = 177;
inline constexpr int IDB_CLOSE_EN = 135;
inline constexpr int IDB_CLOSE_EN_DOWN = 176;

// Icons of the tray entry and the windows.
inline constexpr int IDI_DISCONNECTED = 182;
inline constexpr int IDI_CONNECTED = 183;

// The product name in the string table.
inline constexpr int IDS_PRODUCT_NAME = 69;

}  // namespace korvelconnect
