// The process's browser-session options: the user agent that every browser
// of the process sends (UrlMkGetSessionOption / UrlMkSetSessionOption).
#pragma once

#include <string>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

inline constexpr DWORD URLMON_OPTION_USERAGENT = 0x10000001;

// The user agent into `value`: the one set, else the browser's own
// (E_FAIL when there is no desktop to ask). E_INVALIDARG for other options.
HRESULT UrlMkGetSessionOption(DWORD option, std::string& value);
// Sets the user agent of every browser, those that exist and those to come.
HRESULT UrlMkSetSessionOption(DWORD option, const std::string& value);
// Forgets a user agent that was set (tests).
void resetSessionOptions();
// The user agent set, or empty when none was set.
std::string sessionUserAgent();

}  // namespace p2ptoolkit::platform
