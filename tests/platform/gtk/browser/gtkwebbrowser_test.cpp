// The WebKit browser's own pages and windows under a display: the error
// page of a failed load and its retry link, the windows that pages open,
// and the per-user store of cookies. Skipped when no display can be opened.
#include "platform/gtk/browser/gtkwebbrowser.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>

#include "platform/dialog.h"
#include "platform/gtk/browser/websession.h"
#include "platform/gtk/gtkdesktop.h"
#include "platform/webbrowser2.h"
#include "platform/webbrowsererrorpage.h"
#include "tests/support/platform/gtktest.h"
#include "tests/support/platform/system/temp_home.h"
#include "tests/support/platform/testdialogs.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/toolkit/libs/transports/tlstestcerts.h"

using namespace p2ptoolkit::platform;

namespace {

using namespace p2ptoolkit::test;

// A TLS server on 127.0.0.1 whose certificate, issued by an authority
// nobody trusts for the name "portal.test", fails every check of a client.
class UntrustedTlsServer {
public:
    // The certificate names portal.test while clients reach 127.0.0.1. The name fails to match as
    // well as the issuer being unknown: the two problems the failed-load test expects.
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_server.port()) + path;
    }

private:
    // A server context for a certificate issued by m_pki's own authority.
    static CtxPtr context(const TestPki& pki) {
        CertSpec spec;
        spec.cn = "portal.test";
        spec.dns = {"portal.test"};
        return pki.serverContext(spec);
    }

    TestPki m_pki;
    // Declared after m_pki, so the context is built once the authority exists.
    CtxPtr m_ctx = context(m_pki);
    // A browser opens some connections ahead that never begin a handshake.
    TestHttpServer m_server{TestHttpServer::ConnectionHandler([this](int client) {
        // Per connection: accept a TLS handshake and read until the client closes. A client that
        // rejects the certificate makes SSL_accept fail, and the connection is just freed.
        SSL* ssl = SSL_new(m_ctx.get());
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) == 1) {
            char buffer[1024];
            // The bytes read are discarded; the loop only holds the connection until the peer
            // closes it.
            while (SSL_read(ssl, buffer, sizeof buffer) > 0) {
            }
        }
        SSL_free(ssl);
    })};
};

// Records navigations, completed documents and errors with their codes, so tests can tell the
// error page from a real page.
class BrowserDlg : public CDialog, public DWebBrowserEvents2 {
public:
    std::vector<std::string> navigated;
    std::vector<std::string> documents;
    std::vector<std::pair<std::string, int32_t>> errors;
    void OnNavigateComplete2(CWebBrowser2*, const std::string& url) override { navigated.push_back(url); }
    void OnDocumentComplete(CWebBrowser2*, const std::string& url) override { documents.push_back(url); }
    void OnNavigateError(CWebBrowser2*, const std::string& url, const std::string&, int32_t code, bool&) override {
        errors.emplace_back(url, code);
    }
};

// Waits until the error page is up in `view`: its reason text.
std::string errorPageReason(WebKitWebView* view) {
    // Polls the page's 'reason' element; an empty result means the error page did not come before
    // the wait ran out.
    std::string reason;
    runUntil(
        [&] {
            reason = evaluate(view,
                              "document.getElementById('reason') ? document.getElementById('reason').textContent "
                              ": ''");
            return !reason.empty();
        },
        60);
    return reason;
}

class BrowserGtkTest : public p2ptoolkit::test::GtkDesktopTest {
protected:
    // The panel must exist and be shown before the browser is created inside it at the given
    // rectangle.
    void setUpOnDesktop() override {
        p2ptoolkit::test::registerTestResources();
        ASSERT_TRUE(panel.Create(p2ptoolkit::test::kPanelDialog));
        panel.ShowWindow(SW_SHOW);
        browser = std::make_unique<CWebBrowser2>();
        ASSERT_TRUE(browser->Create("", 0, RECT{0, 20, 336, 484}, &panel, 1024));
        view = webViewOf(panel);
        ASSERT_NE(view, nullptr);
    }
    void tearDownOnDesktop() override {
        browser.reset();
        // Gives pending main-loop work a turn before the next test.
        runUntil([] { return false; }, 0);
    }

