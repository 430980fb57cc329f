#include "platform/wnd.h"

#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/messagequeue.h"
#include "platform/winapp.h"

namespace p2ptoolkit::platform {

namespace {

// Live windows by handle; user-interface thread only.
std::map<HWND, CWnd*>& handleTable() {
    static std::map<HWND, CWnd*> table;
    return table;
}

HWND g_nextHandle = 0x100;

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_window) {
        handleTable().erase(GetSafeHwnd());
        m_hWnd.store(0, std::memory_order_release);
        m_window.reset();
    }
    for (auto& [id, control] : m_controls) {
        if (control != nullptr) {
            control->m_owner = nullptr;
        }
    }
    m_plainControls.clear();
    detachFromOwner();
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    auto it = handleTable().find(hwnd);
    return it == handleTable().end() ? nullptr : it->second;
}

const MessageMap* CWnd::GetThisMessageMap() {
    static const MessageMap map{nullptr, {}};
    return &map;
}

const MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return MessageQueue::instance().post(GetSafeHwnd(), message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

const MessageMapEntry* CWnd::findEntry(UINT message, WPARAM wParam) const {
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry& e : map->entries) {
            if (e.message != message) {
                continue;
            }
            if (message == WM_COMMAND) {
                const int id = static_cast<int>(LOWORD(wParam));
                if (e.code != HIWORD(wParam) || id < e.idFirst || id > e.idLast) {
                    continue;
                }
            }
            return &e;
        }
    }
    return nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG msg{GetSafeHwnd(), message, wParam, lParam};
    const MSG* previous = m_currentMessage;
    m_currentMessage = &msg;
    LRESULT result;
    if (const MessageMapEntry* entry = findEntry(message, wParam)) {
        result = entry->handler(*this, wParam, lParam);
    } else {
        result = DefWindowProc(message, wParam, lParam);
    }
    m_currentMessage = previous;
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_SYSCOMMAND:
            if (wParam == SC_CLOSE) {
                SendMessage(WM_CLOSE);
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_QUERYDRAGICON:
            return m_bigIcon;
        default:
            return 0;
    }
}

LRESULT CWnd::Default() {
    if (m_currentMessage == nullptr) {
        return 0;
    }
    const MSG msg = *m_currentMessage;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

IWindow* CWnd::window() const {
    if (m_window) {
        return m_window.get();
    }
    return m_owner != nullptr ? m_owner->window() : nullptr;
}

const DialogTemplate* CWnd::dialogTemplate() const {
    if (m_template != nullptr) {
        return m_template;
    }
    return m_owner != nullptr ? m_owner->dialogTemplate() : nullptr;
}

void CWnd::SetWindowText(const std::string& text) {
    IWindow* w = window();
    if (w == nullptr) {
        return;
    }
    if (m_owner != nullptr) {
        w->setControlText(m_controlId, text);
    } else {
        w->setTitle(text);
    }
}

std::string CWnd::GetWindowText() const {
    IWindow* w = window();
    if (w == nullptr) {
        return std::string();
    }
    return m_owner != nullptr ? w->controlText(m_controlId) : w->title();
}

BOOL CWnd::ShowWindow(int command) {
    IWindow* w = window();
    if (w == nullptr) {
        return FALSE;
    }
    const bool visible = command != SW_HIDE;
    if (m_owner != nullptr) {
        const bool was = w->isControlVisible(m_controlId);
        w->showControl(m_controlId, visible);
        return was ? TRUE : FALSE;
    }
    const bool was = w->isVisible();
    w->show(visible);
    return was ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
    IWindow* w = window();
    if (w == nullptr) {
        return FALSE;
    }
    if (m_owner != nullptr) {
        return w->isVisible() && w->isControlVisible(m_controlId) ? TRUE : FALSE;
    }
    return w->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
    IWindow* w = window();
    if (w == nullptr || m_owner == nullptr) {
        return FALSE;
    }
    const bool wasDisabled = !w->isControlEnabled(m_controlId);
    w->enableControl(m_controlId, enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
    IWindow* w = window();
    if (w == nullptr) {
        return FALSE;
    }
    if (m_owner == nullptr) {
        return TRUE;
    }
    return w->isControlEnabled(m_controlId) ? TRUE : FALSE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
    if (m_window) {
        m_window->setRect(RECT{x, y, x + width, y + height});
    }
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (rect == nullptr) {
        return;
    }
    *rect = RECT{};
    if (m_window) {
        *rect = m_window->rect();
        return;
    }
    if (m_owner == nullptr) {
        return;
    }
    const DialogTemplate* dialog = m_owner->dialogTemplate();
    const ControlTemplate* control = dialog != nullptr ? dialog->findControl(m_controlId) : nullptr;
    if (control == nullptr) {
        return;
    }
    RECT origin;
    m_owner->GetWindowRect(&origin);
    const RECT r = DialogUnits::forFont(dialog->fontSize).toPixels(control->x, control->y, control->cx, control->cy);
    *rect = RECT{origin.left + r.left, origin.top + r.top, origin.left + r.right, origin.top + r.bottom};
}

void CWnd::GetClientRect(RECT* rect) const {
    if (rect == nullptr) {
        return;
    }
    RECT r;
    GetWindowRect(&r);
    *rect = RECT{0, 0, r.width(), r.height()};
}

void CWnd::CenterWindow() {
    if (m_window) {
        m_window->center();
    }
}

BOOL CWnd::SetForegroundWindow() {
    if (!m_window) {
        return FALSE;
    }
    m_window->bringToFront();
    return TRUE;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    HICON& slot = bigIcon ? m_bigIcon : m_smallIcon;
    const HICON previous = slot;
    slot = icon;
    if (m_window && bigIcon) {
        m_window->setIcon(icon);
    }
    return previous;
}

BOOL CWnd::AnimateWindow(DWORD milliseconds, DWORD flags) {
    if (!m_window) {
        return FALSE;
    }
    m_window->animate(milliseconds, flags);
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_window) {
        return FALSE;
    }
    const HWND handle = GetSafeHwnd();
    SendMessage(WM_DESTROY);
    // A handler may have destroyed the window already.
    if (!m_window || GetSafeHwnd() != handle) {
        return TRUE;
    }
    handleTable().erase(handle);
    m_hWnd.store(0, std::memory_order_release);
    std::unique_ptr<IWindow> window = std::move(m_window);
    m_template = nullptr;
    window.reset();
    return TRUE;
}

void CWnd::registerControl(int id, CWnd* control) { m_controls[id] = control; }

void CWnd::unregisterControl(int id, CWnd* control) {
    auto it = m_controls.find(id);
    if (it != m_controls.end() && it->second == control) {
        m_controls.erase(it);
    }
}

void CWnd::detachFromOwner() {
    if (m_owner != nullptr) {
        m_owner->unregisterControl(m_controlId, this);
        m_owner = nullptr;
    }
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr || this == parent) {
        return FALSE;
    }
    detachFromOwner();
    m_owner = parent;
    m_controlId = static_cast<int>(id);
    parent->registerControl(m_controlId, this);
    onAttached();
    return TRUE;
}

