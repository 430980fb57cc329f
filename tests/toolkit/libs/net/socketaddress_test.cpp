/*
 * Checks that SocketAddress turns "host:port[:extra]" text into a kind, host, port and extra part,
 * and prints it back. The table test below drives most cases through the text constructor; the
 * other tests cover the host-and-port constructor, the default object, equality and conversion
 * from system socket addresses. Every invalid form prints as "<invalid address>" with empty parts,
 * like the default object.
 */
#include "toolkit/libs/net/socketaddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace p2ptoolkit {
namespace {

struct ParseCase {
    const char* text;
    // The expected kind() compared as a plain int, 0 for every invalid form.
    int kind;
    const char* host;
    const char* port;
    const char* extra;
    const char* printed;  // null: prints the text itself
};

// Only the exact lowercase loopback names get their own kinds ("LOCALHOST" is an ordinary name),
// and the IPv6 loopback names are printed in brackets. A dotted host needs four numbers, each in
// byte range, to be IPv4. The extra part takes all text after the second colon, and the port is
// kept as text even when it is not a number.
const ParseCase kParseCases[] = {
    {"127.0.0.1:9192", 1, "127.0.0.1", "9192", "", nullptr},
    {"localhost:80", 1, "localhost", "80", "", nullptr},
    {"localhost.localdomain:80", 1, "localhost.localdomain", "80", "", nullptr},
    {"LOCALHOST:80", 3, "LOCALHOST", "80", "", nullptr},
    {"ip6-localhost:80", 2, "ip6-localhost", "80", "", "[ip6-localhost]:80"},
    {"ip6-loopback:80", 2, "ip6-loopback", "80", "", "[ip6-loopback]:80"},
    {"[::1]:8080", 5, "::1", "8080", "", nullptr},
    {"[fe80::1%2]:80", 5, "fe80::1%2", "80", "", nullptr},
    {"10.0.0.1:80", 4, "10.0.0.1", "80", "", nullptr},
    {"256.1.1.1:80", 3, "256.1.1.1", "80", "", nullptr},
    {"1.2.3.4x:80", 4, "1.2.3.4x", "80", "", nullptr},  // text after the fourth number is ignored
    {"1.2.3:80", 3, "1.2.3", "80", "", nullptr},
    {"99999999999.1.1.1:80", 3, "99999999999.1.1.1", "80", "", nullptr},
    {"-1.2.3.4:80", 3, "-1.2.3.4", "80", "", nullptr},
    {"example:80:udp", 3, "example", "80", "udp", nullptr},
    {"example:80:a:b", 3, "example", "80", "a:b", nullptr},
    {"[::1]:80:x", 5, "::1", "80", "x", nullptr},
    {":80", 3, "", "80", "", nullptr},
    {"host:port", 3, "host", "port", "", nullptr},
    // invalid forms
    {"example::x", 0, "", "", "", "<invalid address>"},
    {"example", 0, "", "", "", "<invalid address>"},
    {"example:", 0, "", "", "", "<invalid address>"},
    {"[::1]", 0, "", "", "", "<invalid address>"},
    {"[::1]:", 0, "", "", "", "<invalid address>"},
    {"[::1]x80", 0, "", "", "", "<invalid address>"},
    {"[::1:80", 0, "", "", "", "<invalid address>"},
    {"[]:80", 0, "", "", "", "<invalid address>"},
    {"a[b:80", 0, "", "", "", "<invalid address>"},
    {"", 0, "", "", "", "<invalid address>"},
};

TEST(SocketAddress, ParseAndPrint) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        // Each field is checked, and the printed text must round-trip unless the case gives
        // another.
        SocketAddress a{String(c.text)};
        EXPECT_EQ(a.kind(), c.kind);
        EXPECT_EQ(a.host().toStdString(), c.host);
        EXPECT_EQ(a.port().toStdString(), c.port);
        EXPECT_EQ(a.extra().toStdString(), c.extra);
        EXPECT_EQ(a.toString().toStdString(), c.printed ? c.printed : c.text);
    }
}

