// The recording fake of a browser: records navigations and settings, and
// lets a test fire the browser's events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/webbrowser.h"

namespace p2ptoolkit::test {

// Declared only, because the browser holds just a reference to its parent window.
class FakeWindow;

// Each setter stores its value and each getter returns it, with no real page behind them. The
// parent window and the events object are held by reference and must outlive the browser.
class FakeWebBrowser : public platform::IWebBrowser {
public:
    // One entry per navigate or navigatePost call, in call order; a plain navigate records post as
    // false and an empty body.
    struct Navigation {
        std::string url;
        bool post = false;
        std::string body;
    };

    FakeWebBrowser(FakeWindow& parent, const platform::RECT& rect, platform::IWebBrowserEvents& events,
                   std::string userAgent);
    // Defined out of line; the desktop's tracked subclass overrides it to drop itself from the
    // desktop's list.
    ~FakeWebBrowser() override;

    // IWebBrowser
    void navigate(const std::string& url) override { m_navigations.push_back(Navigation{url, false, {}}); }
    void navigatePost(const std::string& url, const std::string& body) override {
        m_navigations.push_back(Navigation{url, true, body});
    }
    // Only counts the calls; the navigations already recorded stay in the list.
    void stop() override { ++m_stops; }
    void setOffline(bool offline) override { m_offline = offline; }
    bool offline() const override { return m_offline; }
    void setRegisterAsBrowser(bool registered) override { m_registered = registered; }
    bool registeredAsBrowser() const override { return m_registered; }
    void setUserAgent(const std::string& userAgent) override { m_userAgent = userAgent; }
    std::string userAgent() const override { return m_userAgent; }
    void setErrorTexts(const platform::BrowserErrorTexts& texts) override { m_errorTexts = texts; }
    // Only counts the calls; no popup windows are modelled.
    void closePopups() override { ++m_popupClosings; }
    void setRect(const platform::RECT& rect) override { m_rect = rect; }
    platform::RECT rect() const override { return m_rect; }
    void show(bool visible) override { m_visible = visible; }
    bool isVisible() const override { return m_visible; }

    // Inspection.
    FakeWindow& parent() const { return m_parent; }
    const std::vector<Navigation>& navigations() const { return m_navigations; }
    int stops() const { return m_stops; }
    const platform::BrowserErrorTexts& errorTexts() const { return m_errorTexts; }
    int popupClosings() const { return m_popupClosings; }

    // Firing events, as the browser would on the user-interface thread.
    void fireNavigateComplete2(const std::string& url) { m_events.onNavigateComplete2(url); }
    // Each fire method calls the events object synchronously on the calling thread, so its
    // handlers have finished when the call returns.
    void fireDocumentComplete(const std::string& url, const std::optional<std::string>& bodyHtml) {
        m_events.onDocumentComplete(url, bodyHtml);
    }
    void fireNavigateError(const std::string& url, int32_t statusCode) { m_events.onNavigateError(url, statusCode); }
    void fireProgressChange(int32_t progress, int32_t progressMax) { m_events.onProgressChange(progress, progressMax); }
    void fireBrowserNotice(const std::string& line) { m_events.onBrowserNotice(line); }

private:
    FakeWindow& m_parent;
    platform::IWebBrowserEvents& m_events;
    std::string m_userAgent;
    platform::RECT m_rect;
    // A new browser starts visible, online and not registered as a browser.
    bool m_visible = true;
    bool m_offline = false;
    bool m_registered = false;
    int m_stops = 0;
    int m_popupClosings = 0;
    platform::BrowserErrorTexts m_errorTexts;
    std::vector<Navigation> m_navigations;
};

}  // namespace p2ptoolkit::test
