// CWnd: a window of the application, top-level or one control of a dialog,
// with its handle, its message table and the window operations the
// application calls. Everything here runs on the user-interface thread,
// except PostMessage, which any thread may call.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogtemplate.h"
#include "platform/win32.h"
#include "platform/window.h"

namespace p2ptoolkit::platform {

class CWnd;

// One entry of a message table: the message, and for WM_COMMAND the
// notification code and the control ids it covers.
struct MessageMapEntry {
    UINT message = 0;
    UINT code = 0;
    int idFirst = 0;
    int idLast = 0;
    std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler;
};

struct MessageMap {
    const MessageMap* (*base)() = nullptr;
    std::vector<MessageMapEntry> entries;
};

class CWnd : private IWindowEvents {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The window of a live handle, else null (user-interface thread).
    static CWnd* FromHandle(HWND hwnd);

    HWND GetSafeHwnd() const { return m_hWnd.load(std::memory_order_acquire); }
    bool IsWindow() const { return GetSafeHwnd() != 0 || (m_owner != nullptr && m_owner->IsWindow()); }
    int GetDlgCtrlID() const { return m_controlId; }
    int controlId() const { return m_controlId; }
    // True when this object is bound to a control of a dialog.
    bool isControl() const { return m_owner != nullptr; }
    CWnd* GetParent() const { return m_owner != nullptr ? m_owner : m_parent; }

    // Messages. PostMessage may be called from any thread while the window lives.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Dispatches at once; user-interface thread only.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The message table first, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of a message no table entry took.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being dispatched.
    LRESULT Default();
    // Sees each key of the window before the control does; TRUE consumes it.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // The window, or this control of its dialog.
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void GetWindowText(std::string& text) const { text = GetWindowText(); }
    virtual BOOL ShowWindow(int command);
    virtual BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    virtual void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE) {
        MoveWindow(rect.left, rect.top, rect.width(), rect.height(), repaint);
    }
    // Screen pixels; for a control, where its template puts it.
    virtual void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void CenterWindow();
    void UpdateWindow() {}
    void Invalidate(BOOL = TRUE) {}
    BOOL SetForegroundWindow();
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const { return bigIcon ? m_bigIcon : m_smallIcon; }
    // The opacity animation: fades in and shows, or with AW_HIDE fades out and hides.
    BOOL AnimateWindow(DWORD milliseconds, DWORD flags);
    virtual BOOL DestroyWindow();

    // Controls of this dialog. The object bound to the control, else one of
    // the control's class (CEdit, CButton, CComboBox, ...), owned by the dialog.
    CWnd* GetDlgItem(int id);
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // Makes this object the control `id` of `parent`.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    // A modal message box over this window; returns the button pressed.
    int MessageBox(const std::string& text, const std::string& caption = std::string(), UINT type = MB_OK);

    // The window of this object or of its dialog (null before creation).
    IWindow* window() const;
    const DialogTemplate* dialogTemplate() const;

protected:
    virtual const MessageMap* GetMessageMap() const;
    static const MessageMap* GetThisMessageMap();

    // Handlers that tables name; each does the default handling.
    void OnClose() { Default(); }
    void OnDestroy() { Default(); }
    void OnPaint() {}
    void OnSysCommand(UINT, LPARAM) { Default(); }
    HICON OnQueryDragIcon() { return m_bigIcon; }

    // Gives this object a window (called by CDialog::Create).
    void attachWindow(std::unique_ptr<IWindow> window, const DialogTemplate* dialog, CWnd* parent);
    IWindowEvents& windowEvents() { return *this; }
    // A control's commands reach its dialog; the dialog dispatches them.
    virtual void controlCommand(int controlId, UINT code);
    // Called when this object became a control of a dialog.
    virtual void onAttached() {}

private:
    friend class CDataExchange;
    void onControlCommand(int controlId, UINT code) override;
    bool onKeyDown(UINT virtualKey) override;
    void onCloseRequest() override;
    const MessageMapEntry* findEntry(UINT message, WPARAM wParam) const;
    void registerControl(int id, CWnd* control);
    void unregisterControl(int id, CWnd* control);
    void detachFromOwner();

