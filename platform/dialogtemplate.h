// Our own description of a dialog template: the window's size in dialog
// units, its caption, font and frame, and its controls by id with their
// positions in dialog units. The layer builds windows from these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

enum class ControlKind {
    Label,         // static text
    Edit,          // one-line edit field
    CheckBox,      // auto check box
    ComboBox,      // drop-down list of texts
    Button,        // push button with a text
    BitmapButton,  // owner-drawn button showing a bitmap per state
    ProgressBar,
    Picture,  // static bitmap
};

// Control styles (bits of ControlTemplate::style).
inline constexpr uint32_t CS_PASSWORD = 0x0001;     // edit shows bullets
inline constexpr uint32_t CS_AUTOHSCROLL = 0x0002;  // edit scrolls beyond its width
inline constexpr uint32_t CS_CENTERIMAGE = 0x0004;  // picture centred in its box
inline constexpr uint32_t CS_RIGHT = 0x0008;        // label right-aligned
inline constexpr uint32_t CS_CENTER = 0x0010;       // label centred
inline constexpr uint32_t CS_DEFAULT = 0x0020;      // the default push button
inline constexpr uint32_t CS_DISABLED = 0x0040;     // starts disabled
inline constexpr uint32_t CS_HIDDEN = 0x0080;       // starts hidden

// Window styles (bits of DialogTemplate::style).
inline constexpr uint32_t DS_POPUP = 0x0001;       // borderless, no caption
inline constexpr uint32_t DS_CAPTION = 0x0002;     // title bar
inline constexpr uint32_t DS_SYSMENU = 0x0004;     // close box
inline constexpr uint32_t DS_TOOLWINDOW = 0x0008;  // small utility frame, no taskbar entry
inline constexpr uint32_t DS_SIZING = 0x0010;      // the user may resize it
inline constexpr uint32_t DS_TOPMOST = 0x0020;     // kept above other windows
inline constexpr uint32_t DS_APPWINDOW = 0x0040;   // has a taskbar entry

// An id for controls that the code never addresses (several may share it).
inline constexpr int IDC_STATIC = -1;

struct ControlTemplate {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Label;
    int x = 0;  // dialog units
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::string text;  // UTF-8
    uint32_t style = 0;
    int imageId = 0;  // bitmap resource of a picture or bitmap button (0: none)
};

struct DialogTemplate {
    int id = 0;
    int cx = 0;  // dialog units
    int cy = 0;
    std::string caption;  // UTF-8
    std::string fontName;
    int fontSize = 8;  // points
    uint32_t style = DS_CAPTION | DS_SYSMENU;
    uint32_t background = 0xFFFFFF;  // RGB of the client area
    std::vector<ControlTemplate> controls;

    const ControlTemplate* findControl(int controlId) const;
};

// Converts dialog units to pixels: a horizontal unit is a quarter of the
// font's average character width, a vertical one an eighth of its height.
struct DialogUnits {
    int baseX = 6;   // average character width in pixels
    int baseY = 13;  // character height in pixels

    static DialogUnits forFont(int pointSize);
    int toPixelsX(int dlu) const;
    int toPixelsY(int dlu) const;
    RECT toPixels(int x, int y, int cx, int cy) const;
};

}  // namespace p2ptoolkit::platform
