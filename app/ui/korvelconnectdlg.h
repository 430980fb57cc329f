// KorvelConnectDlg: the client's hidden main dialog and its hub. It starts
// the local control channel, owns the settings dialog and the browser panel,
// keeps the notification-area icon with its menu, turns tray commands,
// system commands and control calls into connections, disconnections, the
// settings dialog and quitting, stores and logs the session states, and
// shuts everything down in order.
//
// Threads: everything runs on the user-interface thread except the control
// notifications (OnKorvelConnectExit, OnKorvelConnectDisconnect,
// onOpenConfigurator, onAlive, onSslStatus), which run on the control
// channel's connection threads. Those only log, post a WM_SYSCOMMAND to the
// dialog, or update the SSL state under its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/ilogger.h"
#include "app/iwebnotify.h"
#include "app/localization.h"
#include "app/rpcnotify.h"
#include "app/statenotify.h"
#include "app/statuslogger.h"
#include "platform/dialog.h"
#include "toolkit/libs/base/mutex.h"

namespace korvelconnect {

class ConfigurationDlg;
class WebNavigatorDlg;
class RpcServerThread;
class SecureDesktopManager;

namespace detail {

// The mediation and SSL interfaces both have setState(int32_t); these two
// steps give the dialog one name for each.
class MediationStateSlot : public IMediationStateNotify {
public:
    void setState(int32_t newState) final { setMediationState(newState); }
    virtual void setMediationState(int32_t newState) = 0;
};

class SslStateSlot : public ISessionSSLState {
public:
    void setState(int32_t newState) final { setSslState(newState); }
    virtual void setSslState(int32_t newState) = 0;
};

}  // namespace detail

class KorvelConnectDlg : public p2ptoolkit::platform::CDialog,
                         private IWebNotify,
                         private detail::MediationStateSlot,
                         private detail::SslStateSlot,
                         private ILogger,
                         private IRpcExitKorvelConnectNotify,
                         private IRpcDisconnectKorvelConnectNotify,
                         private IRpcAliveKorvelConnectNotify,
                         private IRpcOpenConfiguratorKorvelConnectNotify,
                         private IRpcSslStatusKorvelConnectNotify {
public:
    // The tray entry.
    static constexpr p2ptoolkit::platform::UINT kTrayId = 153;
    static constexpr p2ptoolkit::platform::UINT WM_TRAYNOTIFY = p2ptoolkit::platform::WM_USER + 1;
    static constexpr p2ptoolkit::platform::DWORD kTrayDataSize = 504;
    static constexpr size_t kTipLength = 62;
    static constexpr const char* kTipPrefix = "Korvel Connect\n";
    // Tray update actions.
    static constexpr int kTrayAdd = 0;
    static constexpr int kTrayModify = 1;
    static constexpr int kTrayDelete = 2;
    // How long the clean-up waits for the control channel's thread.
    static constexpr uint32_t kRpcStopTimeoutMs = 30000;

    // `filePath`: the "--file=" value; `login` and `password`: the command
    // line's, handed to each connection; `commandMode`: see CommandMode.
    KorvelConnectDlg(const std::string& filePath, const std::string& login, const std::string& password,
                     int32_t commandMode, p2ptoolkit::platform::CWnd* parent = nullptr);
    ~KorvelConnectDlg() override;

    // The one control call of a launch, made before the desktop is opened:
    // the command of `commandMode` ("--exit", "--close", "--configurator",
    // "--sslStatus"), else the single-instance check. True when the launch
    // ends here with exit code 0: after a command whatever its answer (a
    // line on standard error says when no instance answered it), or when
    // another instance runs (see anotherInstanceRuns; otherwise this process
    // holds the single-instance lock from now on).
    static bool launchControlCall(int32_t commandMode);

    // The start-up sequence; the launch's control call ran before.
    p2ptoolkit::platform::BOOL OnInitDialog() override;
    // The clean-up, then the window goes.
    p2ptoolkit::platform::BOOL DestroyWindow() override;

    void connection(bool show);
    void disconnection();
    void toggleWebNavigator();
    // `action`: kTrayAdd, kTrayModify or kTrayDelete; `iconId` 0 keeps the icon.
    void updateTrayIcon(p2ptoolkit::platform::HWND window, int action, const std::string& tip, int iconId);
    // The tray update of a connection state: the tip "Korvel Connect\n" and
    // message `messageIndex` in the current language.
    void showTrayState(int action, int messageIndex, int iconId);
    // Stops the control channel, disconnects and destroys the browser
    // panel and destroys the settings dialog. Any number of calls.
    void cleanup();

    // Inspection (tests).
    int32_t commandMode() const { return m_commandMode; }
    bool isPanelShown() const { return m_panelShown; }
    bool hasControlChannel() const { return m_rpcThread != nullptr; }
    ConfigurationDlg* settingsDialog() const { return m_config.get(); }
    WebNavigatorDlg* browserPanel() const { return m_panel.get(); }
    int32_t mediationState() const { return IMediationStateNotify::state; }
    int32_t sslState();
    p2ptoolkit::platform::HICON icon() const { return m_hIcon; }

protected:
    void OnClose();
    void OnPaint() {}
    void OnDestroy();
    p2ptoolkit::platform::LRESULT onTrayNotify(p2ptoolkit::platform::WPARAM wParam,
                                               p2ptoolkit::platform::LPARAM lParam);
    p2ptoolkit::platform::HICON OnQueryDragIcon() { return m_hIcon; }
    void OnCommand1020() { toggleWebNavigator(); }
    void OnSysCommand(p2ptoolkit::platform::UINT nID, p2ptoolkit::platform::LPARAM lParam);
    void onTrayCommand(p2ptoolkit::platform::UINT id);

    DECLARE_MESSAGE_MAP()

private:
    // IWebNotify
    void connectToggle() override { onWebConnectToggle(); }
    void showToggle() override { onWebShowToggle(); }
    void onWebConnectToggle();
    void onWebShowToggle() { toggleWebNavigator(); }
    // IMediationStateNotify, ISessionSSLState
    void setMediationState(int32_t newState) override;
    void setSslState(int32_t newState) override;
    // ILogger
    bool log(const std::string& line) override;
    // The control methods.
    void OnKorvelConnectExit() override;
    void OnKorvelConnectDisconnect() override;
    void onOpenConfigurator() override;
    bool onAlive() override;
    void onSslStatus(const std::string& event, bool force) override;

    void startRpcServer();
    void showSettingsDialog();

    // What the control channel's thread reads: kept apart from the dialog,
    // so that a thread that does not end in time never reads freed memory.
    struct StopSignal {
        p2ptoolkit::CriticalSection lock;
        bool stop = false;
    };

    p2ptoolkit::platform::HICON m_hIcon;
    std::string m_filePath;
    std::string m_login;
    std::string m_password;
    int32_t m_commandMode;
    std::unique_ptr<StopSignal> m_stopSignal;
    std::unique_ptr<ConfigurationDlg> m_config;
    std::unique_ptr<WebNavigatorDlg> m_panel;
    // The secure-desktop switching is dormant: nothing creates these.
    std::unique_ptr<p2ptoolkit::platform::CWnd> m_secureDesktopWnd;
    std::unique_ptr<SecureDesktopManager> m_secureDesktop;
    bool m_panelShown = false;
    // The tray tip's state message and the language it was shown in.
    int m_trayTipMessage = kMessageClosed;
    bool m_trayTipEnglish = false;
    std::unique_ptr<RpcServerThread> m_rpcThread;
    // Serialises the SSL state's updates from the user-interface thread and
    // the connection threads, each with its decision to log. Recursive:
    // setSslState takes it again through onSslStatus.
    p2ptoolkit::CriticalSection m_sslLock;
    StatusLogger m_statusLogger;
};

}  // namespace korvelconnect
