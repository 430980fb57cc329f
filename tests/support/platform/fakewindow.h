// The recording fake of a window: keeps every control's state as the code
// set it, records window operations, and lets a test act as the user
// (type, click, pick a combo entry, press a key, close the window).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dialogtemplate.h"
#include "platform/window.h"

namespace p2ptoolkit::test {

class FakeWindow : public platform::IWindow {
public:
    struct Control {
        platform::ControlKind kind = platform::ControlKind::Label;
        std::string text;
        bool enabled = true;
        bool visible = true;
        int check = 0;
        std::vector<std::string> items;
        int selection = -1;
        int image = 0;
        int pressedImage = 0;
        int rangeLower = 0;
        int rangeUpper = 100;
        int position = 0;
    };
    struct Animation {
        uint32_t milliseconds;
        platform::DWORD flags;
    };

    FakeWindow(const platform::DialogTemplate& dialog, FakeWindow* parent, platform::IWindowEvents& events,
               const platform::RECT& rect);
    ~FakeWindow() override;

    // IWindow
    void setTitle(const std::string& title) override { m_title = title; }
    std::string title() const override { return m_title; }
    void show(bool visible) override;
    bool isVisible() const override { return m_visible; }
    void setRect(const platform::RECT& rect) override { m_rect = rect; }
    platform::RECT rect() const override { return m_rect; }
    void center() override;
    void animate(uint32_t milliseconds, platform::DWORD flags) override;
    void setIcon(platform::HICON icon) override { m_icon = icon; }
    void bringToFront() override { ++m_broughtToFront; }
    void moveFocus(bool forward) override { m_focusMoves += forward ? 1 : -1; }
    bool hasControl(int id) const override { return m_controls.count(id) != 0; }
    void setControlText(int id, const std::string& text) override;
    std::string controlText(int id) const override;
    void enableControl(int id, bool enabled) override;
    bool isControlEnabled(int id) const override;
    void showControl(int id, bool visible) override;
    bool isControlVisible(int id) const override;
    void setCheck(int id, int state) override;
    int check(int id) const override;
    void comboReset(int id) override;
    int comboInsert(int id, int index, const std::string& text) override;
    int comboCount(int id) const override;
    std::string comboText(int id, int index) const override;
    void comboSetSelection(int id, int index) override;
    int comboSelection(int id) const override;
    void setImage(int id, int imageId, int pressedImageId) override;
    void setProgressRange(int id, int lower, int upper) override;
    void setProgressPosition(int id, int position) override;

    // Inspection.
    const platform::DialogTemplate& dialog() const { return m_dialog; }
    FakeWindow* parent() const { return m_parent; }
    const Control* control(int id) const;
    platform::HICON icon() const { return m_icon; }
    int centered() const { return m_centered; }
    int focusMoves() const { return m_focusMoves; }
    const std::vector<Animation>& animations() const { return m_animations; }
    // Every show(true/false) and animation, in order: "show", "hide", "fade-in", "fade-out".
    const std::vector<std::string>& visibilityLog() const { return m_visibilityLog; }
    bool modal() const { return m_modal; }
    void setModal(bool modal) { m_modal = modal; }

    // The user's actions. Each returns false when the control cannot take it
    // (missing, disabled or hidden), as a real window would not react.
    bool typeText(int id, const std::string& text);
    bool click(int id);
    bool selectComboEntry(int id, int index);
    // True when the window consumed the key.
    bool pressKey(platform::UINT virtualKey);
    void requestClose();

private:
    Control* findControl(int id);
    bool usable(int id) const;

    platform::DialogTemplate m_dialog;
    FakeWindow* m_parent;
    platform::IWindowEvents& m_events;
    std::map<int, Control> m_controls;
    std::string m_title;
    bool m_visible = false;
    platform::RECT m_rect;
    platform::HICON m_icon = 0;
    int m_centered = 0;
    int m_broughtToFront = 0;
    int m_focusMoves = 0;
    bool m_modal = false;
    std::vector<Animation> m_animations;
    std::vector<std::string> m_visibilityLog;
};

}  // namespace p2ptoolkit::test