    BrowserDlg panel;
    std::unique_ptr<CWebBrowser2> browser;
    WebKitWebView* view = nullptr;
};

// A browser whose navigations wait a second for their response.
class ResponseWaitTest : public BrowserGtkTest {
protected:
    // A wait of 1000 in the units setBrowserResponseWait takes; the later 3 * kWait / 1000 turns
    // it into 3 for runUntil.
    static constexpr uint32_t kWait = 1000;
    void setUpOnDesktop() override {
        // Set before the base set-up, so the browser is created with the short wait. Teardown puts
        // back 60000 for the other tests on the shared desktop.
        p2ptoolkit::test::gtkDesktop()->setBrowserResponseWait(kWait);
        BrowserGtkTest::setUpOnDesktop();
    }
    void tearDownOnDesktop() override {
        BrowserGtkTest::tearDownOnDesktop();
        p2ptoolkit::test::gtkDesktop()->setBrowserResponseWait(60000);
    }
};

// The size of the top-level window that shows `view`.
std::pair<int, int> windowSize(GtkWindow* window) {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return {width, height};
}

// Web contexts of their own on the desktop, without a panel.
using BrowserStore = p2ptoolkit::test::GtkDesktopTest;

}  // namespace

// Every field is escaped before it enters the page: the address's &, ", <, > and ' become
// entities, both in the shown address and in the retry link.
TEST(BrowserErrorPage, SaysWhatFailedWhereWithALinkToTryAgain) {
    BrowserErrorTexts texts;
    texts.language = "fr";
    texts.title = "Titre";
    texts.certificate = "Certificat de {host} refus\xC3\xA9 :";
    LoadFailureDetails failure;
    failure.kind = LoadFailure::HostNotFound;
    failure.url = "http://gw.example/a?b=1&c=\"<x>'";
    std::string page = browserErrorPage(texts, failure);
    EXPECT_NE(page.find("<html lang=\"fr\">"), std::string::npos);
    EXPECT_NE(page.find("<h1 id=\"title\">Titre</h1><p id=\"reason\">" + texts.hostNotFound + "</p>"),
              std::string::npos);
    const std::string escaped = "http://gw.example/a?b=1&amp;c=&quot;&lt;x&gt;&#39;";
    EXPECT_NE(page.find("<span id=\"url\">" + escaped + "</span>"), std::string::npos) << page;
    EXPECT_NE(page.find("<a id=\"retry\" href=\"" + escaped + "\">Try again</a>"), std::string::npos) << page;
    // A failure other than a certificate carries no problems list.
    EXPECT_EQ(page.find("id=\"problems\""), std::string::npos);

    // A certificate: its host and each of its problems; never a way past it.
    failure.kind = LoadFailure::Certificate;
    failure.url = "https://gw.example/";
    failure.host = "gw.example";
    failure.certificateProblems = kCertificateUnknownAuthority | kCertificateExpired;
    page = browserErrorPage(texts, failure);
    EXPECT_NE(page.find("Certificat de <b id=\"host\">gw.example</b> refus\xC3\xA9 :"), std::string::npos) << page;
    EXPECT_NE(page.find("<ul id=\"problems\"><li>" + texts.certificateUnknownAuthority + "</li><li>" +
                        texts.certificateExpired + "</li></ul>"),
              std::string::npos)
        << page;
    failure.certificateProblems = 0;
    page = browserErrorPage(texts, failure);
    EXPECT_NE(page.find("<ul id=\"problems\"><li>" + texts.certificateOther + "</li></ul>"), std::string::npos);

    // Only a web address gets a link.
    failure.kind = LoadFailure::Other;
    failure.url = "javascript:alert(1)";
    page = browserErrorPage(texts, failure);
    EXPECT_EQ(page.find("<a "), std::string::npos) << page;
}

