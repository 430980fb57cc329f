#include "platform/sessionoptions.h"

#include <mutex>
#include <set>

#include "platform/desktop.h"

namespace p2ptoolkit::platform {

namespace {
std::mutex g_mutex;
std::string g_userAgent;
}  // namespace

// Browsers that exist, to receive a new user agent (user-interface thread).
std::set<IWebBrowser*>& liveBrowsers() {
    static std::set<IWebBrowser*> browsers;
    return browsers;
}

HRESULT UrlMkGetSessionOption(DWORD option, std::string& value) {
    if (option != URLMON_OPTION_USERAGENT) {
        return E_INVALIDARG;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_userAgent.empty()) {
            value = g_userAgent;
            return S_OK;
        }
    }
    if (!hasDesktop()) {
        return E_FAIL;
    }
    value = desktop().defaultUserAgent();
    return value.empty() ? E_FAIL : S_OK;
}

HRESULT UrlMkSetSessionOption(DWORD option, const std::string& value) {
    if (option != URLMON_OPTION_USERAGENT) {
        return E_INVALIDARG;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_userAgent = value;
    }
    for (IWebBrowser* browser : liveBrowsers()) {
        browser->setUserAgent(value);
    }
    return S_OK;
}

void resetSessionOptions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_userAgent.clear();
}

std::string sessionUserAgent() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_userAgent;
}

}  // namespace p2ptoolkit::platform
