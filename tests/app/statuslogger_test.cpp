#include "app/statuslogger.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "app/configuration.h"

namespace korvelconnect {
namespace {

// A UDP listener on 127.0.0.1 and a port the system picks.
class UdpListener {
public:
    UdpListener() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~UdpListener() { ::close(fd); }
    // The next datagram, or nothing within the time-out.
    bool receive(std::string& out, int timeoutMs = 5000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return false;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0) return false;
        out.assign(buf, static_cast<size_t>(n));
        return true;
    }
    int fd;
    int port;
};

TEST(StatusLogger, EachLineIsOneDatagramWithoutTerminator) {
    UdpListener listener;
    ASSERT_TRUE(StatusLogger::send("[STATUS] INIT", true, "127.0.0.1", listener.port));
    ASSERT_TRUE(StatusLogger::send("[SSLSTATUS] STANDBY", true, "127.0.0.1", listener.port));
    std::string got;
    ASSERT_TRUE(listener.receive(got));
    EXPECT_EQ(got, "[STATUS] INIT");
    ASSERT_TRUE(listener.receive(got));
    EXPECT_EQ(got, "[SSLSTATUS] STANDBY");
}

TEST(StatusLogger, SendingOffSendsNothingAndSucceeds) {
    UdpListener listener;
    EXPECT_TRUE(StatusLogger::send("[STATUS] INIT", false, "127.0.0.1", listener.port));
    std::string got;
    EXPECT_FALSE(listener.receive(got, 200));
}

TEST(StatusLogger, InvalidAddressesSendNothing) {
    UdpListener listener;
    // A port beyond 16 bits must not wrap onto another port.
    struct Case {
        const char* ip;
        int32_t port;
    } cases[] = {{"127.0.0.1", listener.port + 65536}, {"127.0.0.1", 0},    {"127.0.0.1", -1},
                 {"localhost", listener.port},         {"", listener.port}, {"127.0.0.1x", listener.port}};
    for (const Case& c : cases) EXPECT_FALSE(StatusLogger::send("x", true, c.ip, c.port)) << c.ip << ":" << c.port;
    std::string got;
    EXPECT_FALSE(listener.receive(got, 200));
}

TEST(StatusLogger, ReadsTheConfiguration) {
    UdpListener listener;
    Configuration::destroy();
    StatusLogger logger;
    EXPECT_TRUE(logger.log("off by default"));
    Configuration::instance().setLoggerPort(listener.port);
    Configuration::instance().setSendToLogger(true);
    EXPECT_TRUE(logger.log("[DEBUG] KorvelConnectDlg::disconnection()"));
    std::string got;
    ASSERT_TRUE(listener.receive(got));
    EXPECT_EQ(got, "[DEBUG] KorvelConnectDlg::disconnection()");
    Configuration::destroy();
}

TEST(StatusLogger, NothingListeningStillSucceeds) {
    int port;
    {
        UdpListener gone;
        port = gone.port;
    }
    EXPECT_TRUE(StatusLogger::send("x", true, "127.0.0.1", port));
}

}  // namespace
}  // namespace korvelconnect
