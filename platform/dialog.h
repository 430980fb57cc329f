// CDialog: a window built from a dialog template, modeless (Create) or
// modal (DoModal), with explicit control-to-field exchange (UpdateData,
// DoDataExchange and the DDX_ functions).
#pragma once

#include <string>

#include "platform/controls.h"
#include "platform/wnd.h"

namespace p2ptoolkit::platform {

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    // TRUE: controls to fields; FALSE: fields to controls.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    IWindow* window() const { return m_pDlgWnd != nullptr ? m_pDlgWnd->window() : nullptr; }
};

// An edit or label's text and a text field.
void DDX_Text(CDataExchange* dx, int id, std::string& value);
// A check box's state (0 or 1) and an integer field.
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, bool& value);
// A combo box's selected index (-1 none) and an integer field.
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// Binds a control object to the control `id` (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_templateId(templateId), m_parentWnd(parent) {}

    // Builds the window (hidden) from template `templateId` and runs OnInitDialog.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Builds, shows and runs the dialog until EndDialog; returns its result
    // (-1 when the template is missing).
    virtual intptr_t DoModal();
    virtual BOOL OnInitDialog();
    // Modal: ends the loop with `result`. Modeless: hides the window.
    void EndDialog(int result);
    // Runs DoDataExchange in the given direction.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // The dialog keys: Enter sends IDOK, Escape IDCANCEL, Tab moves the focus.
    BOOL PreTranslateMessage(MSG* msg) override;

    bool isModal() const { return m_modal; }
    int modalResult() const { return m_modalResult; }

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnOK();
    virtual void OnCancel();
    // WM_CLOSE of a dialog is its Cancel command.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

private:
    void onIdOk() { OnOK(); }
    void onIdCancel() { OnCancel(); }

    UINT m_templateId = 0;
    CWnd* m_parentWnd = nullptr;
    bool m_modal = false;
    bool m_modalDone = false;
    int m_modalResult = 0;
};

}  // namespace p2ptoolkit::platform