TEST(BrowserErrorPage, LoadErrorsGiveTheirKindOfFailure) {
    // Only a certificate failure fills host, taken from the address without its port.
    struct Case {
        GQuark domain;
        int code;
        LoadFailure kind;
    } cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::CannotConnect},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::CannotConnect},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, LoadFailure::HostNotFound},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::HostNotFound},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, LoadFailure::Other},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::TimedOut},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, LoadFailure::BlockedPort},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::Certificate},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, LoadFailure::Other},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadFailure::Other},
    };
    for (const Case& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "test");
        const LoadFailureDetails details = loadFailureDetails("https://gw.example:8443/x", error);
        EXPECT_EQ(details.kind, c.kind) << g_quark_to_string(c.domain) << " " << c.code;
        EXPECT_EQ(details.url, "https://gw.example:8443/x");
        EXPECT_EQ(details.host, c.kind == LoadFailure::Certificate ? "gw.example" : "");
        g_error_free(error);
    }
}

TEST(BrowserErrorPage, OnlyWebAddressesAtPortsThatWebKitBlocksAreBlocked) {
    // Blocked needs both an http or https address and a port on WebKit's list. An implicit port,
    // 443, 8080 or 65535 is allowed; other schemes and non-addresses are never blocked. A
    // bracketed IPv6 host is parsed too.
    const struct {
        const char* url;
        bool blocked;
    } cases[] = {
        {"http://127.0.0.1:1/", true},          {"https://gw.example:25/mediation/postauth", true},
        {"http://gw.example:6000", true},       {"http://gw.example:10080/x", true},
        {"http://gw.example/", false},          {"https://gw.example:443/", false},
        {"http://gw.example:8080/", false},     {"http://gw.example:65535/", false},
        {"ftp://gw.example:25/", false},        {"not an address", false},
        {"http://[::1]:6000/mediation/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBlockedPort(c.url), c.blocked) << c.url;
    }
}

TEST_F(BrowserGtkTest, FailedLoadsShowOurErrorPageAndReportTheirError) {
    UntrustedTlsServer tls;
    const BrowserErrorTexts texts;
    // A port nothing listens on, so the connection is refused.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(p2ptoolkit::test::closedPort()) + "/mediation/server";
    // Each row pairs an address with the code OnNavigateError must report and the reason the page
    // must show. The .invalid name can never resolve, and port 1 is one WebKit refuses.
    struct Case {
        std::string url;
        int32_t code;
        std::string reason;
    } cases[] = {
        {refused, INET_E_CANNOT_CONNECT, texts.cannotConnect},
        {"http://no-such-portal.invalid/mediation/server", INET_E_RESOURCE_NOT_FOUND, texts.hostNotFound},
        // A port that WebKit never connects to.
        {"http://127.0.0.1:1/", INET_E_SECURITY_PROBLEM, texts.blockedPort},
        {tls.url("/mediation/server"), INET_E_INVALID_CERTIFICATE, "The certificate of 127.0.0.1 is not trusted:"},
    };
    for (const Case& c : cases) {
        // Now and then WebKit ends a load that a rejected certificate stops as
        // a cancelled one, and our page can then say only that the page could
        // not be loaded: the certificate's own page must come within a few tries.
        const int tries = c.code == INET_E_INVALID_CERTIFICATE ? 3 : 1;
        // A certificate case is retried up to 3 times, and only while the load ends as the generic
        // cancelled failure; any other result is judged on the first try.
        for (int attempt = 1;; ++attempt) {
            panel.errors.clear();
            panel.documents.clear();
            // about:blank first, and waiting for its document, so the lists cleared after it hold
            // only events of the failing load.
            browser->Navigate2("about:blank");
            ASSERT_TRUE(runUntil([&] { return !panel.documents.empty(); }, 60));
            panel.navigated.clear();
            panel.documents.clear();
            browser->Navigate2(c.url);
            const std::string reason = errorPageReason(view);
            // A cancelled load shows the generic reason and reports one error with
            // INET_E_DOWNLOAD_FAILURE.
            const bool cancelled = reason == texts.otherFailure && panel.errors.size() == 1 &&
                                   panel.errors[0] == std::make_pair(c.url, INET_E_DOWNLOAD_FAILURE);
            if (!cancelled || attempt == tries) {
                EXPECT_EQ(reason, c.reason) << c.url;
                break;
            }
        }
        // The page shows the failed address and links back to it unchanged.
        EXPECT_EQ(evaluate(view, "document.getElementById('url').textContent"), c.url);
        EXPECT_EQ(evaluate(view, "document.getElementById('retry').getAttribute('href')"), c.url);
        ASSERT_EQ(panel.errors.size(), 1u) << c.url;
        EXPECT_EQ(panel.errors[0], std::make_pair(c.url, c.code));
        // Our page is no page of the site.
        EXPECT_TRUE(panel.navigated.empty()) << c.url;
        EXPECT_TRUE(panel.documents.empty()) << c.url;
        if (c.code == INET_E_INVALID_CERTIFICATE) {
            EXPECT_EQ(evaluate(view, "document.getElementById('problems').textContent"),
                      texts.certificateUnknownAuthority + texts.certificateBadIdentity);
            // Nothing on the page lets the user past the certificate.
            EXPECT_EQ(evaluate(view, "String(document.querySelectorAll('a,button,form,input').length)"), "1");
        }
    }
}

TEST_F(BrowserGtkTest, RetryLinkSendsTheFailedRequestAgain) {
    struct Case {
        bool post;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        // Refuses connections until start(), then answers with a small page.
        TestHttpServer server(
            [](const HttpRequest&) {
                HttpResponse r;
                r.body = "<html><body><p id='back'>back</p></body></html>";
                return r;
            },
            TestHttpServer::Start::Later);
        const std::string url = server.url("/mediation/postauth");
        panel.navigated.clear();
        panel.errors.clear();
        if (c.post) {
            // In the POST case, the retry must resend the same method and body.
            browser->Navigate2(url, "login=al%C3%AFce&password=x");
        } else {
            browser->Navigate2(url);
        }
        ASSERT_EQ(errorPageReason(view), BrowserErrorTexts().cannotConnect) << c.post;
        ASSERT_TRUE(server.start());
        evaluate(view, "document.getElementById('retry').click(); ''");
        // Success is the first navigate-complete, which only a real response gives.
        ASSERT_TRUE(runUntil([&] { return !panel.navigated.empty(); }, 60)) << c.post;
        EXPECT_EQ(panel.navigated, std::vector<std::string>{url});
        const auto requests = server.requests();
        // One request in all: the failed attempt never reached the server, so this one is the
        // retry.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, c.post ? "POST" : "GET");
        EXPECT_EQ(requests[0].target, "/mediation/postauth");
        EXPECT_EQ(requests[0].body, c.post ? "login=al%C3%AFce&password=x" : "");
        // The retry adds no second error.
        EXPECT_EQ(panel.errors.size(), 1u);
    }
}

TEST_F(BrowserGtkTest, PagesOpenWindowsOfTheirOwnThatShareTheSession) {
    p2ptoolkit::test::TestHttpServer server([](const p2ptoolkit::test::HttpRequest& request) {
        p2ptoolkit::test::HttpResponse r;
        if (request.target == "/start") {
            // A session cookie without Max-Age; the popup's request must carry it.
            r.extraHeaders = {"Set-Cookie: SID=s3ss10n; Path=/"};
            r.body = "<html><body><a id='blank' target='_blank' href='/popup'>open</a></body></html>";
        } else if (request.target == "/popup") {
            r.body = "<html><head><title>Pop-up page</title></head><body>resource</body></html>";
        } else {
            r.status = 404;
        }
        return r;
    });
    const std::string start = server.url("/start");
    browser->Navigate2(start);
    ASSERT_TRUE(runUntil([&] { return !panel.documents.empty(); }, 60));

    enum class Opener { Link, Script };
    // Two ways to open the popup and four to close it: the page's own script, the window manager,
    // ClosePopups, and destroying the browser.
    enum class Closer { Page, User, Logoff, Browser };
    struct Case {
        Opener opener;
        Closer closer;
    } cases[] = {
        {Opener::Link, Closer::Page},
        {Opener::Script, Closer::User},
        {Opener::Link, Closer::Logoff},
        {Opener::Script, Closer::Browser},
    };
    int opened = 0;
    for (const Case& c : cases) {
        evaluate(view, c.opener == Opener::Link ? "document.getElementById('blank').click(); ''"
                                                : "window.open('/popup', 'resource'); ''");
        // opened counts popup requests so far, so the wait requires this case's own request and a
        // single window.
        ++opened;
        ASSERT_TRUE(
            runUntil([&] { return server.count("/popup") == opened && windowsTitled("Pop-up page").size() == 1; }, 60))
            << static_cast<int>(c.opener);
        GtkWindow* window = windowsTitled("Pop-up page")[0];
        // The panel's session cookie went with the window's request.
        EXPECT_EQ(server.requests().back().header("cookie"), "SID=s3ss10n");
        // The popup loads in its own window; the panel keeps its single navigation to the start
        // page.
        EXPECT_EQ(panel.navigated, std::vector<std::string>{start});  // the panel's page stays

        switch (c.closer) {
            case Closer::Page:
                // The popup window's child is its web view, whose page closes its own window.
                evaluate(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))), "window.close(); ''");
                break;
            case Closer::User:
                gtk_window_close(window);
                break;
            case Closer::Logoff:
                browser->ClosePopups();
                break;
            case Closer::Browser:
                // Destroying the browser must take its popups with it. This is the last case,
                // since the browser is gone afterwards.
                browser->DestroyWindow();
                break;
        }
        EXPECT_TRUE(runUntil([&] { return windowsTitled("Pop-up page").empty(); }, 30)) << static_cast<int>(c.closer);
    }
}

