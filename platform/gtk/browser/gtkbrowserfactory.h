// The browser's factory on WebKitGTK: the web views of one session, made
// with the first browser over the per-user store, and that session's
// cookies for the desktop's log-off GET.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk/browserfactory.h"

namespace p2ptoolkit::platform {

class GtkBrowserFactory : public IBrowserFactory {
public:
    GtkBrowserFactory() = default;
    ~GtkBrowserFactory() override;
    GtkBrowserFactory(const GtkBrowserFactory&) = delete;
    GtkBrowserFactory& operator=(const GtkBrowserFactory&) = delete;

    std::unique_ptr<IWebBrowser> createBrowser(GtkDialogWindow& parent, const RECT& rect, IWebBrowserEvents& events,
                                               uint32_t responseWait) override;
    std::string defaultUserAgent() override;
    bool hasSession() const override { return m_context != nullptr; }
    void lookUpCookies(const std::string& url, std::function<void(const std::string& header)> done) override;

    // The web context all browsers share (made at the first call).
    WebKitWebContext* webContext();

private:
    WebKitWebContext* m_context = nullptr;
};

}  // namespace p2ptoolkit::platform
