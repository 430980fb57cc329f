#include "app/portalpages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sessionstates.h"
#include "app/statenotify.h"

namespace korvelconnect {
namespace {

struct MediationRecorder : IMediationStateNotify {
    void setState(int32_t s) override {
        state = s;
        set.push_back(s);
    }
    std::vector<int32_t> set;
};

struct SslRecorder : ISessionSSLState {
    void setState(int32_t s) override {
        state = s;
        set.push_back(s);
    }
    std::vector<int32_t> set;
};

TEST(PortalPages, PathKeepsTheQueryAndDecodes) {
    struct Case {
        const char* url;
        const char* path;
    } cases[] = {
        {"https://gw.example/mediation/server", "/mediation/server"},
        {"https://gw.example:8443/mediation/disconnect/?error=errorNoResourceAvailable",
         "/mediation/disconnect/?error=errorNoResourceAvailable"},
        {"http://gw/mediation/%72esources?x=%41#top", "/mediation/resources?x=A#top"},
        {"https://gw", "/"},
    };
    for (const Case& c : cases) {
        auto path = pagePath(c.url);
        ASSERT_TRUE(path.has_value()) << c.url;
        EXPECT_EQ(*path, c.path) << c.url;
    }
    EXPECT_FALSE(pagePath("not a url").has_value());
    EXPECT_FALSE(pagePath("").has_value());
}

TEST(PortalPages, NavigationRules) {
    struct Case {
        std::vector<const char*> paths;
        std::vector<int32_t> states;
    } cases[] = {
        {{"/mediation/server"}, {MEDIATION_AUTHENTICATED}},
        {{"/mediation/serverlist"}, {MEDIATION_AUTHENTICATED}},
        {{"/portal/mediation/server"}, {}},
        {{"/mediation/authenticate"}, {MEDIATION_AUTHENTICATION_FAILED}},
        {{"/mediation/hostchecker"}, {MEDIATION_HOSTCHECKING}},
        {{"/mediation/hostchecker", "/mediation/disconnect/?error=errorNoResourceAvailable"},
         {MEDIATION_HOSTCHECKING, MEDIATION_HOSTCHECKING_FAILED}},
        {{"/mediation/hostchecker", "/mediation/resources", "/mediation/disconnect/?error=errorNoResourceAvailable"},
         {MEDIATION_HOSTCHECKING, MEDIATION_FULLY_LOGGED, MEDIATION_NO_RESOURCES}},
        {{"/mediation/hostchecker", "/mediation/authenticate", "/mediation/disconnect/?error=errorNoResourceAvailable"},
         {MEDIATION_HOSTCHECKING, MEDIATION_AUTHENTICATION_FAILED, MEDIATION_NO_RESOURCES}},
        {{"/mediation/disconnect?error=errorNoResourceAvailable"}, {}},
        {{"/mediation/disconnect?error=errorLockedAccount"},
         {MEDIATION_AUTHENTICATION_FAILED, MEDIATION_LOCKED_ACCOUNT}},
        {{"/mediation/disconnect/?error=errorLockedAccount"}, {MEDIATION_AUTHENTICATION_FAILED}},
        {{"/mediation/disconnect/?error=other"}, {MEDIATION_AUTHENTICATION_FAILED}},
        {{"/mediation/disconnect"}, {}},
        {{"/mediation/resources", "/mediation/resources"}, {MEDIATION_FULLY_LOGGED, MEDIATION_FULLY_LOGGED}},
        {{"/MEDIATION/server"}, {}},
    };
    for (const Case& c : cases) {
        PortalPageRules rules;
        MediationRecorder mediation;
        for (const char* p : c.paths) rules.onNavigateComplete(p, &mediation);
        EXPECT_EQ(mediation.set, c.states) << c.paths.back();
    }
    PortalPageRules rules;
    rules.onNavigateComplete("/mediation/hostchecker", nullptr);  // no notify: no crash, flag still kept
    EXPECT_TRUE(rules.hostChecked());
}

TEST(PortalPages, DocumentMarkers) {
    struct Case {
        const char* path;
        const char* body;
        std::vector<int32_t> mediation;
        std::vector<int32_t> ssl;
    } cases[] = {
        {"/mediation/postauth", "<div id=errorPostAuth>x</div>", {MEDIATION_AUTHENTICATION_FAILED}, {}},
        {"/mediation/postauth", "<div id='errorPostAuth'>x</div>", {MEDIATION_AUTHENTICATION_FAILED}, {}},
        {"/mediation/postauth", "<div id=\"errorPostAuth\">x</div>", {MEDIATION_AUTHENTICATION_FAILED}, {}},
        {"/mediation/postauth", "<div id=errorPostAuthLong>", {MEDIATION_AUTHENTICATION_FAILED}, {}},
        {"/mediation/postauth", "<div id=\"other\">errorPostAuth</div>", {}, {}},
        {"/mediation/postauth", "<div ID=errorPostAuth>", {}, {}},
        {"/mediation/eventpolling", "<p id=\"disconnectEventPollingMessage\"></p>", {}, {SSL_EXPIRED}},
        {"/mediation/eventpolling", "<p id=\"errorPostAuth\"></p>", {}, {}},
        {"/mediation/server", "<div id=errorPostAuth>", {}, {}},
    };
    for (const Case& c : cases) {
        PortalPageRules rules;
        MediationRecorder mediation;
        SslRecorder ssl;
        rules.onDocumentComplete(c.path, c.body, &mediation, &ssl);
        EXPECT_EQ(mediation.set, c.mediation) << c.path << " " << c.body;
        EXPECT_EQ(ssl.set, c.ssl) << c.path << " " << c.body;
    }
}

TEST(PortalPages, NavigationErrorNames) {
    struct Case {
        uint32_t code;
        const char* name;
    } cases[] = {
        {400, "HTTP_STATUS_BAD_REQUEST"},
        {404, "HTTP_STATUS_NOT_FOUND"},
        {415, "HTTP_STATUS_UNSUPPORTED_MEDIA"},
        {416, nullptr},
        {448, nullptr},
        {449, "HTTP_STATUS_RETRY_WITH"},
        {450, nullptr},
        {499, nullptr},
        {500, "HTTP_STATUS_SERVER_ERROR"},
        {505, "HTTP_STATUS_VERSION_NOT_SUP"},
        {506, nullptr},
        {200, nullptr},
        {0x800C0001u, nullptr},
        {0x800C0002u, "INET_E_INVALID_URL"},
        {0x800C0004u, "INET_E_CANNOT_CONNECT"},
        {0x800C0005u, "INET_E_RESOURCE_NOT_FOUND"},
        {0x800C0008u, "INET_E_DOWNLOAD_FAILURE"},
        {0x800C000Bu, "INET_E_CONNECTION_TIMEOUT"},
        {0x800C0010u, "INET_E_CANNOT_INSTANTIATE_OBJECT"},
        {0x800C0011u, nullptr},
        {0x800C0013u, nullptr},
        {0x800C0014u, "INET_E_REDIRECT_FAILED"},
        {0x800C0019u, "INET_E_INVALID_CERTIFICATE"},
        {0x800C001Au, nullptr},
        {0x800C0100u, "INET_E_CODE_DOWNLOAD_DECLINED"},
        {0x800C0200u, "INET_E_RESULT_DISPATCHED"},
        {0x800C0300u, "INET_E_CANNOT_REPLACE_SFP_FILE"},
        {0x800C0500u, "INET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY"},
    };
    for (const Case& c : cases) {
        const char* name = navigateErrorName(static_cast<int32_t>(c.code));
        if (c.name) {
            ASSERT_NE(name, nullptr) << std::hex << c.code;
            EXPECT_STREQ(name, c.name);
        } else {
            EXPECT_EQ(name, nullptr) << std::hex << c.code;
        }
    }
}

}  // namespace
}  // namespace korvelconnect
