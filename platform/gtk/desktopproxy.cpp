/*
 * Asks a GIO proxy resolver (the given one, else the default) which proxies to use for an address.
 * It copies the null-terminated answer into a vector and turns the first entry with a listed
 * scheme into a proxy string for libcurl. A direct connection, a failed lookup or no usable entry
 * gives an empty string.
 */
#include "platform/gtk/desktopproxy.h"

#include <gio/gio.h>

#include <array>
#include <utility>

namespace p2ptoolkit::platform {

std::string curlProxyFromGio(const std::vector<std::string>& proxies) {
    // GIO's names, then libcurl's. A SOCKS proxy resolves the names itself
    // under GIO (and so in the browser).
    static const std::array<std::pair<const char*, const char*>, 7> kSchemes = {{
        {"http://", "http://"},
        {"https://", "https://"},
        {"socks://", "socks5h://"},
        {"socks5://", "socks5h://"},
        {"socks4a://", "socks4a://"},
        {"socks4://", "socks4://"},
        {"direct://", nullptr},
    }};
    for (const std::string& proxy : proxies) {
        for (const auto& [gio, curl] : kSchemes) {
            const std::string prefix = gio;
            if (proxy.size() < prefix.size() || g_ascii_strncasecmp(proxy.c_str(), gio, prefix.size()) != 0) {
                continue;
            }
            if (curl == nullptr) {
                return std::string();
            }
            return curl + proxy.substr(prefix.size());
        }
    }
    return std::string();
}

std::string desktopProxyFor(const std::string& url, GProxyResolver* resolver) {
    if (resolver == nullptr) {
        resolver = g_proxy_resolver_get_default();
    }
    if (resolver == nullptr || url.empty()) {
        return std::string();
    }
    GError* error = nullptr;
    // A synchronous lookup with no cancellable. On failure it returns null, and the error is
    // cleared here.
    gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
    if (proxies == nullptr) {
        g_clear_error(&error);
        return std::string();
    }
    std::vector<std::string> list;
    for (gchar** p = proxies; *p != nullptr; ++p) {
        list.emplace_back(*p);
    }
    g_strfreev(proxies);
    return curlProxyFromGio(list);
}

}  // namespace p2ptoolkit::platform
