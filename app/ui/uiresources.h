// The client's resources: the identifiers of its dialog templates, pictures
// and icons, and their registration with the desktop layer. The pictures
// are the SVG drawings of app/ui/images, built into the program.
#pragma once

#include <string_view>

namespace korvelconnect {

// Dialog templates.
inline constexpr int IDD_CONFIGURATION = 149;  // settings dialog
inline constexpr int IDD_KORVELCONNECT = 150;  // browser panel (and the hidden main dialog)
inline constexpr int IDD_ABOUT = 189;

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

// Registers the templates, pictures and the product name with the desktop
// layer's resources. Any number of calls; call before creating a window.
void registerUiResources();

// A built-in drawing by its file name without extension ("banner_en"), or
// an empty view when there is none.
std::string_view builtInImage(std::string_view name);

}  // namespace korvelconnect
