#include "platform/webbrowsererrorpage.h"

#include "platform/postform.h"
#include "toolkit/libs/base/ascii.h"

namespace p2ptoolkit::platform {

namespace {

const char* const kStyle =
    "html{color-scheme:light}"
    "body{font-family:sans-serif;font-size:13px;margin:0;padding:14px 16px;color:#1d2730;background:#ffffff}"
    "h1{font-size:16px;margin:0 0 10px}"
    "p,ul{margin:0 0 10px}"
    "ul{padding-left:18px}"
    "#url{word-break:break-all;color:#3c4a56}"
    "a{color:#0b57a4}";

const std::string& reasonText(const BrowserErrorTexts& texts, LoadFailure kind) {
    switch (kind) {
        case LoadFailure::CannotConnect:
            return texts.cannotConnect;
        case LoadFailure::HostNotFound:
            return texts.hostNotFound;
        case LoadFailure::TimedOut:
            return texts.timedOut;
        case LoadFailure::BlockedPort:
            return texts.blockedPort;
        case LoadFailure::Certificate:
            return texts.certificate;
        case LoadFailure::Other:
            break;
    }
    return texts.otherFailure;
}

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
        text.replace(at, mark.size(), by);
    }
    return text;
}

}  // namespace

bool isWebAddress(const std::string& url) {
    return startsWithIgnoreCase(url, "http://") || startsWithIgnoreCase(url, "https://");
}

std::string browserErrorPage(const BrowserErrorTexts& texts, const LoadFailureDetails& failure) {
    std::string reason = escapeHtmlAttribute(reasonText(texts, failure.kind));
    if (failure.kind == LoadFailure::Certificate) {
        reason = replaced(reason, "{host}", "<b id=\"host\">" + escapeHtmlAttribute(failure.host) + "</b>");
    }
    std::string page = "<!DOCTYPE html><html lang=\"" + escapeHtmlAttribute(texts.language) +
                       "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
                       "<title>" +
                       escapeHtmlAttribute(texts.title) + "</title><style>" + kStyle +
                       "</style></head><body><h1 id=\"title\">" + escapeHtmlAttribute(texts.title) +
                       "</h1><p id=\"reason\">" + reason + "</p>";
    if (failure.kind == LoadFailure::Certificate) {
        const struct {
            uint32_t bit;
            const std::string& text;
        } problems[] = {
            {kCertificateUnknownAuthority, texts.certificateUnknownAuthority},
            {kCertificateBadIdentity, texts.certificateBadIdentity},
            {kCertificateNotActivated, texts.certificateNotActivated},
            {kCertificateExpired, texts.certificateExpired},
            {kCertificateRevoked, texts.certificateRevoked},
            {kCertificateInsecure, texts.certificateInsecure},
            {kCertificateOther, texts.certificateOther},
        };
        std::string items;
        for (const auto& problem : problems) {
            if ((failure.certificateProblems & problem.bit) != 0) {
                items += "<li>" + escapeHtmlAttribute(problem.text) + "</li>";
            }
        }
        if (items.empty()) {
            items = "<li>" + escapeHtmlAttribute(texts.certificateOther) + "</li>";
        }
        page += "<ul id=\"problems\">" + items + "</ul>";
    }
    page += "<p>" + escapeHtmlAttribute(texts.address) + " <span id=\"url\">" + escapeHtmlAttribute(failure.url) +
            "</span></p>";
    if (isWebAddress(failure.url)) {
        page += "<p><a id=\"retry\" href=\"" + escapeHtmlAttribute(failure.url) + "\">" +
                escapeHtmlAttribute(texts.retry) + "</a></p>";
    }
    page += "</body></html>";
    return page;
}

}  // namespace p2ptoolkit::platform
