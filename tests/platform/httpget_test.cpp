// The bounded GET over libcurl against a local server, and the proxy it
// takes: the desktop's choice, else the environment's.
#include "platform/httpget.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "platform/gtk/desktopproxy.h"
#include "tests/support/savedvariables.h"
#include "tests/support/testhttpserver.h"

using namespace p2ptoolkit::platform;

// The server answers every request with a 100000-byte body, but the test checks only the status
// and what the server recorded, not what the body came to.
TEST(HttpGet, SendsAgentAndCookiesAndReadsNothingBack) {
    p2ptoolkit::test::TestHttpServer server([](const p2ptoolkit::test::HttpRequest&) {
        p2ptoolkit::test::HttpResponse r;
        r.body = std::string(100000, 'x');
        return r;
    });
    HttpGetOptions options;
    options.userAgent = "Korvel mediation";
    options.cookieHeader = "SID=abc; lang=fr";
    const HttpGetResult result = httpGet(server.url("/mediation/disconnect"), options);
    EXPECT_TRUE(result.transferred) << result.error;
    EXPECT_EQ(result.status, 200);
    const auto requests = server.requests();
    // Exactly one recorded request means the agent and cookie were sent on a single GET.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/mediation/disconnect");
    EXPECT_EQ(requests[0].header("user-agent"), "Korvel mediation");
    EXPECT_EQ(requests[0].header("cookie"), "SID=abc; lang=fr");
}

// Each case must fail by returning transferred false with a non-empty error; an exception escaping
// httpGet would end the test instead.
TEST(HttpGet, FailuresAreReportedNotThrown) {
    p2ptoolkit::test::TestHttpServer hanging([](const p2ptoolkit::test::HttpRequest&) {
        p2ptoolkit::test::HttpResponse r;
        r.hang = true;
        return r;
    });
    struct Case {
        std::string url;
        long totalMs;
    } cases[] = {
        {hanging.url("/slow"), 300},  // never answers: the total limit ends it
        {"http://127.0.0.1:" + std::to_string(p2ptoolkit::test::closedPort()) + "/", 10000},
        {"ftp://127.0.0.1/x", 10000},  // not a web address
        {"", 10000},
    };
    // Only the hanging server gets a 300 ms total limit, so it fails quickly; the other three fail
    // on their own well before 10000 ms.
    for (const Case& c : cases) {
        HttpGetOptions options;
        options.totalTimeoutMs = c.totalMs;
        const HttpGetResult result = httpGet(c.url, options);
        EXPECT_FALSE(result.transferred) << c.url;
        EXPECT_FALSE(result.error.empty()) << c.url;
    }
}

// Three tasks on the shared BackgroundTasks instance block on one gate, so the running count and
// waitIdle can be checked before any of them finishes.
TEST(BackgroundTasks, WaitIdleWaitsForRunningTasks) {
    std::atomic<int> done{0};
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    for (int i = 0; i < 3; ++i) {
        // done is captured by reference and the gate by value; the reference stays valid because
        // waitIdle must report idle before the test returns.
        BackgroundTasks::instance().start([&done, gate] {
            gate.wait();
            ++done;
        });
    }
    // The tasks are held at the gate: nothing is idle yet.
    EXPECT_EQ(BackgroundTasks::instance().running(), 3);
    // A zero wait returns at once, and it is false because all three tasks are still held.
    EXPECT_FALSE(BackgroundTasks::instance().waitIdle(0));
    // The gate is opened from another thread because this thread is about to block inside
    // waitIdle.
    std::thread opener([&open] { open.set_value(); });
    EXPECT_TRUE(BackgroundTasks::instance().waitIdle(30000));
    opener.join();
    // After waitIdle returns true, every task has run its increment, so the count is exactly 3.
    EXPECT_EQ(done.load(), 3);
    EXPECT_EQ(BackgroundTasks::instance().running(), 0);
}

