#include "app/ui/webnavigatordlg.h"

#include "app/configuration.h"
#include "app/localization.h"
#include "app/ui/browsererrortexts.h"
#include "app/ui/configurationdlg.h"
#include "app/ui/resourceids.h"
#include "app/ui/uiresources.h"
#include "platform/desktop.h"
#include "platform/internetsession.h"
#include "platform/sessionoptions.h"

namespace korvelconnect {

using namespace p2ptoolkit::platform;

namespace {

// The browser sits below the header row.
constexpr int kHeaderHeight = 20;

const char* const kAgentMark = "KorvelConnect-2.4.2";

}  // namespace

std::string clientUserAgent(const std::string& systemAgent) {
    if (systemAgent.find(')') == std::string::npos) {
        return kAgentMark;
    }
    const std::string replacement = std::string("; ") + kAgentMark + ")";
    std::string agent;
    for (char c : systemAgent) {
        if (c == ')') {
            agent += replacement;
        } else {
            agent += c;
        }
    }
    return agent;
}

RECT constrainPanelSizing(const RECT& dragged, int right) {
    RECT r = dragged;
    r.right = right;
    r.left = right - WebNavigatorDlg::kPanelWidth;
    if (r.top + WebNavigatorDlg::kPanelMinHeight >= r.bottom) {
        r.top = r.bottom - WebNavigatorDlg::kPanelMinHeight;
    }
    return r;
}

// clang-format off
BEGIN_MESSAGE_MAP(WebNavigatorDlg, CDialog)
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_LAUNCH, &WebNavigatorDlg::onLaunchButton)
    ON_BN_DOUBLECLICKED(IDC_LAUNCH, &WebNavigatorDlg::onLaunchButton)
    ON_BN_CLICKED(IDC_HIDE, &WebNavigatorDlg::onHideButton)
    ON_BN_DOUBLECLICKED(IDC_HIDE, &WebNavigatorDlg::onHideButton)
END_MESSAGE_MAP()
// clang-format on

WebNavigatorDlg::WebNavigatorDlg(ConfigurationDlg* settings, IWebNotify* webNotify, CWnd* parent)
    : CDialog(IDD_KORVELCONNECT, parent), m_settings(settings), m_webNotify(webNotify) {
    registerUiResources();
    loadButtonBitmaps(true);
    m_disconnected = true;
    m_hideButton.LoadBitmaps(IDB_HIDE);
}

WebNavigatorDlg::~WebNavigatorDlg() {
    // Closing the window logs the session off and closes the browser, whose
    // events go to this object: it must not outlive it.
    DestroyWindow();
    if (m_browser) {
        m_browser->DestroyWindow();
        m_browser.reset();
    }
}

void WebNavigatorDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_UPPER_PICTURE, m_upperPicture);
    DDX_Control(dx, IDC_LOWER_PICTURE, m_lowerPicture);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
}

BOOL WebNavigatorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(loadStringResource(IDS_PRODUCT_NAME));
    m_launchButton.SubclassDlgItem(IDC_LAUNCH, this);
    m_hideButton.SubclassDlgItem(IDC_HIDE, this);
    nameButtons(m_disconnected);

    std::string agent;
    if (UrlMkGetSessionOption(URLMON_OPTION_USERAGENT, agent) != S_OK) {
        agent.clear();
    }
    UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, clientUserAgent(agent));
    return TRUE;
}

BOOL WebNavigatorDlg::PreTranslateMessage(MSG*) { return FALSE; }

void WebNavigatorDlg::log(const std::string& line) {
    if (m_logger != nullptr) {
        m_logger->log(line);
    }
}

void WebNavigatorDlg::loadButtonBitmaps(bool launch) {
    const bool english = getLanguageFlag() != 0;
    if (launch) {
        m_launchButton.LoadBitmaps(english ? IDB_LAUNCH_EN : IDB_LAUNCH_FR,
                                   english ? IDB_LAUNCH_EN_DOWN : IDB_LAUNCH_FR_DOWN);
    } else {
        m_launchButton.LoadBitmaps(english ? IDB_CLOSE_EN : IDB_CLOSE_FR,
                                   english ? IDB_CLOSE_EN_DOWN : IDB_CLOSE_FR_DOWN);
    }
    // The picture's word names the button.
    nameButtons(launch);
}

void WebNavigatorDlg::nameButtons(bool launch) {
    m_launchButton.SetWindowText(loadLocalizedString(launch ? kMessageLaunch : kMessageClose));
    m_hideButton.SetWindowText(loadUiText(UiText::HidePanel));
}

void WebNavigatorDlg::showLaunchButton() {
    m_launchButton.EnableWindow(FALSE);
    loadButtonBitmaps(true);
    m_launchButton.EnableWindow(TRUE);
    m_disconnected = true;
}

void WebNavigatorDlg::showCloseButton() {
    m_launchButton.EnableWindow(FALSE);
    loadButtonBitmaps(false);
    m_launchButton.EnableWindow(TRUE);
    m_disconnected = false;
}

void WebNavigatorDlg::showPictures(bool show) {
    for (CStatic* picture : {&m_upperPicture, &m_lowerPicture}) {
        if (show) {
            picture->ShowWindow(SW_SHOW);
            picture->EnableWindow(TRUE);
        } else {
            picture->EnableWindow(FALSE);
            picture->ShowWindow(SW_HIDE);
        }
    }
}

