// The gateway portal's addresses, built from the URL the user typed: the
// scheme and host it reduces to, the log-off address and the login request.
// Pure functions of their arguments; the settings dialog feeds them its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvelconnect {

// A typed gateway URL reduced to its scheme and host.
struct PortalBase {
    std::string scheme = "https://";  // "https://" or "http://"
    std::string host;                 // as typed; may carry a port or user info

    // A host that can be addressed: not empty and not ending in ':' (which is
    // what another scheme, "ftp://gw", or a mistyped one, "https:/gw", leaves).
    bool isValid() const noexcept;
    // scheme + host.
    std::string url() const { return scheme + host; }
};

// Splits a typed URL. Blanks and control characters around the text are
// ignored; "http://" or "https://" is recognised at the start only, in any
// case, and stands for itself in lower case; without it the scheme is
// "https://". The host runs up to the first '/', '?', '#' or '\' (or the end):
// any path, query or fragment is dropped.
PortalBase splitUrl(std::string_view typed);

// The URL the settings keep for a typed one: the scheme and host of
// splitUrl() with ASCII letters in lower case; empty when the host is not valid.
std::string normalizedUrl(std::string_view typed);

// Whether the typed URL names a valid host.
bool isUrlValid(std::string_view typed);

// Whether the settings are complete enough to connect: a valid URL and an
// organization.
bool isConfigured(std::string_view url, std::string_view organization);

// "fr" for the language flag 0, else "en".
std::string portalLanguageCode(int32_t languageFlag);

// The text with blanks, tabs and line ends removed at both ends.
std::string trimWhiteSpace(std::string_view text);

// The values of one login request, UTF-8.
struct PostAuthFields {
    std::string organization;
    std::string domain;
    std::string login;
    std::string password;
    std::string resourceId;  // white space around it is dropped
    int32_t languageFlag = 0;
};

// scheme + host + "/mediation/disconnect"; empty when the host is not valid.
std::string disconnectUrl(const PortalBase& base);

// The login request: scheme + host + "/mediation/postauth", then "?" and the
// form body "orgname=...&domainid=...&login=...&password%3Autf-8%3Austring=...
// &resource=...&language=fr|en", every value URL-escaped. The browser posts
// the body (after the first '?') to the address before it. Empty when the
// host is not valid. Raises p2ptoolkit::ECurl when no escaping context can be
// made.
std::string postAuthUrl(const PortalBase& base, const PostAuthFields& fields);

}  // namespace korvelconnect
