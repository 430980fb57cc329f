// The client's check of the server certificate after the handshake, and the
// peer certificate's attributes, over real handshakes on loopback TCP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/transports/tlstestcerts.h"
#include "tests/toolkit/libs/transports/tlsloopback.h"
#include "toolkit/libs/transports/tlsio.h"
#include "toolkit/libs/transports/tlspeernames.h"

namespace p2ptoolkit {
namespace {

using test::CertSpec;
using test::kGenerous;
using test::TlsServer;

const std::string kV20Bytes("\xB9\x1C\xC9\x3C\x41\x29\xA2\x8E\xC8\x35\x2F\x32\x90\x04\xDA\xD6\x64\xED\x25\x05", 20);

CertSpec spec(const std::string& cn, std::vector<std::string> dns = {}) {
    CertSpec s;
    s.cn = cn;
    s.o = "Example";
    s.ou = "Gateways";
    s.dns = std::move(dns);
    return s;
}

List<String> names(std::initializer_list<std::string> items) {
    List<String> list;
    for (const std::string& item : items) list.pushBack(String::copy(item));
    return list;
}

struct Connection {
    std::unique_ptr<TlsServer> server;
    std::unique_ptr<TlsData> data;
    gc::Ptr<IO> client;
    bool accepted = false;
};

// Starts an echo server over serverCtx and the client settings over clientCtx
// (both adopted).
void start(Connection& c, SSL_CTX* serverCtx, SSL_CTX* clientCtx) {
    c.server = std::make_unique<TlsServer>(serverCtx);
    c.server->serve(test::upperCaseEcho);
    c.data = std::make_unique<TlsData>(tls::Context(clientCtx));
}

bool tryConnect(Connection& c) {
    c.client = test::makeClient(c.data.get());
    try {
        c.client->connect(c.server->address, kGenerous, noMutex, String());
        return true;
    } catch (const ETlsIO&) {
        return false;
    }
}

TEST(TlsPeerCheck, AcceptsAndRefuses) {
    struct Case {
        const char* what;
        CertSpec cert;
        List<String> allowed;
        bool trusted;
        bool verify;
        bool checkNames;
        bool accepted;
        const char* logged;
    };
    CertSpec noCommonName;
    noCommonName.o = "Example";
    const std::string nul("gw.example\0.evil.example", 24);
    const Case cases[] = {
        {"commonName equal, altName not looked at", spec("gw.example", {"other.example"}), names({"gw.example"}), true,
         true, true, true, nullptr},
        {"letter case differs", spec("gw.example"), names({"GW.example"}), true, true, true, false,
         "ERROR TlsIO.checkCertificat The peer names are [ GW.example] but the peer certificate is only valid for "
         ":gw.example"},
        {"second DNS entry", spec("node1", {"a.example", "gw.example"}), names({"x.example", "gw.example"}), true, true,
         true, true, nullptr},
        {"names that only contain the allowed one", spec("evil-gw.example", {"gw.example.evil", "xgw.example"}),
         names({"gw.example"}), true, true, true, false,
         "The peer names are [ gw.example] but the peer certificate is only valid for "
         ":evil-gw.example,gw.example.evil,xgw.example"},
        {"a trailing blank", spec("gw.example"), names({"gw.example "}), true, true, true, false, nullptr},
        {"wildcards are not expanded", spec("*.example", {"*.example"}), names({"gw.example"}), true, true, true, false,
         nullptr},
        {"a NUL in a DNS name drops them all", spec("node1", {nul, "gw.example"}), names({"gw.example", "other"}), true,
         true, true, false, "The peer names are [ gw.example other] but the peer certificate is only valid for :node1"},
        {"an empty allowed name matches nothing", noCommonName, names({""}), true, true, true, false,
         "The peer names are [ ] but the peer certificate is only valid for :"},
        {"chain not trusted", spec("gw.example"), names({"gw.example"}), false, true, true, false, nullptr},
        {"chain not trusted, verify off", spec("other"), names({"gw.example"}), false, false, true, true, nullptr},
        {"names not checked", spec("other"), names({"gw.example"}), true, true, false, true, nullptr},
        {"no allowed names", spec("other"), names({}), true, true, true, true, nullptr},
    };
    test::TestPki pki;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture logs;
        Connection connection;
        start(connection, pki.serverContext(c.cert).release(), pki.clientContext(c.trusted).release());
        connection.data->setPeerNames(c.allowed);
        connection.data->setVerifyPeer(c.verify);
        connection.data->setCheckPeerNames(c.checkNames);
        EXPECT_EQ(tryConnect(connection), c.accepted);
        if (c.logged) {
            EXPECT_TRUE(logs.contains(c.logged));
        }
        if (c.accepted) {
            // The connection works.
            connection.client->writeFully(String("ok\n"), noMutex);
            EXPECT_EQ(test::toStd(connection.client->readFully(3, noMutex)), "OK\n");
        }
        connection.client = nullptr;
        connection.server->join();
        EXPECT_EQ(connection.server->failure, "");
    }
}

TEST(TlsPeerCheck, NoCertificateAtAllIsRefused) {
    // Anonymous key exchange: nothing to verify, and the verify result is
    // "OK" all the same.
    test::TestPki pki;
    test::CtxPtr serverCtx(SSL_CTX_new(TLS_server_method()));
    test::CtxPtr clientCtx(SSL_CTX_new(TLS_client_method()));
    for (SSL_CTX* ctx : {serverCtx.get(), clientCtx.get()}) {
        SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
        ASSERT_EQ(1, SSL_CTX_set_cipher_list(ctx, "AECDH-AES128-SHA:@SECLEVEL=0"));
    }
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "verify on" : "verify off");
        Connection connection;
        SSL_CTX_up_ref(serverCtx.get());
        SSL_CTX_up_ref(clientCtx.get());
        start(connection, serverCtx.get(), clientCtx.get());
        connection.data->setVerifyPeer(verify);
        connection.data->setCheckPeerNames(false);
        EXPECT_EQ(tryConnect(connection), !verify);
        connection.client = nullptr;
        connection.server->join();
    }
}

