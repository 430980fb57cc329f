// The controls the dialogs use, each a CWnd bound to one control id of its
// dialog (SubclassDlgItem or DDX_Control).
#pragma once

#include <string>

#include "platform/resources.h"
#include "platform/wnd.h"

namespace p2ptoolkit::platform {

inline constexpr int CB_ERR = -1;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

class CStatic : public CWnd {
public:
    // Shows a bitmap resource in the picture; returns the previous one.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const { return m_bitmap; }

private:
    HBITMAP m_bitmap = 0;
};

class CEdit : public CWnd {};

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
};

// An owner-drawn button that shows a bitmap for its up state and one while pressed.
class CBitmapButton : public CButton {
public:
    // Resource ids; 0 keeps no bitmap for that state. May be called before
    // the button is bound to its control: the bitmaps are shown when it is.
    BOOL LoadBitmaps(int up, int down = 0, int focus = 0, int disabled = 0);
    void SizeToContent() {}
    int upBitmap() const { return m_up; }
    int downBitmap() const { return m_down; }

protected:
    void onAttached() override;

private:
    int m_up = 0;
    int m_down = 0;
};

class CComboBox : public CWnd {
public:
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    void ResetContent();
    int GetCount() const;
    int SetCurSel(int index);
    int GetCurSel() const;
    void GetLBText(int index, std::string& text) const;
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const {
        lower = m_lower;
        upper = m_upper;
    }
    // Returns the previous position.
    int SetPos(int position);
    int GetPos() const { return m_position; }

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
};

}  // namespace p2ptoolkit::platform
