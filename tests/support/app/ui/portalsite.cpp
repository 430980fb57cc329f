/*
 * Answers each request of the fake portal by exact comparison of the whole request target, query
 * included. The login POST gets a 302 with a session cookie and a redirect to the server page. Two
 * interstitial pages then forward themselves by script, first to the host checker and then to the
 * resources page. That page's link with id 'launch' opens its target in a new window. Branches
 * that set no status keep PortalResponse's default, and anything unmatched gets a 404.
 */
#include "tests/support/app/ui/portalsite.h"

#include <string>

namespace p2ptoolkit::test {

namespace {

// A page that goes on to `next` once loaded.
std::string pageGoingTo(const std::string& title, const std::string& next) {
    // `next` is spliced unescaped into a JavaScript string literal, so it must hold no single
    // quote. location.replace keeps the interstitial page out of the browser history, and the 50
    // ms timer runs only after the onload event has fired.
    return "<html><body onload=\"setTimeout(function(){location.replace('" + next + "')},50)\"><p>" + title +
           "</p></body></html>";
}

const char* const kResourcesPage =
    "<html><head><meta charset='utf-8'><style>"
    "body{font-family:sans-serif;margin:0;color:#233}"
    "h1{font-size:15px;background:#eef4f9;margin:0;padding:10px 12px;border-bottom:1px solid #cfdde8}"
    "ul{list-style:none;margin:0;padding:6px 12px}"
    "li{padding:8px 0;border-bottom:1px solid #e4e9ee;font-size:13px}"
    "li b{display:block;color:#0b4f7d}"
    "li a{color:#233;text-decoration:none}"
    "</style></head><body><h1>Mes ressources</h1><ul>"
    "<li><b>Bureau distant</b><a id='launch' target='_blank' href='/mediation/launch?id=42'>poste-042.acme.local</a>"
    "</li>"
    "<li><b>Intranet</b>https://intranet.acme.local</li>"
    "<li><b>Messagerie</b>https://mail.acme.local</li>"
    "</ul></body></html>";

}  // namespace

PortalResponse portalSite(const PortalRequest& request) {
    PortalResponse r;
    const std::string& target = request.target;
    // Only a POST matches here; a GET to the same target falls through to the 404 branch.
    if (target == "/mediation/postauth" && request.method == "POST") {
        r.status = 302;
        r.extraHeaders = {"Location: /mediation/server", "Set-Cookie: SID=s3ss10n; Path=/"};
    } else if (target == "/mediation/server") {
        r.body = pageGoingTo("server", "/mediation/hostchecker");
    } else if (target == "/mediation/hostchecker") {
        r.body = pageGoingTo("host check", "/mediation/resources");
    } else if (target == "/mediation/resources") {
        r.body = kResourcesPage;
    } else if (target == "/mediation/launch?id=42") {
        r.body = "<html><head><title>Bureau distant poste-042</title></head><body><p>connexion</p></body></html>";
    } else if (target == "/mediation/disconnect") {
        r.body = "<html><body><p>bye</p></body></html>";
    } else {
        r.status = 404;
        r.body = "<html><body><p>missing</p></body></html>";
    }
    return r;
}

}  // namespace p2ptoolkit::test
