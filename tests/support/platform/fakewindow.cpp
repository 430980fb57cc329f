/*
 * Implements the fake window. The controls of the dialog template are kept in a map keyed by id,
 * built once by the constructor. Setters ignore unknown ids, and getters return an empty string,
 * 0, false or -1 for them. Programmatic setters change state silently, while typeText, click and
 * selectComboEntry need a control that is enabled and visible. click and selectComboEntry then
 * send a command notification to the IWindowEvents the window was built with. Visibility changes
 * made by show and animate are logged as words, in order.
 */
#include "tests/support/platform/fakewindow.h"

using namespace p2ptoolkit::platform;

namespace p2ptoolkit::test {

FakeWindow::FakeWindow(const DialogTemplate& dialog, FakeWindow* parent, IWindowEvents& events, const RECT& rect)
    : m_dialog(dialog), m_parent(parent), m_events(events), m_title(dialog.caption), m_rect(rect) {
    for (const ControlTemplate& c : dialog.controls) {
        // Template entries with IDC_STATIC are not kept, so any call by that id finds nothing.
        if (c.id == IDC_STATIC) {
            continue;
        }
        Control control;
        control.kind = c.kind;
        control.text = c.text;
        control.enabled = (c.style & CS_DISABLED) == 0;
        control.visible = (c.style & CS_HIDDEN) == 0;
        control.image = c.imageId;
        // When a non-static id repeats, the last template entry wins.
        m_controls[c.id] = control;
    }
}

FakeWindow::~FakeWindow() = default;

void FakeWindow::show(bool visible) {
    m_visible = visible;
    m_visibilityLog.push_back(visible ? "show" : "hide");
}

void FakeWindow::center() { ++m_centered; }

void FakeWindow::animate(uint32_t milliseconds, DWORD flags) {
    m_animations.push_back(Animation{milliseconds, flags});
    // AW_HIDE hides and anything else shows. Unlike show, which logs every call, this logs
    // "fade-out" or "fade-in" only when the visibility actually changes.
    const bool hide = (flags & AW_HIDE) != 0;
    if (hide) {
        if (m_visible) {
            m_visible = false;
            m_visibilityLog.push_back("fade-out");
        }
    } else if (!m_visible) {
        m_visible = true;
        m_visibilityLog.push_back("fade-in");
    }
}

// Non-const lookup for the setters. Pointers into a std::map stay valid while their element is not
// erased.
FakeWindow::Control* FakeWindow::findControl(int id) {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

const FakeWindow::Control* FakeWindow::control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

void FakeWindow::setControlText(int id, const std::string& text) {
    if (Control* c = findControl(id)) {
        c->text = text;
    }
}

std::string FakeWindow::controlText(int id) const {
    const Control* c = control(id);
    return c != nullptr ? c->text : std::string();
}

void FakeWindow::enableControl(int id, bool enabled) {
    if (Control* c = findControl(id)) {
        c->enabled = enabled;
    }
}

bool FakeWindow::isControlEnabled(int id) const {
    const Control* c = control(id);
    return c != nullptr && c->enabled;
}

void FakeWindow::showControl(int id, bool visible) {
    if (Control* c = findControl(id)) {
        c->visible = visible;
    }
}

bool FakeWindow::isControlVisible(int id) const {
    const Control* c = control(id);
    return c != nullptr && c->visible;
}

void FakeWindow::setCheck(int id, int state) {
    if (Control* c = findControl(id)) {
        c->check = state;
    }
}

int FakeWindow::check(int id) const {
    const Control* c = control(id);
    return c != nullptr ? c->check : 0;
}

void FakeWindow::comboReset(int id) {
    if (Control* c = findControl(id)) {
        c->items.clear();
        c->selection = -1;
    }
}

int FakeWindow::comboInsert(int id, int index, const std::string& text) {
    Control* c = findControl(id);
    if (c == nullptr) {
        return -1;
    }
    const int count = static_cast<int>(c->items.size());
    if (index < 0 || index > count) {
        // An out-of-range index, including -1, appends. For example, with 3 items index 7 becomes
        // 3, which is returned.
        index = count;
    }
    c->items.insert(c->items.begin() + index, text);
    // Keeps the selection on the same text. With selection 1, inserting at 0 moves it to 2, while
    // inserting at 2 leaves it at 1.
    if (c->selection >= index) {
        ++c->selection;
    }
    return index;
}

int FakeWindow::comboCount(int id) const {
    const Control* c = control(id);
    return c != nullptr ? static_cast<int>(c->items.size()) : 0;
}

std::string FakeWindow::comboText(int id, int index) const {
    const Control* c = control(id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) {
        return std::string();
    }
    return c->items[static_cast<size_t>(index)];
}

void FakeWindow::comboSetSelection(int id, int index) {
    if (Control* c = findControl(id)) {
        // An out-of-range index clears the selection to -1, and no notification is sent.
        c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
    }
}

int FakeWindow::comboSelection(int id) const {
    const Control* c = control(id);
    return c != nullptr ? c->selection : -1;
}

void FakeWindow::setImage(int id, int imageId, int pressedImageId) {
    if (Control* c = findControl(id)) {
        c->image = imageId;
        c->pressedImage = pressedImageId;
    }
}

void FakeWindow::setProgressRange(int id, int lower, int upper) {
    if (Control* c = findControl(id)) {
        c->rangeLower = lower;
        c->rangeUpper = upper;
    }
}

void FakeWindow::setProgressPosition(int id, int position) {
    if (Control* c = findControl(id)) {
        c->position = position;
    }
}

bool FakeWindow::usable(int id) const {
    const Control* c = control(id);
    return c != nullptr && c->enabled && c->visible;
}

bool FakeWindow::typeText(int id, const std::string& text) {
    if (!usable(id)) {
        return false;
    }
    // usable() has already confirmed that the control exists, so findControl cannot return null
    // here.
    findControl(id)->text = text;
    return true;
}

bool FakeWindow::click(int id) {
    if (!usable(id)) {
        return false;
    }
    Control* c = findControl(id);
    if (c->kind == ControlKind::CheckBox) {
        // Any nonzero state, such as 2, becomes 0 and 0 becomes 1. The toggle happens before the
        // notification, so the handler sees the new state.
        c->check = c->check != 0 ? 0 : 1;
    }
    m_events.onControlCommand(id, BN_CLICKED);
    return true;
}

bool FakeWindow::selectComboEntry(int id, int index) {
    if (!usable(id)) {
        return false;
    }
    Control* c = findControl(id);
    // An out-of-range index returns false without changing the selection or notifying.
    if (index < 0 || index >= static_cast<int>(c->items.size())) {
        return false;
    }
    c->selection = index;
    m_events.onControlCommand(id, CBN_SELCHANGE);
    return true;
}

// Returns whatever the events' onKeyDown returns; no control is involved.
bool FakeWindow::pressKey(UINT virtualKey) { return m_events.onKeyDown(virtualKey); }

void FakeWindow::requestClose() { m_events.onCloseRequest(); }

}  // namespace p2ptoolkit::test
