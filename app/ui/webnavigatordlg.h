// WebNavigatorDlg: the browser panel, a borderless window docked at the
// bottom right of the work area, that carries the user's portal session.
// Connecting makes a fresh browser below the panel's header row and posts
// the login request to the portal; the pages the browser then reaches set
// the mediation and SSL states (PortalPageRules) and its navigation errors
// are logged by name, and a load that fails shows the browser's error page
// in the interface's language; disconnecting logs the session off (a
// navigation to the log-off address and a bounded GET of it with the
// session's cookies), closes the windows the portal's pages opened and
// hides the browser. The launch/close and hide buttons are reported to
// the main dialog through IWebNotify.
//
// Made by the main dialog once at start-up: construct with the settings
// dialog and the main dialog's IWebNotify, setLogger, setMediationNotify,
// setSslState, then Create(IDD_KORVELCONNECT, mainDialog); it stays hidden
// until slideIn(). Everything runs on the user-interface thread.
#pragma once

#include <memory>
#include <string>

#include "app/ilogger.h"
#include "app/iwebnotify.h"
#include "app/portalpages.h"
#include "app/statenotify.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/webbrowser2.h"

namespace korvelconnect {

class ConfigurationDlg;

// The user agent of the client's browsers, made from the browser's own: each
// ")" becomes "; KorvelConnect-2.4.2)"; an agent without ")" is replaced by
// "KorvelConnect-2.4.2".
std::string clientUserAgent(const std::string& systemAgent);

// The rectangle (screen pixels) a resize of the panel may take, from the one
// the user drags to: kept `kPanelWidth` wide against the right edge `right`,
// and at least `kPanelMinHeight` high by moving its top edge.
p2ptoolkit::platform::RECT constrainPanelSizing(const p2ptoolkit::platform::RECT& dragged, int right);

class WebNavigatorDlg : public p2ptoolkit::platform::CDialog, public p2ptoolkit::platform::DWebBrowserEvents2 {
public:
    static constexpr int kPanelWidth = 326;
    static constexpr int kPanelMinHeight = 170;
    // The agent name of the log-off GET.
    static constexpr const char* kLogOffAgent = "Korvel mediation";

    // `settings` gives the portal addresses, `webNotify` receives the two
    // buttons; neither is owned, both outlive the panel (either may be null).
    WebNavigatorDlg(ConfigurationDlg* settings, IWebNotify* webNotify, p2ptoolkit::platform::CWnd* parent = nullptr);
    ~WebNavigatorDlg() override;

    p2ptoolkit::platform::BOOL OnInitDialog() override;
    // Keys go to the browser's page: the panel has no OK or Cancel.
    p2ptoolkit::platform::BOOL PreTranslateMessage(p2ptoolkit::platform::MSG* msg) override;

    // Not owned; null until set.
    void setLogger(ILogger* logger) { m_logger = logger; }
    void setMediationNotify(IMediationStateNotify* notify) { m_mediationNotify = notify; }
    void setSslState(ISessionSSLState* sslState) { m_sslState = sslState; }

    // One line to the logger, when one is set.
    void log(const std::string& line);

    bool isConnected() const { return !m_disconnected; }
    void showLaunchButton();
    void showCloseButton();

    // Docks the panel at the bottom right of the work area and fades it in.
    void slideIn();
    // Logs a session still open off, makes a fresh browser and posts the
    // login request (`login` and `password` override the settings' when not
    // empty). The panel's visibility is left as it is: showing it is
    // slideIn()'s, so a connection in hidden mode shows nothing.
    void connection(const std::string& login, const std::string& password);
    // Logs the session off (unless the command line said not to) and hides
    // the browser; the browser itself is kept until the next connection.
    void disconnection();
    // Logs off and destroys the browser, if there is one.
    void closeBrowser();

    // The browser, or null (tests).
    p2ptoolkit::platform::CWebBrowser2* browser() const { return m_browser.get(); }
    bool hostChecked() const { return m_pageRules.hostChecked(); }

    // The rule of a resize (WM_SIZING): see constrainPanelSizing.
    void OnSizing(p2ptoolkit::platform::UINT edge, p2ptoolkit::platform::RECT* rect);

    // Browser events.
    void OnNavigateComplete2(p2ptoolkit::platform::CWebBrowser2* browser, const std::string& url) override;
    void OnDocumentComplete(p2ptoolkit::platform::CWebBrowser2* browser, const std::string& url) override;
    void OnNavigateError(p2ptoolkit::platform::CWebBrowser2* browser, const std::string& url,
                         const std::string& targetFrame, int32_t statusCode, bool& cancel) override;
    void OnProgressChange(int32_t progress, int32_t progressMax) override;
    void OnBrowserNotice(p2ptoolkit::platform::CWebBrowser2* browser, const std::string& line) override;

protected:
    void DoDataExchange(p2ptoolkit::platform::CDataExchange* dx) override;

    void OnClose();
    void OnDestroy();
    void onLaunchButton();
    void onHideButton();

    DECLARE_MESSAGE_MAP()

private:
    void loadButtonBitmaps(bool launch);
    // Names the launch button by its word ("Launch" when `launch`, else
    // "Close") and the hide button by its own, for assistive technologies.
    void nameButtons(bool launch);
    void showPictures(bool show);

    p2ptoolkit::platform::CStatic m_upperPicture;
    p2ptoolkit::platform::CStatic m_lowerPicture;
    p2ptoolkit::platform::CProgressCtrl m_progress;
    ConfigurationDlg* m_settings;
    IWebNotify* m_webNotify;
    PortalPageRules m_pageRules;  // with the host-checked flag
    IMediationStateNotify* m_mediationNotify = nullptr;
    ISessionSSLState* m_sslState = nullptr;
    ILogger* m_logger = nullptr;
    std::unique_ptr<p2ptoolkit::platform::CWebBrowser2> m_browser;
    p2ptoolkit::platform::CBitmapButton m_launchButton;
    p2ptoolkit::platform::CBitmapButton m_hideButton;
    bool m_disconnected = true;
};

}  // namespace korvelconnect
