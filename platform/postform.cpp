#include "platform/postform.h"

#include <curl/curl.h>

#include <memory>

#include "toolkit/libs/base/ascii.h"

namespace p2ptoolkit::platform {

namespace {

std::string decodeComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
                   hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<FormField> parseFormBody(const std::string& body) {
    std::vector<FormField> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            if (eq == std::string::npos) {
                fields.emplace_back(decodeComponent(pair), std::string());
            } else {
                fields.emplace_back(decodeComponent(pair.substr(0, eq)), decodeComponent(pair.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return fields;
}

std::string escapeHtmlAttribute(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\n':
                out += "&#10;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string buildPostForm(const std::string& target, const std::string& body) {
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
        "<body onload=\"document.forms[0].submit()\">"
        "<form method=\"post\" accept-charset=\"UTF-8\" enctype=\"application/x-www-form-urlencoded\" action=\"";
    html += escapeHtmlAttribute(target);
    html += "\">";
    for (const FormField& field : parseFormBody(body)) {
        html += "<input type=\"hidden\" name=\"";
        html += escapeHtmlAttribute(field.first);
        html += "\" value=\"";
        html += escapeHtmlAttribute(field.second);
        html += "\">";
    }
    html += "</form></body></html>";
    return html;
}

std::string urlOrigin(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::string();
    }
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string text;
        if (curl_url_get(handle.get(), which, &value, 0) == CURLUE_OK && value != nullptr) {
            text = value;
        }
        curl_free(value);
        return text;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    const std::string host = part(CURLUPART_HOST);
    if ((scheme != "http" && scheme != "https") || host.empty()) {
        return std::string();
    }
    std::string origin = scheme + "://" + host;
    const std::string port = part(CURLUPART_PORT);
    if (!port.empty()) {
        origin += ':';
        origin += port;
    }
    origin += '/';
    return origin;
}

}  // namespace p2ptoolkit::platform