TEST(DesktopProxy, GioChoicesBecomeLibcurlProxies) {
    const struct {
        std::vector<std::string> gio;
        std::string curl;
    } cases[] = {
        {{"direct://"}, ""},
        {{}, ""},
        {{"http://proxy.lan:3128"}, "http://proxy.lan:3128"},
        {{"HTTP://user:pw@proxy.lan:3128"}, "http://user:pw@proxy.lan:3128"},
        {{"https://proxy.lan:443"}, "https://proxy.lan:443"},
        // GIO's SOCKS proxies resolve names themselves.
        {{"socks://proxy.lan:1080"}, "socks5h://proxy.lan:1080"},
        {{"socks5://proxy.lan:1080"}, "socks5h://proxy.lan:1080"},
        {{"socks4a://proxy.lan:1080"}, "socks4a://proxy.lan:1080"},
        {{"socks4://proxy.lan:1080"}, "socks4://proxy.lan:1080"},
        // The first usable choice wins; one libcurl cannot use is passed over.
        {{"ftp://proxy.lan:21", "http://proxy.lan:3128", "direct://"}, "http://proxy.lan:3128"},
        {{"direct://", "http://proxy.lan:3128"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curlProxyFromGio(c.gio), c.curl) << ::testing::PrintToString(c.gio);
    }
}

namespace {

// Sets (or unsets, for null) the proxy variables libcurl reads, and puts
// them back when it goes.
class ProxyEnvironment {
public:
    // m_saved is a member, so it is initialised before this body runs and records all eight
    // variables before they are unset.
    explicit ProxyEnvironment(const char* httpProxy) {
        for (const char* name : kNames) {
            ::unsetenv(name);
        }
        if (httpProxy != nullptr) {
            ::setenv("http_proxy", httpProxy, 1);
        }
    }

private:
    // Both spellings of each name are cleared, and no_proxy too, so no leftover setting from the
    // test's own environment can steer or bypass the proxy.
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                             "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    p2ptoolkit::test::SavedVariables m_saved{kNames};
};

}  // namespace

TEST(DesktopProxy, TheGetTakesTheDesktopsProxyThenTheEnvironments) {
    // Two proxies on loopback that record what they are asked and answer.
    const auto answer = [](const p2ptoolkit::test::HttpRequest&) {
        p2ptoolkit::test::HttpResponse r;
        r.body = "bye";
        return r;
    };
    p2ptoolkit::test::TestHttpServer desktopProxy(answer);
    p2ptoolkit::test::TestHttpServer environmentProxy(answer);
    // Not resolvable: only a proxy can reach it.
    const std::string url = "http://portal.invalid/mediation/disconnect";

    // The first two cases show the desktop's proxy winning whether or not http_proxy is set. The
    // third shows the environment used when GIO reports a direct connection.
    const struct {
        const char* desktop;  // what GIO says; null: a direct connection
        bool environment;     // http_proxy is set
        p2ptoolkit::test::TestHttpServer* expected;
    } cases[] = {
        {"desktop", false, &desktopProxy},
        {"desktop", true, &desktopProxy},
        {nullptr, true, &environmentProxy},
    };
    for (const auto& c : cases) {
        const std::string desktopUri = "http://127.0.0.1:" + std::to_string(desktopProxy.port());
        const std::string environmentUri = "http://127.0.0.1:" + std::to_string(environmentProxy.port());
        GProxyResolver* resolver =
            g_simple_proxy_resolver_new(c.desktop != nullptr ? desktopUri.c_str() : nullptr, nullptr);
        // The variables stay set until the end of this iteration, which covers the httpGet call,
        // and are put back before the next case.
        ProxyEnvironment environment(c.environment ? environmentUri.c_str() : nullptr);
        HttpGetOptions options;
        options.userAgent = "Korvel mediation";
        options.cookieHeader = "SID=abc";
        options.proxy = desktopProxyFor(url, resolver);
        g_object_unref(resolver);
        // Both servers outlive the loop and keep every request, so each case counts from these
        // marks: the expected proxy gains one request and the other gains none.
        const size_t desktopBefore = desktopProxy.requests().size();
        const size_t environmentBefore = environmentProxy.requests().size();

        const HttpGetResult result = httpGet(url, options);
        EXPECT_TRUE(result.transferred) << result.error;
        const auto requests = c.expected->requests();
        ASSERT_EQ(requests.size(), (c.expected == &desktopProxy ? desktopBefore : environmentBefore) + 1);
        // The address cannot be resolved, so a request that reaches a proxy carrying the full URL
        // as its target shows libcurl went through that proxy.
        EXPECT_EQ(requests.back().target, url);  // a proxy's request: the whole address
        EXPECT_EQ(requests.back().header("host"), "portal.invalid");
        EXPECT_EQ(requests.back().header("cookie"), "SID=abc");
        EXPECT_EQ(requests.back().header("user-agent"), "Korvel mediation");
        const p2ptoolkit::test::TestHttpServer& other = c.expected == &desktopProxy ? environmentProxy : desktopProxy;
        EXPECT_EQ(other.requests().size(), c.expected == &desktopProxy ? environmentBefore : desktopBefore);
    }
}
