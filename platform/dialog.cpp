#include "platform/dialog.h"

#include "platform/desktop.h"
#include "platform/resources.h"

namespace p2ptoolkit::platform {

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    IWindow* w = dx->window();
    if (w == nullptr) {
        return;
    }
    if (dx->m_bSaveAndValidate) {
        value = w->controlText(id);
    } else {
        w->setControlText(id, value);
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    IWindow* w = dx->window();
    if (w == nullptr) {
        return;
    }
    if (dx->m_bSaveAndValidate) {
        value = w->check(id);
    } else {
        w->setCheck(id, value);
    }
}

void DDX_Check(CDataExchange* dx, int id, bool& value) {
    int v = value ? 1 : 0;
    DDX_Check(dx, id, v);
    value = v != 0;
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    IWindow* w = dx->window();
    if (w == nullptr) {
        return;
    }
    if (dx->m_bSaveAndValidate) {
        index = w->comboSelection(id);
    } else {
        w->comboSetSelection(id, index);
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (dx->m_pDlgWnd == nullptr || (control.isControl() && control.GetParent() == dx->m_pDlgWnd)) {
        return;
    }
    control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::onIdOk)
ON_COMMAND(IDCANCEL, &CDialog::onIdCancel)
END_MESSAGE_MAP()

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (window() != nullptr) {
        return FALSE;
    }
    const DialogTemplate* dialog = Resources::instance().dialog(static_cast<int>(templateId));
    if (dialog == nullptr) {
        return FALSE;
    }
    m_templateId = templateId;
    m_parentWnd = parent;
    IWindow* parentWindow = parent != nullptr ? parent->window() : nullptr;
    attachWindow(desktop().createWindow(*dialog, parentWindow, windowEvents()), dialog, parent);
    OnInitDialog();
    return TRUE;
}

BOOL CDialog::OnInitDialog() { return UpdateData(FALSE); }

intptr_t CDialog::DoModal() {
    m_modal = true;
    m_modalDone = false;
    m_modalResult = IDCANCEL;
    if (!Create(m_templateId, m_parentWnd)) {
        m_modal = false;
        return -1;
    }
    if (!m_modalDone) {
        CenterWindow();
        ShowWindow(SW_SHOW);
        desktop().runModal(*window(), [this] { return m_modalDone || window() == nullptr; });
    }
    const int result = m_modalResult;
    DestroyWindow();
    m_modal = false;
    return result;
}

void CDialog::EndDialog(int result) {
    m_modalResult = result;
    if (m_modal) {
        m_modalDone = true;
    }
    ShowWindow(SW_HIDE);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED), 0);
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) {
        return FALSE;
    }
    switch (msg->wParam) {
        case VK_RETURN:
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDOK), BN_CLICKED), 0);
            return TRUE;
        case VK_ESCAPE:
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED), 0);
            return TRUE;
        case VK_TAB:
            if (IWindow* w = window()) {
                w->moveFocus(true);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace p2ptoolkit::platform