TEST(SocketAddress, TextNeedNotEndInNul) {
    // The parser must not read past the String's length.
    const char bytes[] = {'1', '0', '.', '0', '.', '0', '.', '1', ':', '8', '0', '9', '9', '9'};
    SocketAddress a{String(bytes, 11)};
    EXPECT_EQ(a.kind(), SocketAddress::IPv4);
    EXPECT_EQ(a.port().toStdString(), "80");
    // The text ends right after the third dot, so no fourth number exists within the length and
    // the host must come out as a name.
    const char quad[] = {'1', '.', '2', '.', '3', '.'};
    String host;
    uint32_t end = 0;
    EXPECT_EQ(SocketAddress::parseHost(String(quad, sizeof quad), host, end), SocketAddress::HostName);
}

// Only a bare host is accepted here: brackets must close the text, so a colon or trailing byte
// makes it invalid. An unbracketed IPv6 literal is rejected too. An invalid host also leaves the
// port empty.
TEST(SocketAddress, HostAndPortConstructor) {
    struct Case {
        const char* host;
        int kind;
    } cases[] = {{"localhost", 1}, {"[::1]", 5},  {"10.1.2.3", 4}, {"name", 3},
                 {"fe80::1", 0},   {"[::1]x", 0}, {"[::1]:1", 0},  {"a:b", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        SocketAddress a{String(c.host), String("443")};
        EXPECT_EQ(a.kind(), c.kind);
        EXPECT_EQ(a.port().toStdString(), c.kind ? "443" : "");
    }
}

TEST(SocketAddress, DefaultIsUnset) {
    SocketAddress a;
    EXPECT_EQ(a.kind(), SocketAddress::Unset);
    EXPECT_EQ(a.toString().toStdString(), "<invalid address>");
    EXPECT_FALSE(a.isValid());
}

// IPv6 hosts compare by address value and scope, so spellings of one address match. Other hosts
// and all ports compare as text. A bracketed host that does not parse as IPv6 is unequal even to
// the same text.
TEST(SocketAddress, Compare) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"[fe80::1%2]:80", "[fe80:0:0:0:0:0:0:1%2]:80", true},
        {"[fe80::1%2]:80", "[fe80::1%3]:80", false},
        {"[fe80::1]:80", "[fe80::1%2]:80", false},
        {"[::1]:80", "[0::1]:80", true},
        {"[::1]:80", "[::1]:81", false},
        {"[::1]:80", "localhost:80", false},
        {"[::1]:80", "[::1]:080", false},     // ports compare as texts
        {"[zz::1]:80", "[zz::1]:80", false},  // not an IPv6 address
        {"localhost:80", "localhost:80", true},
        {"localhost:80", "127.0.0.1:80", false},
        {"10.0.0.1:80", "10.0.0.1:80:udp", true},  // extra is not compared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(SocketAddress(String(c.a)) == SocketAddress(String(c.b)), c.equal);
    }
}

// The port is read from network byte order. A nonzero IPv6 scope id is printed after "%".
TEST(SocketAddress, FromSystemAddresses) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(8080);
    inet_pton(AF_INET, "192.168.1.7", &v4.sin_addr);
    SocketAddress a = SocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    EXPECT_EQ(a.kind(), SocketAddress::IPv4);
    EXPECT_EQ(a.toString().toStdString(), "192.168.1.7:8080");

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(443);
    inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
    v6.sin6_scope_id = 2;
    SocketAddress b = SocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    EXPECT_EQ(b.kind(), SocketAddress::IPv6);
    EXPECT_EQ(b.toString().toStdString(), "[fe80::1%2]:443");
    EXPECT_TRUE(b == SocketAddress(String("[fe80:0::1%2]:443")));

    // An IPv4-mapped IPv6 address keeps kind IPv6 but reports its host in dotted IPv4 form.
    inet_pton(AF_INET6, "::ffff:10.1.2.3", &v6.sin6_addr);
    v6.sin6_scope_id = 0;
    SocketAddress c = SocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    EXPECT_EQ(c.kind(), SocketAddress::IPv6);
    EXPECT_EQ(c.host().toStdString(), "10.1.2.3");

    // A family other than IPv4 or IPv6 gives an Unset address.
    sockaddr other{};
    other.sa_family = AF_UNIX;
    EXPECT_EQ(SocketAddress::fromSockaddr(&other, sizeof other).kind(), SocketAddress::Unset);
}

}  // namespace
}  // namespace p2ptoolkit