TEST_F(BrowserStore, PersistentCookiesOutliveTheirContextInTheStoreOnly) {
    p2ptoolkit::test::TestHttpServer server([](const p2ptoolkit::test::HttpRequest& request) {
        p2ptoolkit::test::HttpResponse r;
        if (request.target == "/set") {
            // One persistent cookie (Max-Age 86400) and one session cookie; only the first may
            // reach a later context.
            r.extraHeaders = {"Set-Cookie: device=trusted; Max-Age=86400; Path=/", "Set-Cookie: SID=s3ss10n; Path=/"};
        }
        r.body = "<html><body>ok</body></html>";
        return r;
    });
    const auto load = [&](WebKitWebContext* context, const std::string& path) {
        WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        // A new view is floating; ref_sink takes a reference, so gtk_widget_destroy and the unref
        // below free it.
        g_object_ref_sink(view);
        bool finished = false;
        // A captureless lambda as a plain callback that flags the finished load through data.
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) {
                                 *static_cast<bool*>(data) = true;
                             }
                         }),
                         &finished);
        webkit_web_view_load_uri(view, server.url(path).c_str());
        EXPECT_TRUE(runUntil([&] { return finished; }, 60)) << path;
        // Disconnected before finished goes out of scope.
        g_signal_handlers_disconnect_by_data(view, &finished);
        gtk_widget_destroy(GTK_WIDGET(view));
        g_object_unref(view);
    };
    p2ptoolkit::test::TempHome home;
    // With a store folder, the device cookie outlives the first context. An empty store is
    // ephemeral, so the second request carries no cookie.
    const struct {
        std::string store;
        std::string cookie;  // what the second context sends
    } cases[] = {
        {home.root() + "/store", "device=trusted"},
        // An ephemeral context keeps nothing.
        {"", ""},
    };
    for (const auto& c : cases) {
        WebKitWebContext* first = makeWebContext(c.store);
        load(first, "/set");
        g_object_unref(first);
        WebKitWebContext* second = makeWebContext(c.store);
        load(second, "/check");
        g_object_unref(second);
        // &c - cases is the row index, so /check has been requested once after the first row and
        // twice after the second.
        ASSERT_EQ(server.count("/check"), 1 + static_cast<int>(&c - cases));
        EXPECT_EQ(server.requests().back().header("cookie"), c.cookie) << c.store;
        if (!c.store.empty()) {
            // The persistent store is a cookies.sqlite file in the store folder.
            EXPECT_TRUE(p2ptoolkit::test::TempHome::exists(c.store + "/cookies.sqlite"));
        }
    }
}

