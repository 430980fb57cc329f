// The browser on WebKitGTK 4.1 (see gtkwebbrowser.cpp) and the readings of
// a failed load that its error page and NavigateError give.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/webbrowser.h"
#include "platform/webbrowsererrorpage.h"

namespace p2ptoolkit::platform {

class GtkDialogWindow;

// A browser inside `parent` at `rect`, in the session of `context`; a
// navigation without a response after `responseWait` milliseconds fails as
// timed out.
std::unique_ptr<IWebBrowser> makeGtkWebBrowser(GtkDialogWindow& parent, const RECT& rect, IWebBrowserEvents& events,
                                               WebKitWebContext* context, uint32_t responseWait);

// The INET_E_ code of a failed load's error; 0 for a load that another replaced
// or a policy change interrupted, which is no error.
int32_t navigateErrorCode(const GError* error);
// What the error page says of a load of `url` that failed with `error`.
LoadFailureDetails loadFailureDetails(const std::string& url, const GError* error);
// The host of an address; empty when it has none.
std::string uriHost(const std::string& url);
// Whether `url` is an http or https address at a port that WebKit never
// connects to (mail, X11 and the like).
bool isBlockedPort(const std::string& url);

}  // namespace p2ptoolkit::platform
