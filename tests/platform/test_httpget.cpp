// The bounded GET over libcurl against a local server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/httpget.h"
#include "tests/support/testhttpserver.h"

using namespace p2ptoolkit::platform;

TEST(HttpGet, SendsAgentAndCookiesAndReadsNothingBack) {
    p2ptest::TestHttpServer server([](const p2ptest::HttpRequest&) {
        p2ptest::HttpResponse r;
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
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/mediation/disconnect");
    EXPECT_EQ(requests[0].header("user-agent"), "Korvel mediation");
    EXPECT_EQ(requests[0].header("cookie"), "SID=abc; lang=fr");
}

TEST(HttpGet, FailuresAreReportedNotThrown) {
    p2ptest::TestHttpServer hanging([](const p2ptest::HttpRequest&) {
        p2ptest::HttpResponse r;
        r.hang = true;
        return r;
    });
    struct Case {
        std::string url;
        long totalMs;
    } cases[] = {
        {hanging.url("/slow"), 300},  // never answers: the total limit ends it
        {"http://127.0.0.1:" + std::to_string(p2ptest::closedPort()) + "/", 10000},
        {"ftp://127.0.0.1/x", 10000},  // not a web address
        {"", 10000},
    };
    for (const Case& c : cases) {
        HttpGetOptions options;
        options.totalTimeoutMs = c.totalMs;
        const HttpGetResult result = httpGet(c.url, options);
        EXPECT_FALSE(result.transferred) << c.url;
        EXPECT_FALSE(result.error.empty()) << c.url;
    }
}

TEST(BackgroundTasks, WaitIdleWaitsForRunningTasks) {
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) {
        BackgroundTasks::instance().start([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        });
    }
    EXPECT_TRUE(BackgroundTasks::instance().waitIdle(30000));
    EXPECT_EQ(done.load(), 3);
    EXPECT_EQ(BackgroundTasks::instance().running(), 0);
}
