// The proxy the desktop's settings choose for an address, through GIO's
// proxy resolver (the one the browser follows), in libcurl's terms.
#pragma once

#include <string>
#include <vector>

typedef struct _GProxyResolver GProxyResolver;

namespace p2ptoolkit::platform {

// The first of GIO's proxy addresses (in its order of preference) that
// libcurl can use: "http://host:port", "socks5h://host:port", ...; empty when
// the first usable choice is a direct connection or none is usable.
std::string curlProxyFromGio(const std::vector<std::string>& proxies);

// The proxy that `resolver` (GIO's default when null) chooses for `url`;
// empty for a direct connection or when it cannot tell. May block (a proxy
// configuration script): call it off the user-interface thread.
std::string desktopProxyFor(const std::string& url, GProxyResolver* resolver = nullptr);

}  // namespace p2ptoolkit::platform
