#include "app/portalpages.h"

#include <curl/curl.h>

#include <memory>

#include "app/sessionstates.h"
#include "app/statenotify.h"

namespace korvelconnect {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

struct UrlFree {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

// Appends a decoded part of the URL, after `separator`, when the URL has it.
void appendPart(std::string& out, CURLU* h, CURLUPart part, const char* separator) {
    char* text = nullptr;
    if (curl_url_get(h, part, &text, CURLU_URLDECODE) == CURLUE_OK && text) {
        out += separator;
        out += text;
    }
    curl_free(text);
}

void setMediation(IMediationStateNotify* mediation, int32_t state) {
    if (mediation) mediation->setState(state);
}

}  // namespace

std::optional<std::string> pagePath(const std::string& url) {
    std::unique_ptr<CURLU, UrlFree> h(curl_url());
    if (!h) return std::nullopt;
    if (curl_url_set(h.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK)
        return std::nullopt;
    std::string path;
    appendPart(path, h.get(), CURLUPART_PATH, "");
    appendPart(path, h.get(), CURLUPART_QUERY, "?");
    appendPart(path, h.get(), CURLUPART_FRAGMENT, "#");
    return path;
}

bool documentHasId(const std::string& bodyHtml, const std::string& id) {
    return bodyHtml.find("id=" + id) != std::string::npos || bodyHtml.find("id='" + id + "'") != std::string::npos ||
           bodyHtml.find("id=\"" + id) != std::string::npos;
}

const char* navigateErrorName(int32_t code) noexcept {
    static const char* const http4xx[] = {"HTTP_STATUS_BAD_REQUEST",
                                          "HTTP_STATUS_DENIED",
                                          "HTTP_STATUS_PAYMENT_REQ",
                                          "HTTP_STATUS_FORBIDDEN",
                                          "HTTP_STATUS_NOT_FOUND",
                                          "HTTP_STATUS_BAD_METHOD",
                                          "HTTP_STATUS_NONE_ACCEPTABLE",
                                          "HTTP_STATUS_PROXY_AUTH_REQ",
                                          "HTTP_STATUS_REQUEST_TIMEOUT",
                                          "HTTP_STATUS_CONFLICT",
                                          "HTTP_STATUS_GONE",
                                          "HTTP_STATUS_LENGTH_REQUIRED",
                                          "HTTP_STATUS_PRECOND_FAILED",
                                          "HTTP_STATUS_REQUEST_TOO_LARGE",
                                          "HTTP_STATUS_URI_TOO_LONG",
                                          "HTTP_STATUS_UNSUPPORTED_MEDIA"};  // 400 .. 415
    static const char* const http5xx[] = {"HTTP_STATUS_SERVER_ERROR",    "HTTP_STATUS_NOT_SUPPORTED",
                                          "HTTP_STATUS_BAD_GATEWAY",     "HTTP_STATUS_SERVICE_UNAVAIL",
                                          "HTTP_STATUS_GATEWAY_TIMEOUT", "HTTP_STATUS_VERSION_NOT_SUP"};  // 500 .. 505
    static const char* const moniker[] = {"INET_E_INVALID_URL",
                                          "INET_E_NO_SESSION",
                                          "INET_E_CANNOT_CONNECT",
                                          "INET_E_RESOURCE_NOT_FOUND",
                                          "INET_E_OBJECT_NOT_FOUND",
                                          "INET_E_DATA_NOT_AVAILABLE",
                                          "INET_E_DOWNLOAD_FAILURE",
                                          "INET_E_AUTHENTICATION_REQUIRED",
                                          "INET_E_NO_VALID_MEDIA",
                                          "INET_E_CONNECTION_TIMEOUT",
                                          "INET_E_INVALID_REQUEST",
                                          "INET_E_UNKNOWN_PROTOCOL",
                                          "INET_E_SECURITY_PROBLEM",
                                          "INET_E_CANNOT_LOAD_DATA",
                                          "INET_E_CANNOT_INSTANTIATE_OBJECT"};  // 0x800C0002 ..
    static const char* const moniker2[] = {
        "INET_E_REDIRECT_FAILED",    "INET_E_REDIRECT_TO_DIR", "INET_E_CANNOT_LOCK_REQUEST",
        "INET_E_USE_EXTEND_BINDING", "INET_E_TERMINATED_BIND", "INET_E_INVALID_CERTIFICATE"};  // 0x800C0014 ..
    if (code >= 400 && code <= 415) return http4xx[code - 400];
    if (code == 449) return "HTTP_STATUS_RETRY_WITH";
    if (code >= 500 && code <= 505) return http5xx[code - 500];
    uint32_t u = static_cast<uint32_t>(code);
    if (u >= 0x800C0002u && u <= 0x800C0010u) return moniker[u - 0x800C0002u];
    if (u >= 0x800C0014u && u <= 0x800C0019u) return moniker2[u - 0x800C0014u];
    switch (u) {
        case 0x800C0100u:
            return "INET_E_CODE_DOWNLOAD_DECLINED";
        case 0x800C0200u:
            return "INET_E_RESULT_DISPATCHED";
        case 0x800C0300u:
            return "INET_E_CANNOT_REPLACE_SFP_FILE";
        case 0x800C0500u:
            return "INET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY";
        default:
            return nullptr;
    }
}

void PortalPageRules::onNavigateComplete(const std::string& path, IMediationStateNotify* mediation) {
    if (startsWith(path, "/mediation/server")) {
        setMediation(mediation, MEDIATION_AUTHENTICATED);
    } else if (startsWith(path, "/mediation/authenticate")) {
        m_hostChecked = false;
        setMediation(mediation, MEDIATION_AUTHENTICATION_FAILED);
    } else if (startsWith(path, "/mediation/hostchecker")) {
        m_hostChecked = true;
        setMediation(mediation, MEDIATION_HOSTCHECKING);
    } else if (startsWith(path, "/mediation/disconnect/?error=errorNoResourceAvailable")) {
        setMediation(mediation, m_hostChecked ? MEDIATION_HOSTCHECKING_FAILED : MEDIATION_NO_RESOURCES);
    } else if (startsWith(path, "/mediation/disconnect?error=errorLockedAccount")) {
        setMediation(mediation, MEDIATION_AUTHENTICATION_FAILED);
        setMediation(mediation, MEDIATION_LOCKED_ACCOUNT);
    } else if (startsWith(path, "/mediation/resources")) {
        m_hostChecked = false;
        setMediation(mediation, MEDIATION_FULLY_LOGGED);
    } else if (startsWith(path, "/mediation/disconnect/?error=")) {
        setMediation(mediation, MEDIATION_AUTHENTICATION_FAILED);
    }
}

void PortalPageRules::onDocumentComplete(const std::string& path, const std::string& bodyHtml,
                                         IMediationStateNotify* mediation, ISessionSSLState* ssl) {
    if (startsWith(path, "/mediation/postauth")) {
        if (documentHasId(bodyHtml, "errorPostAuth")) setMediation(mediation, MEDIATION_AUTHENTICATION_FAILED);
    } else if (startsWith(path, "/mediation/eventpolling")) {
        if (ssl && documentHasId(bodyHtml, "disconnectEventPollingMessage")) ssl->setState(SSL_EXPIRED);
    }
}

}  // namespace korvelconnect
