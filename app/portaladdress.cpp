#include "app/portaladdress.h"

#include <climits>

#include "toolkit/libs/base/ascii.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xmlrpc/curlwrapper.h"

namespace korvelconnect {

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

// Blank or control character (what a URL may not start or end with).
bool isOuterJunk(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

std::string escapeField(p2ptoolkit::DownloadManager& escaper, std::string_view value) {
    if (value.empty() || value.size() > static_cast<size_t>(INT_MAX)) return std::string();
    return escaper.escape(p2ptoolkit::String(value.data(), static_cast<uint32_t>(value.size()))).toStdString();
}

}  // namespace

bool PortalBase::isValid() const noexcept { return !host.empty() && host.back() != ':'; }

PortalBase splitUrl(std::string_view typed) {
    while (!typed.empty() && isOuterJunk(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && isOuterJunk(typed.back())) typed.remove_suffix(1);

    PortalBase base;
    std::string_view rest = typed;
    if (p2ptoolkit::startsWithIgnoreCase(typed, kHttp)) {
        base.scheme = kHttp;
        rest.remove_prefix(kHttp.size());
    } else if (p2ptoolkit::startsWithIgnoreCase(typed, kHttps)) {
        base.scheme = kHttps;
        rest.remove_prefix(kHttps.size());
    }
    base.host = rest.substr(0, rest.find_first_of("/?#\\"));
    return base;
}

std::string normalizedUrl(std::string_view typed) {
    PortalBase base = splitUrl(typed);
    if (!base.isValid()) return std::string();
    std::string url = base.url();
    for (char& c : url) c = p2ptoolkit::lowerAscii(c);
    return url;
}

bool isUrlValid(std::string_view typed) { return splitUrl(typed).isValid(); }

bool isConfigured(std::string_view url, std::string_view organization) {
    return isUrlValid(url) && !organization.empty();
}

std::string portalLanguageCode(int32_t languageFlag) { return languageFlag != 0 ? "en" : "fr"; }

std::string trimWhiteSpace(std::string_view text) {
    while (!text.empty() && p2ptoolkit::isCSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && p2ptoolkit::isCSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string disconnectUrl(const PortalBase& base) {
    if (!base.isValid()) return std::string();
    return base.url() + "/mediation/disconnect";
}

std::string postAuthUrl(const PortalBase& base, const PostAuthFields& fields) {
    if (!base.isValid()) return std::string();
    p2ptoolkit::DownloadManager escaper;
    std::string url = base.url();
    url += "/mediation/postauth?orgname=";
    url += escapeField(escaper, fields.organization);
    url += "&domainid=";
    url += escapeField(escaper, fields.domain);
    url += "&login=";
    url += escapeField(escaper, fields.login);
    url += '&';
    url += escapeField(escaper, "password:utf-8:ustring");
    url += '=';
    url += escapeField(escaper, fields.password);
    url += "&resource=";
    url += escapeField(escaper, trimWhiteSpace(fields.resourceId));
    url += "&language=";
    url += portalLanguageCode(fields.languageFlag);
    return url;
}

}  // namespace korvelconnect
