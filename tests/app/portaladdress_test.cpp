#include "app/portaladdress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/libs/xmlrpc/curlwrapper.h"

namespace korvelconnect {
namespace {

class CurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(p2ptoolkit::curlGlobalInit()); }
    void TearDown() override { p2ptoolkit::curlGlobalCleanup(); }
};
const auto* const g_curlEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

TEST(PortalAddressTest, SplitTable) {
    struct Case {
        const char* typed;
        const char* scheme;
        const char* host;
        const char* normalized;  // "" when refused
    };
    const Case cases[] = {
        {"gw.example.com/portal/", "https://", "gw.example.com", "https://gw.example.com"},
        {"https://gw.example.com/portal/", "https://", "gw.example.com", "https://gw.example.com"},
        {"http://gw:8080/x", "http://", "gw:8080", "http://gw:8080"},
        // The host ends at '?', '#' and '\' too, so no query or fragment
        // decides where the credentials go.
        {"https://gw?x=1", "https://", "gw", "https://gw"},
        {"https://gw#top", "https://", "gw", "https://gw"},
        {"https://gw\\evil.example", "https://", "gw", "https://gw"},
        {"gw?a=/b", "https://", "gw", "https://gw"},
        // The scheme is matched at the start, in any case.
        {"HTTPS://GW.Example.COM/Portal", "https://", "GW.Example.COM", "https://gw.example.com"},
        {"Http://gw", "http://", "gw", "http://gw"},
        {"hTtPs://gw", "https://", "gw", "https://gw"},
        {"gw/http://elsewhere", "https://", "gw", "https://gw"},
        {"  https://gw \r\n", "https://", "gw", "https://gw"},
        {"https://user@gw/", "https://", "user@gw", "https://user@gw"},
        {"https://[::1]:8443/", "https://", "[::1]:8443", "https://[::1]:8443"},
        {"https://zo\xC3\xA9.example", "https://", "zo\xC3\xA9.example", "https://zo\xC3\xA9.example"},
        // No host: refused.
        {"", "https://", "", ""},
        {"   ", "https://", "", ""},
        {"https://", "https://", "", ""},
        {"http://", "http://", "", ""},
        {"HTTP://", "http://", "", ""},
        {"https://?x=1", "https://", "", ""},
        {"https://#x", "https://", "", ""},
        {"https:///gw", "https://", "", ""},
        {"/portal", "https://", "", ""},
        // Another or a mistyped scheme leaves a host ending in ':': refused
        // rather than sending the credentials to a host named after it.
        {"ftp://gw", "https://", "ftp:", ""},
        {"https:/gw", "https://", "https:", ""},
        {"xhttps://gw", "https://", "xhttps:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PortalBase base = splitUrl(c.typed);
        EXPECT_EQ(base.scheme, c.scheme);
        EXPECT_EQ(base.host, c.host);
        EXPECT_EQ(normalizedUrl(c.typed), c.normalized);
        EXPECT_EQ(isUrlValid(c.typed), *c.normalized != 0);
        EXPECT_EQ(base.isValid(), *c.normalized != 0);
    }
}

TEST(PortalAddressTest, ConfiguredNeedsAHostAndAnOrganization) {
    EXPECT_TRUE(isConfigured("https://gw", "acme"));
    EXPECT_TRUE(isConfigured("gw", "acme"));
    EXPECT_FALSE(isConfigured("https://gw", ""));
    EXPECT_FALSE(isConfigured("", "acme"));
    EXPECT_FALSE(isConfigured("https://", "acme"));
    EXPECT_FALSE(isConfigured("http://", "acme"));
}

TEST(PortalAddressTest, DisconnectAddress) {
    EXPECT_EQ(disconnectUrl(splitUrl("https://gw.example.com/portal/?x#y")),
              "https://gw.example.com/mediation/disconnect");
    EXPECT_EQ(disconnectUrl(splitUrl("http://gw:8080")), "http://gw:8080/mediation/disconnect");
    EXPECT_EQ(disconnectUrl(splitUrl("https://?x")), "");
}

TEST(PortalAddressTest, LoginRequestWorkedExample) {
    PostAuthFields fields;
    fields.organization = "acme";
    fields.domain = "local";
    fields.login = "zo\xC3\xA9";
    fields.password = "p@ss w\xC3\xB6rd&=";
    fields.resourceId = "12";
    EXPECT_EQ(postAuthUrl(splitUrl("https://gw.example.com/portal/"), fields),
              "https://gw.example.com/mediation/postauth?orgname=acme&domainid=local&login=zo%C3%A9"
              "&password%3Autf-8%3Austring=p%40ss%20w%C3%B6rd%26%3D&resource=12&language=fr");
}

// Splits the body after the first '?' into its fields.
std::vector<std::string> bodyFields(const std::string& request) {
    std::vector<std::string> out;
    std::string body = request.substr(request.find('?') + 1);
    size_t start = 0;
    for (;;) {
        size_t amp = body.find('&', start);
        out.push_back(body.substr(start, amp - start));
        if (amp == std::string::npos) return out;
        start = amp + 1;
    }
}

// Every value is escaped: none can split into or forge other fields, and
// values of unreserved characters come out unchanged.
TEST(PortalAddressTest, EveryFieldIsEscaped) {
    PostAuthFields fields;
    fields.organization = "r&d";
    fields.domain = "a=b&login=x";
    fields.login = "bob?";
    fields.password = "#1";
    fields.resourceId = " \t4&resource=5 \r\n";
    fields.languageFlag = 2;
    const std::string request = postAuthUrl(splitUrl("HTTP://gw?next=/x"), fields);
    EXPECT_EQ(request.substr(0, request.find('?')), "http://gw/mediation/postauth");
    EXPECT_EQ(bodyFields(request), (std::vector<std::string>{
                                       "orgname=r%26d",
                                       "domainid=a%3Db%26login%3Dx",
                                       "login=bob%3F",
                                       "password%3Autf-8%3Austring=%231",
                                       "resource=4%26resource%3D5",
                                       "language=en",
                                   }));

    fields = PostAuthFields{"Org-1.a_b~", "local", "alice", "", "", 0};
    EXPECT_EQ(bodyFields(postAuthUrl(splitUrl("gw"), fields)),
              (std::vector<std::string>{"orgname=Org-1.a_b~", "domainid=local", "login=alice",
                                        "password%3Autf-8%3Austring=", "resource=", "language=fr"}));
}

TEST(PortalAddressTest, NoLoginRequestWithoutAHost) {
    PostAuthFields fields{"acme", "local", "alice", "secret", "1", 0};
    for (const char* typed : {"", "https://", "https://?x=1", "ftp://gw"})
        EXPECT_EQ(postAuthUrl(splitUrl(typed), fields), "") << typed;
}

TEST(PortalAddressTest, LanguageCodeAndTrim) {
    EXPECT_EQ(portalLanguageCode(0), "fr");
    for (int32_t flag : {1, 2, -1}) EXPECT_EQ(portalLanguageCode(flag), "en") << flag;
    EXPECT_EQ(trimWhiteSpace(" \t12 \r\n"), "12");
    EXPECT_EQ(trimWhiteSpace("1 2"), "1 2");
    EXPECT_EQ(trimWhiteSpace(" \v\f "), "");
}

}  // namespace
}  // namespace korvelconnect