void WebNavigatorDlg::slideIn() {
    const RECT work = GetWorkArea();
    RECT panel;
    GetWindowRect(&panel);
    const int w = panel.width();
    const int h = panel.height();
    // Against the right and bottom edges of the work area, which leaves out
    // the task bars and panels wherever they are.
    MoveWindow(work.right - w, work.bottom - h, w, h, TRUE);
    // The fade runs on while the loop does: showing the window again now
    // would cut it short.
    AnimateWindow(1000, AW_BLEND);
    if (!IsWindowVisible()) {
        ShowWindow(SW_SHOW);
    }
}

void WebNavigatorDlg::OnSizing(UINT, RECT* rect) {
    if (rect != nullptr) {
        *rect = constrainPanelSizing(*rect, GetWorkArea().right);
    }
}

void WebNavigatorDlg::connection(const std::string& login, const std::string& password) {
    log("[DEBUG] WebNavigator::connection begin");
    closeBrowser();

    if (!m_browser && window() != nullptr) {
        RECT panel;
        GetWindowRect(&panel);
        // Down to the progress bar, which stays visible below the page.
        int bottom = panel.height();
        RECT progress;
        m_progress.GetWindowRect(&progress);
        if (progress.height() > 0 && progress.top > panel.top + kHeaderHeight) {
            bottom = progress.top - panel.top;
        }
        auto browser = std::make_unique<CWebBrowser2>();
        if (browser->Create("", 0, RECT{0, kHeaderHeight, panel.width(), bottom}, this, IDC_BROWSER)) {
            browser->SetRegisterAsBrowser(TRUE);
            browser->SetErrorTexts(browserErrorTexts(getLanguageFlag()));
            m_browser = std::move(browser);
        }
    }

    if (m_browser) {
        try {
            const std::string request = m_settings != nullptr ? m_settings->postAuthUrl(login, password) : "";
            if (!request.empty()) {
                const size_t q = request.find('?');
                const std::string target = q == std::string::npos ? std::string() : request.substr(0, q);
                const std::string body = q == std::string::npos ? request : request.substr(q + 1);
                m_browser->Navigate2(target, body);
            }
        } catch (...) {
            // No escaping context: the panel goes on without a login request.
        }
    }

    showPictures(false);
    m_progress.ShowWindow(SW_SHOW);
    showCloseButton();
    log("[DEBUG] WebNavigator::connection end");
}

void WebNavigatorDlg::disconnection() {
    log("[DEBUG] WebNavigator::disconnection begin");
    if (m_browser && !Configuration::instance().getDoNotLogOff()) {
        try {
            const std::string url = m_settings != nullptr ? m_settings->disconnectUrl() : "";
            log("[DEBUG] WebNavigator::connection call Navigate2 disconnectionUrl");
            if (!url.empty()) {
                m_browser->Navigate2(url);
            }
            log("[DEBUG] WebNavigator::connection call session.OpenURL disconnectionUrl");
            // In the background, bounded, with the browser session's cookies:
            // a portal that does not answer holds up neither the panel nor
            // the program's end for long.
            CInternetSession session(kLogOffAgent);
            if (!url.empty()) {
                session.OpenURL(url);
            }
            session.Close();
        } catch (...) {
            // The panel is reset whatever happened.
        }
    }
    if (m_browser) {
        // The windows its pages opened belong to the session that ends.
        m_browser->ClosePopups();
        m_browser->ShowWindow(SW_HIDE);
    }
    m_progress.ShowWindow(SW_HIDE);
    showPictures(true);
    showLaunchButton();
    log("[DEBUG] WebNavigator::disconnection end");
}

void WebNavigatorDlg::closeBrowser() {
    if (!m_browser) {
        return;
    }
    disconnection();
    m_browser->SetOffline(TRUE);
    m_browser->Stop();
    m_browser->SetRegisterAsBrowser(FALSE);
    m_browser->DestroyWindow();
    m_browser.reset();
}

void WebNavigatorDlg::OnClose() {
    closeBrowser();
    Default();
}

void WebNavigatorDlg::OnDestroy() {
    closeBrowser();
    CWnd::OnDestroy();
}

void WebNavigatorDlg::onLaunchButton() {
    if (m_webNotify != nullptr) {
        m_webNotify->connectToggle();
    }
}

void WebNavigatorDlg::onHideButton() {
    if (m_webNotify != nullptr) {
        m_webNotify->showToggle();
    }
}

void WebNavigatorDlg::OnProgressChange(int32_t progress, int32_t progressMax) {
    m_progress.SetRange32(0, static_cast<int>(LOWORD(static_cast<uint32_t>(progressMax))));
    m_progress.SetPos(progress);
}

void WebNavigatorDlg::OnNavigateError(CWebBrowser2*, const std::string& url, const std::string&, int32_t statusCode,
                                      bool&) {
    if (const char* name = navigateErrorName(statusCode)) {
        log(std::string("[ERROR] ") + name + " " + url);
    }
}

void WebNavigatorDlg::OnNavigateComplete2(CWebBrowser2*, const std::string& url) {
    if (const std::optional<std::string> path = pagePath(url)) {
        m_pageRules.onNavigateComplete(*path, m_mediationNotify);
    }
}

void WebNavigatorDlg::OnDocumentComplete(CWebBrowser2* browser, const std::string& url) {
    const std::optional<std::string> path = pagePath(url);
    std::string body;
    if (!path || browser == nullptr || !browser->GetBodyHtml(body)) {
        return;
    }
    m_pageRules.onDocumentComplete(*path, body, m_mediationNotify, m_sslState);
}

void WebNavigatorDlg::OnBrowserNotice(CWebBrowser2*, const std::string& line) {
    // An ended web process: the next connection makes a fresh browser in any
    // case.
    log("[DEBUG] WebNavigator::browser " + line);
}

}  // namespace korvelconnect