TEST_F(BrowserGtkTest, DesktopKeepsTheBrowsersDataInThePrivateUserFolder) {
    const char* data = g_getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    // The browser store lives under XDG_DATA_HOME, the tests' temporary home.
    const std::string folder = std::string(data) + "/korvelconnect/browser";
    EXPECT_EQ(browserStoreFolder(), folder);
    for (const std::string& level : {std::string(data) + "/korvelconnect", folder}) {
        // Both the application folder and the browser folder must be private to the user, mode
        // 0700.
        EXPECT_EQ(p2ptoolkit::test::TempHome::mode(level), 0700) << level;
    }
    p2ptoolkit::test::TestHttpServer server([](const p2ptoolkit::test::HttpRequest& request) {
        p2ptoolkit::test::HttpResponse r;
        // The cookie goes again at the end: the other tests share the store.
        r.extraHeaders = {request.target == "/set" ? "Set-Cookie: device=trusted; Max-Age=86400; Path=/"
                                                   : "Set-Cookie: device=; Max-Age=0; Path=/"};
        r.body = "<html><body>ok</body></html>";
        return r;
    });
    browser->Navigate2(server.url("/set"));
    ASSERT_TRUE(runUntil([&] { return panel.documents.size() == 1; }, 60));
    // The store file may appear after the load, hence its own wait.
    EXPECT_TRUE(runUntil([&] { return p2ptoolkit::test::TempHome::exists(folder + "/cookies.sqlite"); }, 30));
    browser->Navigate2(server.url("/forget"));
    // Two documents: the cookie-clearing load completed as well.
    ASSERT_TRUE(runUntil([&] { return panel.documents.size() == 2; }, 60));
}

