#include "app/statuslogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configuration.h"
#include "tests/support/app/program/udplistener.h"

namespace korvelconnect {
namespace {

using p2ptoolkit::test::UdpListener;
using Lines = std::vector<std::string>;

// What `listener` got once `marker`, sent last, is in: a line sent before it
// that is missing from here was never sent.
Lines linesUpTo(const UdpListener& listener, const std::string& marker) {
    EXPECT_TRUE(StatusLogger::send(marker, true, "127.0.0.1", listener.port()));
    EXPECT_TRUE(listener.waitFor(marker));
    return listener.lines();
}

TEST(StatusLogger, EachLineIsOneDatagramWithoutTerminator) {
    UdpListener listener;
    ASSERT_TRUE(StatusLogger::send("[STATUS] INIT", true, "127.0.0.1", listener.port()));
    ASSERT_TRUE(StatusLogger::send("[SSLSTATUS] STANDBY", true, "127.0.0.1", listener.port()));
    ASSERT_TRUE(listener.waitUntil([](const Lines& lines) { return lines.size() >= 2; }));
    EXPECT_EQ(listener.lines(), (Lines{"[STATUS] INIT", "[SSLSTATUS] STANDBY"}));
}

TEST(StatusLogger, SendingOffSendsNothingAndSucceeds) {
    UdpListener listener;
    EXPECT_TRUE(StatusLogger::send("[STATUS] INIT", false, "127.0.0.1", listener.port()));
    EXPECT_EQ(linesUpTo(listener, "end"), Lines{"end"});
}

TEST(StatusLogger, InvalidAddressesSendNothing) {
    UdpListener listener;
    const int32_t port = listener.port();
    // A port beyond 16 bits must not wrap onto another port.
    struct Case {
        const char* ip;
        int32_t port;
    } cases[] = {{"127.0.0.1", port + 65536}, {"127.0.0.1", 0}, {"127.0.0.1", -1},
                 {"localhost", port},         {"", port},       {"127.0.0.1x", port}};
    for (const Case& c : cases) EXPECT_FALSE(StatusLogger::send("x", true, c.ip, c.port)) << c.ip << ":" << c.port;
    EXPECT_EQ(linesUpTo(listener, "end"), Lines{"end"});
}

TEST(StatusLogger, ReadsTheConfiguration) {
    UdpListener listener;
    Configuration::destroy();
    StatusLogger logger;
    EXPECT_TRUE(logger.log("off by default"));
    Configuration::instance().setLoggerPort(listener.port());
    Configuration::instance().setSendToLogger(true);
    EXPECT_TRUE(logger.log("[DEBUG] KorvelConnectDlg::disconnection()"));
    ASSERT_TRUE(listener.waitFor("[DEBUG] KorvelConnectDlg::disconnection()"));
    EXPECT_EQ(linesUpTo(listener, "end"), (Lines{"[DEBUG] KorvelConnectDlg::disconnection()", "end"}));
    Configuration::destroy();
}

TEST(StatusLogger, NothingListeningStillSucceeds) {
    int32_t port;
    {
        UdpListener gone;
        port = gone.port();
    }
    EXPECT_TRUE(StatusLogger::send("x", true, "127.0.0.1", port));
}

}  // namespace
}  // namespace korvelconnect
