// What the GTK desktop asks of its browser (platform/gtk/browser/): the web
// views and what needs the browser's session. The desktop holds no WebKitGTK
// itself; the program loads the browser as a module when the desktop first
// asks (see platform/modules/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/webbrowser.h"

namespace p2ptoolkit::platform {

class GtkDialogWindow;

class IBrowserFactory {
public:
    virtual ~IBrowserFactory() = default;

    // A browser inside `parent` at `rect`; the first one starts the
    // browser's session. A navigation of it that has no response after
    // `responseWait` milliseconds (connecting included) fails as timed out.
    virtual std::unique_ptr<IWebBrowser> createBrowser(GtkDialogWindow& parent, const RECT& rect,
                                                       IWebBrowserEvents& events, uint32_t responseWait) = 0;
    // WebKitGTK's own user agent.
    virtual std::string defaultUserAgent() = 0;
    // Whether the session exists: a browser was made.
    virtual bool hasSession() const = 0;
    // Reads the session's cookies for `url` and calls `done` on the
    // user-interface thread with them as a Cookie header ("" for none).
    // Only while hasSession().
    virtual void lookUpCookies(const std::string& url, std::function<void(const std::string& header)> done) = 0;
};

// The browser's factory; the first call in the program loads the browser
// module, and a module that cannot be loaded ends the program, with the
// status kExitModuleMissing after a line on standard error.
std::unique_ptr<IBrowserFactory> makeBrowserFactory();

}  // namespace p2ptoolkit::platform