TEST_F(BrowserGtkTest, EveryWayToABlockedPortEndsOnOurPageWithItsError) {
    // Nothing listens there: WebKit never connects, and drops a form's
    // submission or a link without a word.
    TestHttpServer portal([](const HttpRequest&) {
        HttpResponse r;
        r.body = "<html><body><a id='go' href='http://127.0.0.1:1/mediation/resources'>go</a></body></html>";
        return r;
    });
    // Ports 25, 6000 and 1 are on the blocked list. Each way must end on the error page with the
    // blocked reason and INET_E_SECURITY_PROBLEM.
    enum class Way { Post, Get, Link };
    struct Case {
        std::string url;
        Way way;
    } cases[] = {
        {"http://127.0.0.1:25/mediation/postauth", Way::Post},
        {"http://127.0.0.1:6000/mediation/postauth", Way::Post},
        {"http://127.0.0.1:6000/mediation/server", Way::Get},
        {"http://127.0.0.1:1/mediation/resources", Way::Link},
    };
    const BrowserErrorTexts texts;
    for (const Case& c : cases) {
        panel.errors.clear();
        panel.documents.clear();
        // A link case starts on the portal page holding the link; the others start from
        // about:blank.
        browser->Navigate2(c.way == Way::Link ? portal.url("/mediation/server") : "about:blank");
        ASSERT_TRUE(runUntil([&] { return !panel.documents.empty(); }, 60));
        panel.navigated.clear();
        panel.documents.clear();
        if (c.way == Way::Post) {
            browser->Navigate2(c.url, "login=alice&password=secret");
        } else if (c.way == Way::Get) {
            browser->Navigate2(c.url);
        } else {
            evaluate(view, "document.getElementById('go').click(); ''");
        }
        EXPECT_EQ(errorPageReason(view), texts.blockedPort) << c.url;
        EXPECT_EQ(evaluate(view, "document.getElementById('retry').getAttribute('href')"), c.url);
        ASSERT_EQ(panel.errors.size(), 1u) << c.url;
        EXPECT_EQ(panel.errors[0], std::make_pair(c.url, INET_E_SECURITY_PROBLEM));

        // Trying again fails again, the same way.
        evaluate(view, "document.getElementById('reason').id = 'old'; document.getElementById('retry').click(); ''");
        EXPECT_EQ(errorPageReason(view), texts.blockedPort) << c.url;
        // The retry adds exactly one more error, with the same address and code.
        ASSERT_EQ(panel.errors.size(), 2u) << c.url;
        EXPECT_EQ(panel.errors[1], std::make_pair(c.url, INET_E_SECURITY_PROBLEM));
        EXPECT_TRUE(panel.navigated.empty()) << c.url;
        EXPECT_TRUE(panel.documents.empty()) << c.url;
    }
}