    std::atomic<HWND> m_hWnd{0};
    std::unique_ptr<IWindow> m_window;
    const DialogTemplate* m_template = nullptr;
    CWnd* m_parent = nullptr;
    // For a control: its dialog and id.
    CWnd* m_owner = nullptr;
    int m_controlId = 0;
    std::map<int, CWnd*> m_controls;
    std::map<int, std::unique_ptr<CWnd>> m_plainControls;
    const MSG* m_currentMessage = nullptr;
    HICON m_bigIcon = 0;
    HICON m_smallIcon = 0;
};

// The application's main window (CWinApp::m_pMainWnd), if any.
CWnd* AfxGetMainWnd();

}  // namespace p2ptoolkit::platform

// Message tables, written as on Windows:
//   BEGIN_MESSAGE_MAP(MyDlg, CDialog)
//       ON_WM_CLOSE()
//       ON_MESSAGE(WM_USER + 1, &MyDlg::onTrayNotify)
//       ON_BN_CLICKED(1020, &MyDlg::OnCommand1020)
//   END_MESSAGE_MAP()
#define DECLARE_MESSAGE_MAP()                                             \
protected:                                                                \
    static const ::p2ptoolkit::platform::MessageMap* GetThisMessageMap(); \
    const ::p2ptoolkit::platform::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                \
    const ::p2ptoolkit::platform::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const ::p2ptoolkit::platform::MessageMap* theClass::GetThisMessageMap() {                                 \
        using ThisClass = theClass;                                                                           \
        using TheBaseClass = baseClass;                                                                       \
        static const ::p2ptoolkit::platform::MessageMap p2pMessageMap {                                       \
            &TheBaseClass::GetThisMessageMap, {
#define END_MESSAGE_MAP()  \
    }                      \
    }                      \
    ;                      \
    return &p2pMessageMap; \
    }

#define P2P_MESSAGE_HANDLER(...)                                                    \
    [](::p2ptoolkit::platform::CWnd& p2pWnd, ::p2ptoolkit::platform::WPARAM wParam, \
       ::p2ptoolkit::platform::LPARAM lParam) -> ::p2ptoolkit::platform::LRESULT {  \
        ThisClass& self = static_cast<ThisClass&>(p2pWnd);                          \
        (void)self;                                                                 \
        (void)wParam;                                                               \
        (void)lParam;                                                               \
        __VA_ARGS__                                                                 \
    }

#define ON_WM_CLOSE()                                                                             \
    { ::p2ptoolkit::platform::WM_CLOSE, 0, 0, 0, P2P_MESSAGE_HANDLER(self.OnClose(); return 0;) } \
    ,
#define ON_WM_DESTROY()                                                                               \
    { ::p2ptoolkit::platform::WM_DESTROY, 0, 0, 0, P2P_MESSAGE_HANDLER(self.OnDestroy(); return 0;) } \
    ,
#define ON_WM_PAINT()                                                                             \
    { ::p2ptoolkit::platform::WM_PAINT, 0, 0, 0, P2P_MESSAGE_HANDLER(self.OnPaint(); return 0;) } \
    ,
#define ON_WM_QUERYDRAGICON()                                                                                 \
    {                                                                                                         \
        ::p2ptoolkit::platform::WM_QUERYDRAGICON, 0, 0, 0,                                                    \
            P2P_MESSAGE_HANDLER(return static_cast<::p2ptoolkit::platform::LRESULT>(self.OnQueryDragIcon());) \
    }                                                                                                         \
    ,
#define ON_WM_SYSCOMMAND()                                                                                    \
    {                                                                                                         \
        ::p2ptoolkit::platform::WM_SYSCOMMAND, 0, 0, 0,                                                       \
            P2P_MESSAGE_HANDLER(self.OnSysCommand(static_cast<::p2ptoolkit::platform::UINT>(wParam), lParam); \
                                return 0;)                                                                    \
    }                                                                                                         \
    ,
// LRESULT handler(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn)                                                       \
    { (message), 0, 0, 0, P2P_MESSAGE_HANDLER(return (self.*(memberFxn))(wParam, lParam);) } \
    ,
// void handler()
#define ON_CONTROL(code, id, memberFxn)                                                                               \
    { ::p2ptoolkit::platform::WM_COMMAND, (code), (id), (id), P2P_MESSAGE_HANDLER((self.*(memberFxn))(); return 0;) } \
    ,
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(::p2ptoolkit::platform::BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(::p2ptoolkit::platform::BN_DOUBLECLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(::p2ptoolkit::platform::CBN_SELCHANGE, id, memberFxn)
