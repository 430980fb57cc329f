#include "app/ui/korvelconnectdlg.h"

#include <cstdio>
#include <cstring>

#include "app/commandline.h"
#include "app/configuration.h"
#include "app/controlchannel.h"
#include "app/instancelock.h"
#include "app/localization.h"
#include "app/sessionstates.h"
#include "app/ui/about.h"
#include "app/ui/configurationdlg.h"
#include "app/ui/resourceids.h"
#include "app/ui/securedesktop.h"
#include "app/ui/uiresources.h"
#include "app/ui/webnavigatordlg.h"
#include "platform/messagequeue.h"
#include "platform/resources.h"
#include "platform/shellnotify.h"
#include "toolkit/libs/base/log.h"

namespace korvelconnect {

using namespace p2ptoolkit::platform;

namespace {

std::string trayTip(int messageIndex) { return KorvelConnectDlg::kTipPrefix + loadLocalizedString(messageIndex); }

// At most `length` bytes of `text`, not cutting a UTF-8 sequence in two.
std::string cutUtf8(const std::string& text, size_t length) {
    if (text.size() <= length) {
        return text;
    }
    size_t end = length;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

const char* commandOption(int32_t commandMode) {
    switch (commandMode) {
        case COMMAND_EXIT:
            return "--exit";
        case COMMAND_CLOSE:
            return "--close";
        case COMMAND_CONFIGURATOR:
            return "--configurator";
        case COMMAND_SSL_STATUS:
            return "--sslStatus";
        default:
            return "";
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(KorvelConnectDlg, CDialog)
ON_WM_CLOSE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_MESSAGE(KorvelConnectDlg::WM_TRAYNOTIFY, &KorvelConnectDlg::onTrayNotify)
ON_WM_QUERYDRAGICON()
// The template's hide button, hidden with the dialog: its clicks toggle the panel.
ON_BN_CLICKED(IDC_HIDE, &KorvelConnectDlg::OnCommand1020)
ON_BN_DOUBLECLICKED(IDC_HIDE, &KorvelConnectDlg::OnCommand1020)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

KorvelConnectDlg::KorvelConnectDlg(const std::string& filePath, const std::string& login, const std::string& password,
                                   int32_t commandMode, CWnd* parent)
    : CDialog(IDD_KORVELCONNECT, parent),
      m_hIcon(LoadIcon(IDI_DISCONNECTED)),
      m_filePath(filePath),
      m_login(login),
      m_password(password),
      m_commandMode(commandMode),
      m_stopSignal(std::make_unique<StopSignal>()) {
    registerUiResources();
}

KorvelConnectDlg::~KorvelConnectDlg() {
    cleanup();
    if (GetSafeHwnd() != 0) {
        CDialog::DestroyWindow();
    }
}

bool KorvelConnectDlg::launchControlCall(int32_t commandMode) {
    bool answered = false;
    switch (commandMode) {
        case COMMAND_EXIT:
            answered = callExitKorvelConnect();
            break;
        case COMMAND_CLOSE:
            answered = callDisconnectKorvelConnect();
            break;
        case COMMAND_CONFIGURATOR:
            answered = callOpenConfiguratorKorvelConnect();
            break;
        case COMMAND_SSL_STATUS:
            answered = callNotifySslStatus();
            break;
        default:
            // The single-instance check: a running instance ends this launch.
            return anotherInstanceRuns(InstanceLock::process());
    }
    if (!answered) {
        std::fprintf(stderr, "korvelconnect: %s: no running instance answered on 127.0.0.1 ports 9192 and 9193\n",
                     commandOption(commandMode));
    }
    return true;
}

BOOL KorvelConnectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The command mode and the single-instance check were carried out
    // before the desktop was opened (launchControlCall).
    startRpcServer();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    if (m_config == nullptr) {
        m_config = std::make_unique<ConfigurationDlg>(m_filePath);
        m_config->Create(IDD_CONFIGURATION, this);  // loads the settings
    }

    if (m_panel == nullptr) {
        m_panel = std::make_unique<WebNavigatorDlg>(m_config.get(), static_cast<IWebNotify*>(this));
        m_panel->setLogger(static_cast<ILogger*>(this));
        m_panel->setMediationNotify(static_cast<IMediationStateNotify*>(this));
        setMediationState(MEDIATION_INIT);
        m_panel->setSslState(static_cast<ISessionSSLState*>(this));
        setSslState(SSL_STANDBY);
        m_panel->Create(IDD_KORVELCONNECT, this);  // stays hidden
    }

    if (!Configuration::instance().getNoSystray()) {
        showTrayState(kTrayAdd, kMessageClosed, IDI_DISCONNECTED);
    }

    const bool configured = m_config->isConfigured();
    if (!configured) {
        m_config->CenterWindow();
        m_config->ShowWindow(SW_SHOW);
        m_panelShown = true;
    }

    // Incomplete settings would send the login to an address without a
    // host: the user completes them first.
    if (configured && m_config->isAutoConnect()) {
        connection(!m_config->isHiddenMode());
    }

    if (m_config->isHiddenMode()) {
        m_panel->ShowWindow(SW_HIDE);
        m_panelShown = false;
    }
    return TRUE;
}

void KorvelConnectDlg::startRpcServer() {
    const ControlTargets targets{
        static_cast<IRpcExitKorvelConnectNotify*>(this),
        static_cast<IRpcDisconnectKorvelConnectNotify*>(this),
        static_cast<IRpcOpenConfiguratorKorvelConnectNotify*>(this),
        static_cast<IRpcAliveKorvelConnectNotify*>(this),
        static_cast<IRpcSslStatusKorvelConnectNotify*>(this),
    };
    auto thread = std::make_unique<RpcServerThread>(targets, m_stopSignal->lock, m_stopSignal->stop);
    if (thread->start()) {
        m_rpcThread = std::move(thread);
    } else {
        // The program goes on without its control channel.
        p2ptoolkit::log(p2ptoolkit::kLogError, "KorvelConnectDlg", "startRpcServer",
                        "the control channel's thread did not start");
    }
}

void KorvelConnectDlg::connection(bool show) {
    if (m_panel == nullptr) {
        return;
    }
    if (show) {
        m_panel->slideIn();
        m_panelShown = true;
    }
    m_panel->connection(m_login, m_password);
    showTrayState(kTrayModify, kMessageLaunched, IDI_CONNECTED);
}

void KorvelConnectDlg::disconnection() {
    log("[DEBUG] KorvelConnectDlg::disconnection()");
    if (m_panel == nullptr) {
        return;
    }
    // The fade ends with the panel hidden.
    m_panel->AnimateWindow(1000, AW_HIDE | AW_BLEND);
    m_panelShown = false;
    m_panel->disconnection();
    showTrayState(kTrayModify, kMessageClosed, IDI_DISCONNECTED);
}

void KorvelConnectDlg::toggleWebNavigator() {
    if (m_panel == nullptr) {
        return;
    }
    if (!m_panelShown) {
        m_panel->slideIn();
        m_panelShown = true;
    } else {
        // The fade ends with the panel hidden; hiding it at once would cut
        // the fade short.
        m_panel->AnimateWindow(1000, AW_HIDE | AW_BLEND);
        m_panelShown = false;
    }
}

void KorvelConnectDlg::onWebConnectToggle() {
    if (m_panel == nullptr) {
        return;
    }
    if (m_panel->isConnected()) {
        disconnection();
    } else {
        connection(true);
    }
}

void KorvelConnectDlg::updateTrayIcon(HWND window, int action, const std::string& tip, int iconId) {
    try {
        if (iconId != 0) {
            m_hIcon = LoadIcon(iconId);
        }
        NOTIFYICONDATA data;
        const std::string cut = cutUtf8(tip, kTipLength);
        std::memcpy(data.szTip, cut.data(), cut.size());
        data.szTip[cut.size()] = '\0';
        data.uFlags = action == kTrayDelete ? 0 : (NIF_MESSAGE | NIF_ICON | NIF_TIP);
        data.cbSize = kTrayDataSize;
        data.hWnd = window;
        data.uID = kTrayId;
        data.uCallbackMessage = WM_TRAYNOTIFY;
        data.hIcon = m_hIcon;
        const DWORD message = action == kTrayAdd ? NIM_ADD : action == kTrayModify ? NIM_MODIFY : NIM_DELETE;
        Shell_NotifyIcon(message, &data);
    } catch (...) {
        // The icon stays as it was.
    }
}

void KorvelConnectDlg::showTrayState(int action, int messageIndex, int iconId) {
    m_trayTipMessage = messageIndex;
    m_trayTipEnglish = getLanguageFlag() != 0;
    updateTrayIcon(GetSafeHwnd(), action, trayTip(messageIndex), iconId);
}

LRESULT KorvelConnectDlg::onTrayNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam != kTrayId) {
        return 0;
    }
    try {
        if (lParam == static_cast<LPARAM>(WM_LBUTTONDBLCLK)) {
            toggleWebNavigator();
        } else if (lParam == static_cast<LPARAM>(WM_RBUTTONUP)) {
            // The settings dialog may have switched the language since the
            // tip was set: the tip follows the menu's language.
            if (m_trayTipEnglish != (getLanguageFlag() != 0)) {
                showTrayState(kTrayModify, m_trayTipMessage, 0);
            }
            CMenu menu;
            if (!menu.CreatePopupMenu()) {
                return 0;
            }
            if (m_panel != nullptr && m_panel->isConnected()) {
                menu.AppendMenu(MF_STRING, ID_CLOSE, loadLocalizedString(kMessageClose));
            } else {
                menu.AppendMenu(MF_STRING, ID_LAUNCH, loadLocalizedString(kMessageLaunch));
            }
            menu.AppendMenu(MF_STRING, ID_CONFIGURATION, loadLocalizedString(kMessageConfiguration));
            menu.AppendMenu(MF_SEPARATOR);
            menu.AppendMenu(MF_STRING, ID_ABOUT, loadLocalizedString(kMessageAbout));
            if (m_secureDesktop == nullptr || !m_secureDesktop->isSecure()) {
                menu.AppendMenu(MF_STRING, ID_QUIT, loadLocalizedString(kMessageQuit));
            }
            SetForegroundWindow();
            POINT cursor;
            GetCursorPos(&cursor);
            const UINT chosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_HORNEGANIMATION, cursor.x, cursor.y, this);
            menu.DestroyMenu();
            onTrayCommand(chosen);
            PostMessage(WM_NULL);
        }
    } catch (...) {
        // A failed menu does nothing.
    }
    return 0;
}

void KorvelConnectDlg::onTrayCommand(UINT id) {
    switch (id) {
        case ID_QUIT:
            updateTrayIcon(GetSafeHwnd(), kTrayDelete, std::string(), 0);
            PostMessage(WM_CLOSE);
            PostQuitMessage(0);
            break;
        case ID_CONFIGURATION:
            showSettingsDialog();
            break;
        case ID_LAUNCH:
            connection(true);
            break;
        case ID_ABOUT:
            About(this).DoModal();
            break;
        case ID_CLOSE:
            disconnection();
            break;
        default:
            break;
    }
}

void KorvelConnectDlg::showSettingsDialog() {
    if (m_config == nullptr) {
        return;
    }
    m_config->CenterWindow();
    m_config->ShowWindow(SW_SHOW);
    m_config->UpdateWindow();
    m_panelShown = true;
}

void KorvelConnectDlg::OnSysCommand(UINT nID, LPARAM) {
    // Compared as it arrives: low bits set fall to the default handling.
    switch (nID) {
        case SC_MINIMIZE:
            disconnection();
            break;
        case SC_KEYMENU:
            showSettingsDialog();
            break;
        case SC_CLOSE:
            if (m_panel != nullptr) {
                m_panel->closeBrowser();  // logs the session off
            }
            {
                p2ptoolkit::Lock hold(m_stopSignal->lock);
                m_stopSignal->stop = true;
            }
            updateTrayIcon(GetSafeHwnd(), kTrayDelete, std::string(), 0);
            PostMessage(WM_CLOSE);
            PostQuitMessage(0);
            break;
        default:
            Default();
            break;
    }
}

void KorvelConnectDlg::OnClose() {
    setMediationState(MEDIATION_SHUTDOWN);
    cleanup();
    Default();
}

void KorvelConnectDlg::OnDestroy() {
    cleanup();
    CDialog::OnDestroy();
}

BOOL KorvelConnectDlg::DestroyWindow() {
    cleanup();
    return CDialog::DestroyWindow();
}

void KorvelConnectDlg::cleanup() {
    {
        p2ptoolkit::Lock hold(m_stopSignal->lock);
        m_stopSignal->stop = true;
    }

    if (m_rpcThread) {
        if (!m_rpcThread->stop(kRpcStopTimeoutMs)) {
            // The thread still runs: it is left to the process exit, with
            // what it reads.
            (void)m_rpcThread.release();
            (void)m_stopSignal.release();
            m_stopSignal = std::make_unique<StopSignal>();
            m_stopSignal->stop = true;
        }
        m_rpcThread.reset();
    }

    if (m_panel != nullptr) {
        m_panel->disconnection();
        m_panel->DestroyWindow();  // closes the browser
        m_panel.reset();
    }

    if (m_config != nullptr) {
        m_config->DestroyWindow();
        m_config.reset();
    }

    if (m_secureDesktopWnd != nullptr) {
        m_secureDesktopWnd->DestroyWindow();
        m_secureDesktopWnd.reset();
    }
    m_secureDesktop.reset();

    // An icon still shown (a quit that did not come through the tray menu
    // or SC_CLOSE) goes with the window.
    if (GetSafeHwnd() != 0) {
        updateTrayIcon(GetSafeHwnd(), kTrayDelete, std::string(), 0);
    }
}

// ---- states and log ----

void KorvelConnectDlg::setMediationState(int32_t newState) {
    IMediationStateNotify::state = newState;
    log("[STATUS] " + IMediationStateNotify::stateName());
}

void KorvelConnectDlg::setSslState(int32_t newState) {
    p2ptoolkit::Lock hold(m_sslLock);
    ISessionSSLState::state = newState;
    onSslStatus(std::string(), true);
}

void KorvelConnectDlg::onSslStatus(const std::string& event, bool force) {
    p2ptoolkit::Lock hold(m_sslLock);
    const bool changed = ISessionSSLState::onEvent(event);
    if (force || changed) {
        log("[SSLSTATUS] " + ISessionSSLState::stateName());
    }
}

int32_t KorvelConnectDlg::sslState() {
    p2ptoolkit::Lock hold(m_sslLock);
    return ISessionSSLState::state;
}

bool KorvelConnectDlg::log(const std::string& line) { return m_statusLogger.log(line); }

// ---- control methods (connection threads) ----

void KorvelConnectDlg::OnKorvelConnectExit() {
    log("[DEBUG] KorvelConnectDlg::OnKorvelConnectExit()");
    PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void KorvelConnectDlg::OnKorvelConnectDisconnect() {
    log("[DEBUG] KorvelConnectDlg::OnKorvelConnectDisconnect()");
    PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void KorvelConnectDlg::onOpenConfigurator() { PostMessage(WM_SYSCOMMAND, SC_KEYMENU, 0); }

bool KorvelConnectDlg::onAlive() {
    // The manager never changes after construction.
    return m_secureDesktop == nullptr || !m_secureDesktop->isSecure();
}

}  // namespace korvelconnect
