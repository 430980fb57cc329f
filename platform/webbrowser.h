// The browser interface behind CWebBrowser2: one web view, a child of a
// window, with the navigation events the client follows. The WebKitGTK
// desktop and the recording fake implement it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/webbrowsererrorpage.h"
#include "platform/win32.h"

namespace p2ptoolkit::platform {

// A load that failed without an HTTP answer shows an error page of the
// browser's own (see webbrowsererrorpage.h) in place of the page; its link
// tries the load again, the POST of a login included. A page that asks for a
// window of its own (target=_blank, window.open) gets one that shares the
// browser's session; such windows close with the browser or closePopups().

// Events of one browser, on the user-interface thread.
class IWebBrowserEvents {
public:
    virtual ~IWebBrowserEvents() = default;
    // The main frame committed to `url` (a page of the site, never a form stub).
    virtual void onNavigateComplete2(const std::string& url) = 0;
    // The main frame's document is loaded; `bodyHtml` is the body's inner
    // HTML, absent when the document has no body or it could not be read.
    virtual void onDocumentComplete(const std::string& url, const std::optional<std::string>& bodyHtml) = 0;
    // A navigation failed: an HTTP status (400 and above) or an INET_E_ code.
    virtual void onNavigateError(const std::string& url, int32_t statusCode) = 0;
    virtual void onProgressChange(int32_t progress, int32_t progressMax) = 0;
    // Something the browser dealt with by itself (an ended web process): one
    // line for the log.
    virtual void onBrowserNotice(const std::string& line) = 0;
};

class IWebBrowser {
public:
    virtual ~IWebBrowser() = default;

    // GET of `url`.
    virtual void navigate(const std::string& url) = 0;
    // POST of `body` (application/x-www-form-urlencoded) to `url`.
    virtual void navigatePost(const std::string& url, const std::string& body) = 0;
    virtual void stop() = 0;
    virtual void setOffline(bool offline) = 0;
    virtual bool offline() const = 0;
    virtual void setRegisterAsBrowser(bool registered) = 0;
    virtual bool registeredAsBrowser() const = 0;
    virtual void setUserAgent(const std::string& userAgent) = 0;
    virtual std::string userAgent() const = 0;
    // The texts of the error page, in the interface's language.
    virtual void setErrorTexts(const BrowserErrorTexts& texts) = 0;
    // Closes the windows opened by its pages.
    virtual void closePopups() = 0;

    // Geometry inside the parent window's client area, in pixels.
    virtual void setRect(const RECT& rect) = 0;
    virtual RECT rect() const = 0;
    virtual void show(bool visible) = 0;
    virtual bool isVisible() const = 0;
};

// URL-moniker error codes reported through onNavigateError.
inline constexpr int32_t INET_E_INVALID_URL = static_cast<int32_t>(0x800C0002u);
inline constexpr int32_t INET_E_NO_SESSION = static_cast<int32_t>(0x800C0003u);
inline constexpr int32_t INET_E_CANNOT_CONNECT = static_cast<int32_t>(0x800C0004u);
inline constexpr int32_t INET_E_RESOURCE_NOT_FOUND = static_cast<int32_t>(0x800C0005u);
inline constexpr int32_t INET_E_OBJECT_NOT_FOUND = static_cast<int32_t>(0x800C0006u);
inline constexpr int32_t INET_E_DATA_NOT_AVAILABLE = static_cast<int32_t>(0x800C0007u);
inline constexpr int32_t INET_E_DOWNLOAD_FAILURE = static_cast<int32_t>(0x800C0008u);
inline constexpr int32_t INET_E_CONNECTION_TIMEOUT = static_cast<int32_t>(0x800C000Bu);
inline constexpr int32_t INET_E_UNKNOWN_PROTOCOL = static_cast<int32_t>(0x800C000Du);
inline constexpr int32_t INET_E_SECURITY_PROBLEM = static_cast<int32_t>(0x800C000Eu);
inline constexpr int32_t INET_E_INVALID_CERTIFICATE = static_cast<int32_t>(0x800C0019u);

}  // namespace p2ptoolkit::platform