CWnd* CWnd::GetDlgItem(int id) {
    auto it = m_controls.find(id);
    if (it != m_controls.end()) {
        return it->second;
    }
    IWindow* w = window();
    if (w == nullptr || !w->hasControl(id)) {
        return nullptr;
    }
    std::unique_ptr<CWnd>& plain = m_plainControls[id];
    if (!plain) {
        // Of the control's own class, so that casting the result to it is sound.
        const DialogTemplate* dialog = dialogTemplate();
        const ControlTemplate* control = dialog != nullptr ? dialog->findControl(id) : nullptr;
        switch (control != nullptr ? control->kind : ControlKind::Label) {
            case ControlKind::Edit:
                plain = std::make_unique<CEdit>();
                break;
            case ControlKind::CheckBox:
            case ControlKind::Button:
                plain = std::make_unique<CButton>();
                break;
            case ControlKind::BitmapButton:
                plain = std::make_unique<CBitmapButton>();
                break;
            case ControlKind::ComboBox:
                plain = std::make_unique<CComboBox>();
                break;
            case ControlKind::ProgressBar:
                plain = std::make_unique<CProgressCtrl>();
                break;
            case ControlKind::Label:
            case ControlKind::Picture:
                plain = std::make_unique<CStatic>();
                break;
        }
        plain->m_owner = this;
        plain->m_controlId = id;
    }
    return plain.get();
}

void CWnd::SetDlgItemText(int id, const std::string& text) {
    if (IWindow* w = window()) {
        w->setControlText(id, text);
    }
}

std::string CWnd::GetDlgItemText(int id) const {
    IWindow* w = window();
    return w != nullptr ? w->controlText(id) : std::string();
}

void CWnd::CheckDlgButton(int id, UINT check) {
    if (IWindow* w = window()) {
        w->setCheck(id, static_cast<int>(check));
    }
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    IWindow* w = window();
    return w != nullptr ? static_cast<UINT>(w->check(id)) : 0;
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type) {
    std::string title = caption;
    if (title.empty() && AfxGetApp() != nullptr) {
        title = AfxGetApp()->m_pszAppName;
    }
    return desktop().messageBox().show(window(), text, title, type);
}

void CWnd::attachWindow(std::unique_ptr<IWindow> window, const DialogTemplate* dialog, CWnd* parent) {
    m_window = std::move(window);
    m_template = dialog;
    m_parent = parent;
    const HWND handle = ++g_nextHandle;
    handleTable()[handle] = this;
    m_hWnd.store(handle, std::memory_order_release);
}

void CWnd::controlCommand(int controlId, UINT code) {
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(controlId), code), 0);
}

void CWnd::onControlCommand(int controlId, UINT code) { controlCommand(controlId, code); }

bool CWnd::onKeyDown(UINT virtualKey) {
    MSG msg{GetSafeHwnd(), WM_KEYDOWN, virtualKey, 0};
    return PreTranslateMessage(&msg) != FALSE;
}

void CWnd::onCloseRequest() { SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->m_pMainWnd : nullptr;
}

}  // namespace p2ptoolkit::platform