TEST_F(ResponseWaitTest, ServerThatNeverAnswersEndsAsATimedOutLoad) {
    // One reads the request and never answers; the other never even reads.
    TestHttpServer silent([](const HttpRequest&) {
        HttpResponse r;
        r.hang = true;
        return r;
    });
    TestHttpServer deaf(TestHttpServer::ConnectionHandler([](int fd) {
        // Never reads: polls in steps of 50 ms until the peer hangs up or an error shows, so the
        // request stays unread.
        pollfd p{fd, POLLRDHUP, 0};
        while (poll(&p, 1, 50) == 0) {
        }
    }));
    struct Case {
        std::string url;
        bool post;
    } cases[] = {
        {silent.url("/mediation/postauth"), true},
        {deaf.url("/mediation/server"), false},
    };
    const BrowserErrorTexts texts;
    for (const Case& c : cases) {
        panel.documents.clear();
        browser->Navigate2("about:blank");
        ASSERT_TRUE(runUntil([&] { return !panel.documents.empty(); }, 60));
        panel.errors.clear();
        panel.navigated.clear();
        if (c.post) {
            browser->Navigate2(c.url, "login=alice&password=secret");
        } else {
            browser->Navigate2(c.url);
        }
        // With the one-second response wait, both cases end as timeouts with
        // INET_E_CONNECTION_TIMEOUT.
        EXPECT_EQ(errorPageReason(view), texts.timedOut) << c.url;
        EXPECT_EQ(evaluate(view, "document.getElementById('retry').getAttribute('href')"), c.url);
        ASSERT_EQ(panel.errors.size(), 1u) << c.url;
        EXPECT_EQ(panel.errors[0], std::make_pair(c.url, INET_E_CONNECTION_TIMEOUT));
        EXPECT_TRUE(panel.navigated.empty()) << c.url;
    }
    // The login's POST reached the silent server.
    ASSERT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(silent.requests()[0].body, "login=alice&password=secret");
}