TEST(TlsPeerCheck, NameRule) {
    Vector<String> dns;
    dns.pushBack(String("a.example"));
    dns.pushBack(String("b.example"));
    EXPECT_TRUE(tls::peerNameAllowed(names({"b.example"}), String("cn"), dns));
    EXPECT_TRUE(tls::peerNameAllowed(names({"x", "cn"}), String("cn"), dns));
    EXPECT_FALSE(tls::peerNameAllowed(names({"example"}), String("cn"), dns));
    EXPECT_FALSE(tls::peerNameAllowed(names({""}), String(), Vector<String>()));
    EXPECT_EQ(tls::peerNameRefusal(names({"x", "y"}), String("cn"), dns),
              "The peer names are [ x y] but the peer certificate is only valid for :cn,a.example,b.example");
}

TEST(TlsPeerAttributes, SubjectEntriesOfThePeer) {
    test::TestPki pki;
    Connection connection;
    start(connection, pki.serverContext(spec("gw.example")).release(), pki.clientContext().release());
    test::LogCapture logs;
    connection.client = test::makeClient(connection.data.get());
    EXPECT_EQ(connection.client->getAttribute(String("cn")), "");
    EXPECT_TRUE(logs.contains("ERROR TlsIO.getAttribute handshake not completed !"));
    connection.client->connect(connection.server->address, kGenerous, noMutex, String());
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"cn", "gw.example"}, {"o", "Example"}, {"ou", "Gateways"}, {"CN", ""}, {"c", ""}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(connection.client->getAttribute(String(c.name)), c.value) << c.name;
    connection.client = nullptr;
    connection.server->join();
}

TEST(TlsPeerAttributes, ServerSeesNoClientCertificate) {
    test::TestPki pki;
    TlsServer server(pki.serverContext(spec("gw.example")).release());
    String cn("unset");
    server.serve([&](const gc::Ptr<IO>& connection) {
        String line;
        connection->readUntil(line, '\n', 10, noMutex);
        cn = connection->getAttribute(String("cn"));
    });
    TlsData data{tls::Context(pki.clientContext().release())};
    gc::Ptr<IO> client = test::makeClient(&data);
    client->connect(server.address, kGenerous, noMutex, String());
    client->writeFully(String("x\n"), noMutex);
    server.join();
    EXPECT_EQ(server.failure, "");
    EXPECT_EQ(cn, "");
}

TEST(TlsPeerAttributes, OlderAuthority) {
    test::TestPki pki;
    CertSpec older = spec("gw.example");
    // A key identifier of 21 bytes: bytes 5 to 24 of the value are the
    // older authority's identifier.
    older.authorityKeyId = std::string("\x30\x17\x80\x15\x00", 5) + kV20Bytes;
    struct Case {
        const char* what;
        CertSpec cert;
        bool verify;
        bool expected;
    };
    const Case cases[] = {
        {"older authority", older, true, true},
        {"older authority, verify off", older, false, false},
        {"another certificate", spec("gw.example"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection connection;
        start(connection, pki.serverContext(c.cert).release(), pki.clientContext().release());
        connection.data->setVerifyPeer(c.verify);
        ASSERT_TRUE(tryConnect(connection));
        EXPECT_EQ(connection.client->isOldKorvelPki(), c.expected);
        connection.client = nullptr;
        connection.server->join();
    }

    test::LogCapture logs;
    gc::Ptr<IO> bare(TlsIO::create());
    EXPECT_FALSE(bare->isOldKorvelPki());  // no settings at all
    TlsData data{tls::Context(pki.clientContext().release())};
    static_cast<TlsIO&>(*bare).setContext(&data);
    EXPECT_FALSE(bare->isOldKorvelPki());  // no connection yet
    EXPECT_TRUE(logs.contains("ERROR TlsIO.isOldKorvelPki tls not valid!"));
}

}  // namespace
}  // namespace p2ptoolkit
