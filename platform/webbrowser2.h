// CWebBrowser2: the browser control of a dialog, and DWebBrowserEvents2, the
// events it delivers to its parent dialog (which derives from it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/webbrowser.h"
#include "platform/wnd.h"

namespace p2ptoolkit::platform {

class CWebBrowser2;

// The browser's events, on the user-interface thread. A dialog that hosts
// a CWebBrowser2 derives from this class to receive them.
class DWebBrowserEvents2 {
public:
    virtual ~DWebBrowserEvents2() = default;
    virtual void OnNavigateComplete2(CWebBrowser2* browser, const std::string& url) {
        (void)browser;
        (void)url;
    }
    // browser->GetBodyHtml() gives the document's body at this point.
    virtual void OnDocumentComplete(CWebBrowser2* browser, const std::string& url) {
        (void)browser;
        (void)url;
    }
    // statusCode: an HTTP status or an INET_E_ code. Setting cancel changes nothing.
    virtual void OnNavigateError(CWebBrowser2* browser, const std::string& url, const std::string& targetFrame,
                                 int32_t statusCode, bool& cancel) {
        (void)browser;
        (void)url;
        (void)targetFrame;
        (void)statusCode;
        (void)cancel;
    }
    virtual void OnProgressChange(int32_t progress, int32_t progressMax) {
        (void)progress;
        (void)progressMax;
    }
    // An ended web process, as one log line.
    virtual void OnBrowserNotice(CWebBrowser2* browser, const std::string& line) {
        (void)browser;
        (void)line;
    }
};

class CWebBrowser2 : public CWnd {
public:
    CWebBrowser2();
    ~CWebBrowser2() override;

    // Creates the browser inside `parent` at `rect` (pixels in its client
    // area). Events go to `parent` when it derives from DWebBrowserEvents2.
    BOOL Create(const std::string& windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // GET of `url`.
    void Navigate2(const std::string& url);
    // POST of exactly the bytes of `postData` to `url`
    // (application/x-www-form-urlencoded, UTF-8).
    void Navigate2(const std::string& url, const std::string& postData);
    void Stop();
    void SetOffline(BOOL offline);
    BOOL GetOffline() const;
    void SetRegisterAsBrowser(BOOL registered);
    BOOL GetRegisterAsBrowser() const;
    // The texts of the page shown for a load that failed.
    void SetErrorTexts(const BrowserErrorTexts& texts);
    // Closes the windows that its pages opened.
    void ClosePopups();

    // The body HTML of the document of the last DocumentComplete; false when
    // it has no body or it could not be read.
    bool GetBodyHtml(std::string& html) const;

    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) override;
    void GetWindowRect(RECT* rect) const override;
    BOOL DestroyWindow() override;
    BOOL ShowWindow(int command) override;
    BOOL IsWindowVisible() const override;

    IWebBrowser* browser() const { return m_browser.get(); }

private:
    class Events;
    std::unique_ptr<Events> m_events;
    std::unique_ptr<IWebBrowser> m_browser;
    CWnd* m_host = nullptr;
    std::optional<std::string> m_bodyHtml;
};

}  // namespace p2ptoolkit::platform