TEST_F(ResponseWaitTest, PageThatKeepsArrivingIsNotCut) {
    // The head and the first part at once, the rest when the test says.
    std::atomic<bool> rest{false};
    const std::string first = "<html><body><p>" + std::string(4096, 'a') + "</p>";
    const std::string last = "<p id='end'>end</p></body></html>";
    TestHttpServer slow(TestHttpServer::ConnectionHandler([&](int fd) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
        // The announced length covers both parts, so the page is complete only once the second
        // part is sent.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(first.size() + last.size()) + "\r\nConnection: close\r\n\r\n";
        const std::string start = head + first;
        send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        // Holds the rest back. A readable POLLRDHUP means the browser closed, and the handler
        // returns without sending.
        while (!rest) {
            pollfd p{fd, POLLRDHUP, 0};
            if (poll(&p, 1, 20) > 0) {
                return;  // the browser gave up
            }
        }
        send(fd, last.data(), last.size(), MSG_NOSIGNAL);
    }));
    const std::string url = slow.url("/mediation/resources");
    browser->Navigate2(url);
    // Waits until the head has arrived (navigate-complete) or an error came.
    ASSERT_TRUE(runUntil([&] { return !panel.navigated.empty() || !panel.errors.empty(); }, 60));
    // Well past the wait since the navigation began.
    runUntil([] { return false; }, static_cast<int>(3 * kWait / 1000));
    rest = true;
    ASSERT_TRUE(runUntil([&] { return !panel.documents.empty() || !panel.errors.empty(); }, 60));
    // A response that has begun must not be cut by the response wait, even though it ends well
    // after it.
    EXPECT_TRUE(panel.errors.empty());
    EXPECT_EQ(panel.navigated, std::vector<std::string>{url});
    EXPECT_EQ(panel.documents, std::vector<std::string>{url});
    EXPECT_EQ(evaluate(view, "document.getElementById('end') ? 'end' : ''"), "end");
}

TEST_F(BrowserGtkTest, WindowsThatPagesOpenGetTheSizeAskedForOrAUsableOne) {
    TestHttpServer server([](const HttpRequest& request) {
        HttpResponse r;
        if (request.target == "/start") {
            r.body = "<html><body><a id='blank' target='_blank' href='/popup'>open</a></body></html>";
        } else {
            r.body = "<html><head><title>Sized pop-up</title></head><body>resource</body></html>";
        }
        return r;
    });
    browser->Navigate2(server.url("/start"));
    ASSERT_TRUE(runUntil([&] { return !panel.documents.empty(); }, 60));
    GdkRectangle area{0, 0, 0, 0};
    gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
    // The work area must exceed 900 by 700, so the expected sizes are not cut down by the screen.
    ASSERT_GT(area.width, 900);
    ASSERT_GT(area.height, 700);
    // A width without a height keeps the default height, and a size beyond the work area is
    // clamped to it in both directions.
    struct Case {
        std::string script;
        std::pair<int, int> size;
    } cases[] = {
        // WebKit gives a link's window its minimum size, and window.open's
        // without a size the opener's.
        {"document.getElementById('blank').click()", {900, 700}},
        {"window.open('/popup', 'unsized')", {900, 700}},
        {"window.open('/popup', 'sized', 'width=640,height=480')", {640, 480}},
        {"window.open('/popup', 'narrow', 'width=500')", {500, 700}},
        {"window.open('/popup', 'huge', 'width=9000,height=7000')", {area.width, area.height}},
    };
    for (const Case& c : cases) {
        evaluate(view, c.script + "; ''");
        ASSERT_TRUE(runUntil([&] { return windowsTitled("Sized pop-up").size() == 1; }, 60)) << c.script;
        EXPECT_EQ(windowSize(windowsTitled("Sized pop-up")[0]), c.size) << c.script;
        // Closed before the next case, so exactly one window with the title exists at each check.
        browser->ClosePopups();
        ASSERT_TRUE(runUntil([&] { return windowsTitled("Sized pop-up").empty(); }, 30));
    }
}
