#include "platform/webbrowser2.h"

#include <set>

#include "platform/desktop.h"
#include "platform/sessionoptions.h"

namespace p2ptoolkit::platform {

std::set<IWebBrowser*>& liveBrowsers();

// Forwards the browser's events to the hosting dialog.
class CWebBrowser2::Events : public IWebBrowserEvents {
public:
    explicit Events(CWebBrowser2& owner) : m_owner(owner) {}

    void onNavigateComplete2(const std::string& url) override {
        if (DWebBrowserEvents2* sink = sink_()) {
            sink->OnNavigateComplete2(&m_owner, url);
        }
    }
    void onDocumentComplete(const std::string& url, const std::optional<std::string>& bodyHtml) override {
        m_owner.m_bodyHtml = bodyHtml;
        if (DWebBrowserEvents2* sink = sink_()) {
            sink->OnDocumentComplete(&m_owner, url);
        }
    }
    void onNavigateError(const std::string& url, int32_t statusCode) override {
        if (DWebBrowserEvents2* sink = sink_()) {
            bool cancel = false;
            sink->OnNavigateError(&m_owner, url, std::string(), statusCode, cancel);
        }
    }
    void onProgressChange(int32_t progress, int32_t progressMax) override {
        if (DWebBrowserEvents2* sink = sink_()) {
            sink->OnProgressChange(progress, progressMax);
        }
    }
    void onBrowserNotice(const std::string& line) override {
        if (DWebBrowserEvents2* sink = sink_()) {
            sink->OnBrowserNotice(&m_owner, line);
        }
    }

private:
    DWebBrowserEvents2* sink_() const { return dynamic_cast<DWebBrowserEvents2*>(m_owner.m_host); }
    CWebBrowser2& m_owner;
};

CWebBrowser2::CWebBrowser2() : m_events(std::make_unique<Events>(*this)) {}

CWebBrowser2::~CWebBrowser2() { DestroyWindow(); }

BOOL CWebBrowser2::Create(const std::string&, DWORD, const RECT& rect, CWnd* parent, UINT) {
    if (m_browser || parent == nullptr || parent->window() == nullptr) {
        return FALSE;
    }
    m_host = parent;
    m_browser = desktop().createBrowser(*parent->window(), rect, *m_events);
    if (!m_browser) {
        m_host = nullptr;
        return FALSE;
    }
    const std::string agent = sessionUserAgent();
    if (!agent.empty()) {
        m_browser->setUserAgent(agent);
    }
    liveBrowsers().insert(m_browser.get());
    return TRUE;
}

void CWebBrowser2::Navigate2(const std::string& url) {
    if (m_browser) {
        m_browser->navigate(url);
    }
}

void CWebBrowser2::Navigate2(const std::string& url, const std::string& postData) {
    if (m_browser) {
        m_browser->navigatePost(url, postData);
    }
}

void CWebBrowser2::Stop() {
    if (m_browser) {
        m_browser->stop();
    }
}

void CWebBrowser2::SetOffline(BOOL offline) {
    if (m_browser) {
        m_browser->setOffline(offline != FALSE);
    }
}

BOOL CWebBrowser2::GetOffline() const { return m_browser && m_browser->offline() ? TRUE : FALSE; }

void CWebBrowser2::SetRegisterAsBrowser(BOOL registered) {
    if (m_browser) {
        m_browser->setRegisterAsBrowser(registered != FALSE);
    }
}

BOOL CWebBrowser2::GetRegisterAsBrowser() const { return m_browser && m_browser->registeredAsBrowser() ? TRUE : FALSE; }

void CWebBrowser2::SetErrorTexts(const BrowserErrorTexts& texts) {
    if (m_browser) {
        m_browser->setErrorTexts(texts);
    }
}

void CWebBrowser2::ClosePopups() {
    if (m_browser) {
        m_browser->closePopups();
    }
}

bool CWebBrowser2::GetBodyHtml(std::string& html) const {
    if (!m_bodyHtml) {
        return false;
    }
    html = *m_bodyHtml;
    return true;
}

void CWebBrowser2::MoveWindow(int x, int y, int width, int height, BOOL) {
    if (m_browser) {
        m_browser->setRect(RECT{x, y, x + width, y + height});
    }
}

void CWebBrowser2::GetWindowRect(RECT* rect) const {
    if (rect == nullptr) {
        return;
    }
    *rect = RECT{};
    if (!m_browser || m_host == nullptr) {
        return;
    }
    RECT host;
    m_host->GetWindowRect(&host);
    const RECT r = m_browser->rect();
    *rect = RECT{host.left + r.left, host.top + r.top, host.left + r.right, host.top + r.bottom};
}

BOOL CWebBrowser2::DestroyWindow() {
    if (!m_browser) {
        return FALSE;
    }
    liveBrowsers().erase(m_browser.get());
    std::unique_ptr<IWebBrowser> browser = std::move(m_browser);
    browser.reset();
    m_host = nullptr;
    m_bodyHtml.reset();
    return TRUE;
}

BOOL CWebBrowser2::ShowWindow(int command) {
    if (!m_browser) {
        return FALSE;
    }
    const bool was = m_browser->isVisible();
    m_browser->show(command != SW_HIDE);
    return was ? TRUE : FALSE;
}

BOOL CWebBrowser2::IsWindowVisible() const { return m_browser && m_browser->isVisible() ? TRUE : FALSE; }

}  // namespace p2ptoolkit::platform
