#include "app/sessionstates.h"

#include <gtest/gtest.h>

#include "app/statenotify.h"

namespace korvelconnect {
namespace {

TEST(SessionStates, Names) {
    const char* mediation[] = {"INIT",         "AUTHENTICATING",        "AUTHENTICATED",       "HOSTCHECKING",
                               "FULLY_LOGGED", "AUTHENTICATION_FAILED", "HOSTCHECKING_FAILED", "LOCKED_ACCOUNT",
                               "SHUTDOWN",     "NO_RESOURCES"};
    for (int32_t s = 0; s < 10; ++s) EXPECT_STREQ(mediationStateName(s), mediation[s]);
    EXPECT_STREQ(mediationStateName(10), "UNKNOWN STATE");
    EXPECT_STREQ(mediationStateName(-1), "UNKNOWN STATE");
    EXPECT_STREQ(sslStateName(0), "STANDBY");
    EXPECT_STREQ(sslStateName(1), "CONNECTED");
    EXPECT_STREQ(sslStateName(2), "EXPIRED");
    EXPECT_STREQ(sslStateName(3), "UNKNOWN SSL STATE");
}

struct SslRecorder : ISessionSSLState {
    void setState(int32_t s) override { state = s; }
};

TEST(SessionStates, SslEvents) {
    struct Case {
        int32_t from;
        const char* event;
        int32_t to;
    } cases[] = {
        {SSL_STANDBY, "ServerFound", SSL_CONNECTED},
        {SSL_STANDBY, "BadResponse", SSL_EXPIRED},
        {SSL_STANDBY, "ServerLost", SSL_STANDBY},
        {SSL_STANDBY, "serverfound", SSL_STANDBY},
        {SSL_CONNECTED, "ServerLost", SSL_STANDBY},
        {SSL_CONNECTED, "BadHandshake", SSL_STANDBY},
        {SSL_CONNECTED, "PipeClose", SSL_STANDBY},
        {SSL_CONNECTED, "BadResponse", SSL_EXPIRED},
        {SSL_CONNECTED, "ServerFound", SSL_CONNECTED},
        {SSL_CONNECTED, "PipeClosed", SSL_CONNECTED},
        {SSL_EXPIRED, "ServerFound", SSL_EXPIRED},
        {SSL_EXPIRED, "ServerLost", SSL_EXPIRED},
        {7, "ServerFound", 7},
    };
    for (const Case& c : cases) {
        SslRecorder ssl;
        ssl.state = c.from;
        EXPECT_EQ(ssl.onEvent(c.event), c.from != c.to) << c.from << " " << c.event;
        EXPECT_EQ(ssl.state, c.to) << c.from << " " << c.event;
    }
    SslRecorder ssl;
    EXPECT_EQ(ssl.stateName(), "STANDBY");
}

}  // namespace
}  // namespace korvelconnect
