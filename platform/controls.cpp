#include "platform/controls.h"

namespace p2ptoolkit::platform {

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    const HBITMAP previous = m_bitmap;
    m_bitmap = bitmap;
    if (IWindow* w = window(); w != nullptr && isControl()) {
        w->setImage(controlId(), bitmap);
    }
    return previous;
}

int CButton::GetCheck() const {
    IWindow* w = window();
    return w != nullptr && isControl() ? w->check(controlId()) : 0;
}

void CButton::SetCheck(int check) {
    if (IWindow* w = window(); w != nullptr && isControl()) {
        w->setCheck(controlId(), check);
    }
}

BOOL CBitmapButton::LoadBitmaps(int up, int down, int, int) {
    m_up = up;
    m_down = down;
    if (IWindow* w = window(); w != nullptr && isControl()) {
        w->setImage(controlId(), m_up, m_down);
    }
    return up != 0 && Resources::instance().hasImage(up) ? TRUE : FALSE;
}

void CBitmapButton::onAttached() {
    if (IWindow* w = window(); w != nullptr && (m_up != 0 || m_down != 0)) {
        w->setImage(controlId(), m_up, m_down);
    }
}

int CComboBox::AddString(const std::string& text) { return InsertString(-1, text); }

int CComboBox::InsertString(int index, const std::string& text) {
    IWindow* w = window();
    return w != nullptr && isControl() ? w->comboInsert(controlId(), index, text) : CB_ERR;
}

void CComboBox::ResetContent() {
    if (IWindow* w = window(); w != nullptr && isControl()) {
        w->comboReset(controlId());
    }
}

int CComboBox::GetCount() const {
    IWindow* w = window();
    return w != nullptr && isControl() ? w->comboCount(controlId()) : 0;
}

int CComboBox::SetCurSel(int index) {
    IWindow* w = window();
    if (w == nullptr || !isControl()) {
        return CB_ERR;
    }
    if (index < 0 || index >= w->comboCount(controlId())) {
        w->comboSetSelection(controlId(), -1);
        return CB_ERR;
    }
    w->comboSetSelection(controlId(), index);
    return index;
}

int CComboBox::GetCurSel() const {
    IWindow* w = window();
    return w != nullptr && isControl() ? w->comboSelection(controlId()) : CB_ERR;
}

void CComboBox::GetLBText(int index, std::string& text) const {
    IWindow* w = window();
    text = w != nullptr && isControl() ? w->comboText(controlId(), index) : std::string();
}

void CProgressCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    if (IWindow* w = window(); w != nullptr && isControl()) {
        w->setProgressRange(controlId(), lower, upper);
    }
}

int CProgressCtrl::SetPos(int position) {
    const int previous = m_position;
    m_position = position;
    if (IWindow* w = window(); w != nullptr && isControl()) {
        w->setProgressPosition(controlId(), position);
    }
    return previous;
}

}  // namespace p2ptoolkit::platform
