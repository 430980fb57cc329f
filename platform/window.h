// The window interface behind CWnd and CDialog: one top-level window built
// from a dialog template, its controls addressed by id. The GTK desktop and
// the recording fake implement it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

// What a window reports to its owner, on the user-interface thread.
class IWindowEvents {
public:
    virtual ~IWindowEvents() = default;
    // A control was used: BN_CLICKED (button, check box), CBN_SELCHANGE (combo box).
    virtual void onControlCommand(int controlId, UINT code) = 0;
    // A key went down in the window; true when it was consumed.
    virtual bool onKeyDown(UINT virtualKey) = 0;
    // The user asked the window manager to close the window.
    virtual void onCloseRequest() = 0;
};

class IWindow {
public:
    virtual ~IWindow() = default;

    // The window itself. Rectangles are in screen pixels.
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    virtual void show(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setRect(const RECT& rect) = 0;
    virtual RECT rect() const = 0;
    virtual void center() = 0;
    // Fades the window in (shows it) or, with AW_HIDE, out (hides it) over
    // `milliseconds`; the visibility changes at once, the fade is only seen.
    virtual void animate(uint32_t milliseconds, DWORD flags) = 0;
    virtual void setIcon(HICON icon) = 0;
    virtual void bringToFront() = 0;
    virtual void moveFocus(bool forward) = 0;

    // Controls, by id (see DialogTemplate). Calls on an unknown id do nothing.
    virtual bool hasControl(int id) const = 0;
    virtual void setControlText(int id, const std::string& text) = 0;
    virtual std::string controlText(int id) const = 0;
    virtual void enableControl(int id, bool enabled) = 0;
    virtual bool isControlEnabled(int id) const = 0;
    virtual void showControl(int id, bool visible) = 0;
    virtual bool isControlVisible(int id) const = 0;
    virtual void setCheck(int id, int state) = 0;
    virtual int check(int id) const = 0;
    virtual void comboReset(int id) = 0;
    // Inserts at `index` (-1: at the end); returns the index used, -1 on failure.
    virtual int comboInsert(int id, int index, const std::string& text) = 0;
    virtual int comboCount(int id) const = 0;
    virtual std::string comboText(int id, int index) const = 0;
    // -1 selects nothing.
    virtual void comboSetSelection(int id, int index) = 0;
    virtual int comboSelection(int id) const = 0;
    // A picture's bitmap, or a bitmap button's up and down bitmaps (resource ids, 0 none).
    virtual void setImage(int id, int imageId, int pressedImageId = 0) = 0;
    virtual void setProgressRange(int id, int lower, int upper) = 0;
    virtual void setProgressPosition(int id, int position) = 0;
};

}  // namespace p2ptoolkit::platform
