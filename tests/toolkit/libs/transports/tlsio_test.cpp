// The TLS IO layer over loopback TCP: handshake, data both ways, the
// "CONNECT" preamble, non-blocking reads, closing, writes from several
// threads and handshake failures.
#include "toolkit/libs/transports/tlsio.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/transports/tlstestcerts.h"
#include "tests/toolkit/libs/transports/tlsloopback.h"
#include "toolkit/libs/net/errors.h"
#include "toolkit/libs/transports/tlspreamble.h"

namespace p2ptoolkit {
namespace {

using test::CertSpec;
using test::kGenerous;
using test::TlsServer;

CertSpec gateway() {
    CertSpec spec;
    spec.cn = "gw.example";
    spec.o = "Example";
    spec.ou = "Gateways";
    spec.dns = {"gw.example"};
    return spec;
}

std::string pattern(size_t size, char first = 'a') {
    std::string s(size, ' ');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(first + static_cast<char>(i % 26));
    return s;
}

class TlsIOTest : public ::testing::Test {
protected:
    test::TestPki pki;
    TlsData clientData{tls::Context(pki.clientContext().release())};
};

TEST_F(TlsIOTest, TheSslFiltersAreRegistered) {
    EXPECT_EQ(IO::filter(String("ssl"), IO::Client), &TlsIO::create);
    EXPECT_EQ(IO::filter(String("ssl"), IO::Server), &TlsServerIO::create);
    gc::Ptr<IO> server(TlsServerIO::create());
    EXPECT_STREQ(server->className(), "TlsServerIO");
    EXPECT_EQ(server->getTlsLayer().get(), server.get());
}

TEST_F(TlsIOTest, HandshakeAndDataBothWays) {
    TlsServer server(pki.serverContext(gateway()).release());
    server.serve(test::upperCaseEcho);
    clientData.addPeerName(String("gw.example"));
    gc::Ptr<IO> client = test::makeClient(&clientData);
    client->connect(server.address, kGenerous, noMutex, String());
    EXPECT_STREQ(client->className(), "TlsIO");
    EXPECT_EQ(client->getTlsLayer().get(), client.get());
    EXPECT_TRUE(client->canRead());
    EXPECT_TRUE(client->canWrite());

    // Both write forms go through TLS (the server would fail on plaintext).
    EXPECT_EQ(client->write(String("hello "), noMutex), 6);
    EXPECT_EQ(client->write("tls\n", 4, noMutex), 4);
    EXPECT_EQ(test::toStd(client->readFully(10, noMutex)), "HELLO TLS\n");

    const std::string big = pattern(300000) + "\n";
    client->writeFully(String(big.data(), uint32_t(big.size())), noMutex);
    std::string upper = big;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(test::toStd(client->readFully(uint32_t(big.size()), noMutex)), upper);

    client->close();
    EXPECT_FALSE(client->canWrite());
    EXPECT_THROW(client->write("x", 1, noMutex), ESocketNullByteSent);
    server.join();
    EXPECT_EQ(server.failure, "");
}

// Sends a "CONNECT" request in pieces when connected, and takes the server's
// answer off the stream before TLS reads it.
class PreambleIO : public NextIO {
public:
    explicit PreambleIO(std::vector<std::string> pieces) : m_pieces(std::move(pieces)) {}
    const char* className() const override { return "PreambleIO"; }
    void connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String& text) override {
        getNext()->connect(address, timeoutMs, lock, text);
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            getNext()->writeFully(String::copy(m_pieces[i]), lock);
        }
    }
    using NextIO::read;
    int read(void* buffer, unsigned length, IMutex& lock) override {
        if (!m_answered) {
            m_answered = true;
            answer = getNext()->readFully(tls::ConnectPreamble::kAnswerLength, lock).toStdString();
        }
        return getNext()->read(buffer, length, lock);
    }
    std::string answer;

private:
    std::vector<std::string> m_pieces;
    bool m_answered = false;
};

TEST_F(TlsIOTest, ConnectRequestIsAnsweredBeforeTheHandshake) {
    const std::string request = "CONNECT gw.example:443 HTTP/1.1\r\nHost: gw.example:443\r\n\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"whole, the ClientHello right behind", {request}},
        {"blank line in the second piece", {request.substr(0, request.size() - 2), "\r\n"}},
        {"blank line cut in two", {request.substr(0, request.size() - 1), "\n"}},
        {"only CONNE at first", {"CONNE", request.substr(5)}},
        {"a short request", {"CONNECT\r\n\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsServer server(pki.serverContext(gateway()).release());
        server.serve(test::upperCaseEcho);
        gc::Ptr<PreambleIO> preamble(new PreambleIO(c.pieces));
        preamble->setNext(gc::Ptr<IO>(IO::create(IO::Client, IO::TCP)));
        gc::Ptr<IO> client = test::makeClient(&clientData, preamble);
        client->connect(server.address, kGenerous, noMutex, String());
        EXPECT_EQ(preamble->answer, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        client->writeFully(String("ping\n"), noMutex);
        EXPECT_EQ(test::toStd(client->readFully(5, noMutex)), "PING\n");
        client->close();
        server.join();
        EXPECT_EQ(server.failure, "");
    }
}

TEST_F(TlsIOTest, AnEndlessConnectRequestIsRefused) {
    test::LogCapture logs;
    TlsServer server(pki.serverContext(gateway()).release());
    server.serve([](const gc::Ptr<IO>& connection) { connection->select(kGenerous, noMutex); });
    gc::Ptr<IO> raw(IO::create(IO::Client, IO::TCP));
    raw->connect(server.address, kGenerous, noMutex, String());
    raw->writeFully(String::copy("CONNECT " + std::string(40000, 'a')), noMutex);
    server.join();
    EXPECT_EQ(server.failure, "ESocketNullByteRecv");
    EXPECT_TRUE(logs.contains("CONNECT request too long"));
    // Nothing was answered: the stream just ends.
    char c;
    EXPECT_ANY_THROW(raw->read(&c, 1, noMutex));
}

TEST_F(TlsIOTest, NonBlockingReadsAndTheCloseNotification) {
    TlsServer server(pki.serverContext(gateway()).release());
    server.serve([&](const gc::Ptr<IO>& connection) {
        String go;
        connection->readUntil(go, '\n', 10, noMutex);
        connection->writeFully(String("data\n"), noMutex);
        connection->shutdown(2);  // the close notification follows the data
    });
    gc::Ptr<IO> client = test::makeClient(&clientData);
    client->connect(server.address, kGenerous, noMutex, String());
    client->setNonBlocking();
    char buffer[16];
    // The server writes only once it has heard from us.
    EXPECT_THROW(client->read(buffer, sizeof buffer, noMutex), ESocketWouldBlock);
    client->writeFully(String("go\n"), noMutex);

    std::string got;
    bool ended = false;
    for (int round = 0; round < 1000 && !ended; ++round) {
        try {
            int n = client->read(buffer, sizeof buffer, noMutex);
            got.append(buffer, static_cast<size_t>(n));
        } catch (const ESocketWouldBlock&) {
            try {
                client->select(200, noMutex);
            } catch (const ETlsIO&) {
                // The stream ended while nothing was buffered.
            }
        } catch (const ESocketNullByteRecv&) {
            ended = true;
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(got, "data\n");
    EXPECT_FALSE(client->canRead());
    EXPECT_THROW(client->select(0, noMutex), ETlsIO);
    server.join();
    EXPECT_EQ(server.failure, "");
}

TEST_F(TlsIOTest, AfterShutdown) {
    TlsServer server(pki.serverContext(gateway()).release());
    server.serve(test::upperCaseEcho);
    gc::Ptr<IO> client = test::makeClient(&clientData);
    client->connect(server.address, kGenerous, noMutex, String());
    client->shutdown(2);
    EXPECT_FALSE(client->canRead());
    EXPECT_FALSE(client->canWrite());
    EXPECT_THROW(client->select(1000, noMutex), ETlsIO);
    EXPECT_THROW(client->write("x", 1, noMutex), ESocketNullByteSent);
    char c;
    EXPECT_THROW(client->read(&c, 1, noMutex), ESocketNullByteRecv);
    server.join();
    EXPECT_EQ(server.failure, "");
}

// Records the length of every application-data record the client sends.
void recordSizes(int writeP, int, int contentType, const void* buf, size_t len, SSL*, void* arg) {
    const auto* header = static_cast<const unsigned char*>(buf);
    if (writeP && contentType == SSL3_RT_HEADER && len == 5 && header[0] == SSL3_RT_APPLICATION_DATA)
        static_cast<std::vector<int>*>(arg)->push_back(header[3] << 8 | header[4]);
}

TEST_F(TlsIOTest, AUserWriteIsCutIntoPiecesOf13568) {
    TlsServer server(pki.serverContext(gateway()).release());
    server.serve([](const gc::Ptr<IO>& connection) {
        EXPECT_TRUE(connection->select(kGenerous, noMutex));
        EXPECT_EQ(connection->readFully(30000, noMutex).length(), 30000u);
        connection->writeFully(String("ok"), noMutex);
    });
    test::CtxPtr ctx = pki.clientContext();
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(ctx.get(), "TLS_AES_128_GCM_SHA256");
    std::vector<int> sizes;
    SSL_CTX_set_msg_callback(ctx.get(), &recordSizes);
    SSL_CTX_set_msg_callback_arg(ctx.get(), &sizes);
    TlsData data(tls::Context(ctx.release()));
    gc::Ptr<IO> client = test::makeClient(&data);
    client->connect(server.address, kGenerous, noMutex, String());
    sizes.clear();  // the encrypted handshake messages
    const std::string payload = pattern(30000);
    EXPECT_EQ(client->write(payload.data(), 30000, noMutex), 30000);
    // Each record carries its content type byte and a 16-byte tag.
    EXPECT_EQ(sizes, (std::vector<int>{13568 + 17, 13568 + 17, 2864 + 17}));
    EXPECT_EQ(test::toStd(client->readFully(2, noMutex)), "ok");
    server.join();
    EXPECT_EQ(server.failure, "");
}

TEST_F(TlsIOTest, WritesFromTwoThreadsAllArrive) {
    constexpr uint32_t kEach = 40000;
    std::string received;
    TlsServer server(pki.serverContext(gateway()).release());
    server.serve([&](const gc::Ptr<IO>& connection) {
        EXPECT_TRUE(connection->select(kGenerous, noMutex));
        received = connection->readFully(2 * kEach, noMutex).toStdString();
    });
    gc::Ptr<IO> client = test::makeClient(&clientData);
    client->connect(server.address, kGenerous, noMutex, String());
    auto writer = [&](char c) {
        const std::string chunk(400, c);
        for (uint32_t sent = 0; sent < kEach; sent += 400) client->writeFully(String::copy(chunk), noMutex);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    client->close();
    server.join();
    EXPECT_EQ(server.failure, "");
    EXPECT_EQ(std::count(received.begin(), received.end(), 'a'), kEach);
    EXPECT_EQ(std::count(received.begin(), received.end(), 'b'), kEach);
}

// Ending the stream must not turn into a reset when the peer sent records
// that were never read (the session tickets a TLS 1.3 server sends after its
// handshake): a reset drops whatever was written and not yet sent. The
// server's receive buffer is small and the server reads on only once the
// client has ended, so most of the client's bytes are still queued on the
// client's side at that moment.
TEST_F(TlsIOTest, EndingTheStreamDeliversWhatWasWritten) {
    struct Case {
        const char* what;
        // Whether the tickets reach the client before it ends the stream.
        bool ticketsFirst;
        std::function<void(gc::Ptr<IO>&)> end;
    };
    const Case cases[] = {
        {"close with the tickets unread", true, [](gc::Ptr<IO>& io) { io->close(); }},
        {"dropped with the tickets unread", true, [](gc::Ptr<IO>& io) { io = gc::Ptr<IO>(); }},
        {"tickets after a shutdown", false, [](gc::Ptr<IO>& io) { io->shutdown(2); }},
    };
    constexpr uint32_t kSize = 64 * 1024;
    const std::string payload = pattern(kSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::CtxPtr ctx = pki.serverContext(gateway());
        SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
        SSL_CTX_set_num_tickets(ctx.get(), 2);
        TlsServer server(ctx.release());
        // Inherited by the accepted socket.
        const int small = 4096;
        ASSERT_EQ(setsockopt(server.listener->handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
        std::promise<void> ended;
        std::shared_future<void> clientEnded = ended.get_future().share();
        std::string received;
        server.serve([&](const gc::Ptr<IO>& connection) {
            // The ClientHello, then the server's first flight.
            EXPECT_TRUE(connection->getNext()->select(kGenerous, noMutex));
            EXPECT_FALSE(connection->hasData(true));
            if (c.ticketsFirst) {
                EXPECT_TRUE(connection->select(kGenerous, noMutex));
                // Nothing more comes from this side: a closing client need not wait.
                connection->getNext()->shutdown(SHUT_WR);
            }
            EXPECT_EQ(clientEnded.wait_for(std::chrono::milliseconds(kGenerous)), std::future_status::ready);
            if (!c.ticketsFirst) {
                EXPECT_TRUE(connection->select(kGenerous, noMutex));
            }
            received = connection->readFully(kSize, noMutex).toStdString();
        });
        gc::Ptr<IO> client = test::makeClient(&clientData);
        client->connect(server.address, kGenerous, noMutex, String());
        const int large = 1 << 20;
        ASSERT_EQ(setsockopt(client->handle(), SOL_SOCKET, SO_SNDBUF, &large, sizeof large), 0);
        if (c.ticketsFirst) {
            EXPECT_TRUE(client->getNext()->select(kGenerous, noMutex));
        }
        client->writeFully(String(payload.data(), kSize), noMutex);
        c.end(client);
        ended.set_value();
        server.join();
        EXPECT_EQ(server.failure, "");
        EXPECT_TRUE(received == payload) << received.size() << " bytes arrived";
    }
}

TEST_F(TlsIOTest, ReadingAndWritingFromTwoThreads) {
    TlsServer server(pki.serverContext(gateway()).release());
    server.serve(test::upperCaseEcho);
    gc::Ptr<IO> client = test::makeClient(&clientData);
    client->connect(server.address, kGenerous, noMutex, String());
    constexpr int kLines = 200;
    std::string echoed;
    std::thread reader([&] {
        for (int i = 0; i < kLines; ++i) {
            String line;
            client->readUntil(line, '\n', 1000, noMutex);
            echoed += line.toStdString();
        }
    });
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        client->writeFully(String::copy(line), noMutex);
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        expected += upper;
    }
    reader.join();
    EXPECT_EQ(echoed, expected);
    client->close();
    server.join();
    EXPECT_EQ(server.failure, "");
}

// Holds back the client's first read (the server's first flight) for a while,
// so that the server's handshake is in progress for longer than its waits.
class SlowFirstReadIO : public NextIO {
public:
    const char* className() const override { return "SlowFirstReadIO"; }
    using NextIO::read;
    int read(void* buffer, unsigned length, IMutex& lock) override {
        if (!m_delayed) {
            m_delayed = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        return getNext()->read(buffer, length, lock);
    }

private:
    bool m_delayed = false;
};

TEST_F(TlsIOTest, ASlowHandshakeGoesOnAcrossShortWaits) {
    struct Case {
        const char* what;
        std::function<void(const gc::Ptr<IO>&)> wait;
    };
    // Each select that runs out of time throws; the next one goes on with
    // the same handshake.
    auto pollSelect = [](const gc::Ptr<IO>& connection) {
        for (int tries = 0; tries < 200; ++tries) {
            try {
                if (connection->select(50, noMutex)) return;
            } catch (const ETlsIO&) {
            }
        }
    };
    const Case cases[] = {
        // A blocking read runs the handshake itself, in steps of 100 ms.
        {"a read at once", [](const gc::Ptr<IO>&) {}},
        {"select polled", pollSelect},
        // hasData begins the handshake on the ClientHello; select goes on with it.
        {"hasData first",
         [&](const gc::Ptr<IO>& connection) {
             EXPECT_TRUE(connection->getNext()->select(kGenerous, noMutex));
             EXPECT_FALSE(connection->hasData(true));
             pollSelect(connection);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line;
        TlsServer server(pki.serverContext(gateway()).release());
        server.serve([&](const gc::Ptr<IO>& connection) {
            c.wait(connection);
            String got;
            connection->readUntil(got, '\n', 100, noMutex);
            line = got.toStdString();
        });
        gc::Ptr<IO> slow(new SlowFirstReadIO);
        slow->setNext(gc::Ptr<IO>(IO::create(IO::Client, IO::TCP)));
        gc::Ptr<IO> client = test::makeClient(&clientData, slow);
        client->connect(server.address, kGenerous, noMutex, String());
        client->writeFully(String("late\n"), noMutex);
        server.join();
        EXPECT_EQ(server.failure, "");
        EXPECT_EQ(line, "late\n");
    }
}

// Passes the first write (the ClientHello) on and holds back every later one
// until flush, which sends them all in one piece.
class CorkIO : public NextIO {
public:
    const char* className() const override { return "CorkIO"; }
    using NextIO::write;
    int write(const void* data, unsigned length, IMutex& lock) override {
        if (m_writes++ == 0) return getNext()->write(data, length, lock);
        m_held.append(static_cast<const char*>(data), length);
        return static_cast<int>(length);
    }
    void flush() {
        getNext()->writeFully(m_held.data(), static_cast<unsigned>(m_held.size()), noMutex);
        m_held.clear();
    }

private:
    int m_writes = 0;
    std::string m_held;
};

// The client's first data may come in one piece with the end of its
// handshake. Nothing more comes from the client until it is answered, so the
// server must decrypt those records as soon as its handshake is done instead
// of waiting for more bytes from the network.
TEST_F(TlsIOTest, DataThatCameWithTheHandshakeIsReadAtOnce) {
    struct Case {
        const char* what;
        std::function<bool(const gc::Ptr<IO>&)> wait;
    };
    const Case cases[] = {
        {"select", [](const gc::Ptr<IO>& connection) { return connection->select(kGenerous, noMutex); }},
        {"hasData", [](const gc::Ptr<IO>& connection) { return connection->hasData(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<void> flushed;
        std::shared_future<void> clientFlushed = flushed.get_future().share();
        std::string line;
        bool ready = false;
        TlsServer server(pki.serverContext(gateway()).release());
        server.serve([&](const gc::Ptr<IO>& connection) {
            // The ClientHello, then the server's first flight.
            EXPECT_TRUE(connection->getNext()->select(kGenerous, noMutex));
            EXPECT_FALSE(connection->hasData(true));
            // The rest of the client's handshake and its line, in one piece.
            EXPECT_EQ(clientFlushed.wait_for(std::chrono::milliseconds(kGenerous)), std::future_status::ready);
            EXPECT_TRUE(connection->getNext()->select(kGenerous, noMutex));
            ready = c.wait(connection);
            if (!ready) return;
            String got;
            connection->readUntil(got, '\n', 100, noMutex);
            line = got.toStdString();
            connection->writeFully(String("ok"), noMutex);
        });
        gc::Ptr<CorkIO> cork(new CorkIO);
        cork->setNext(gc::Ptr<IO>(IO::create(IO::Client, IO::TCP)));
        gc::Ptr<IO> client = test::makeClient(&clientData, cork);
        client->connect(server.address, kGenerous, noMutex, String());
        client->writeFully(String("first\n"), noMutex);
        cork->flush();
        flushed.set_value();
        server.join();
        EXPECT_EQ(server.failure, "");
        EXPECT_TRUE(ready);
        EXPECT_EQ(line, "first\n");
        if (ready) {
            EXPECT_EQ(test::toStd(client->readFully(2, noMutex)), "ok");
        }
    }
}

TEST_F(TlsIOTest, FailedHandshakeIsAnalysed) {
    test::LogCapture logs;
    test::CtxPtr serverCtx = pki.serverContext(gateway());
    SSL_CTX_set_min_proto_version(serverCtx.get(), TLS1_3_VERSION);
    TlsServer server(serverCtx.release());
    server.serve([](const gc::Ptr<IO>& connection) { connection->select(kGenerous, noMutex); });
    test::CtxPtr ctx = pki.clientContext();
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
    TlsData data(tls::Context(ctx.release()));
    gc::Ptr<IO> client = test::makeClient(&data);
    EXPECT_THROW(client->connect(server.address, kGenerous, noMutex, String()), ETlsIO);
    server.join();
    EXPECT_EQ(server.failure, "ETlsIO");
    const std::string port = test::toStd(server.address.port());
    EXPECT_TRUE(logs.contains("TRACE TlsIO.analyze TCP: (1): stack="));
    EXPECT_TRUE(logs.contains("| (s=0,c=1,cg=0,a=0,ag=0) 127.0.0.1:" + port));
    EXPECT_TRUE(logs.contains("(s=0,c=0,cg=0,a=1,ag=0) 127.0.0.1:"));
}

// Records the server name each handshake brought (or "<none>").
int recordServerName(SSL* ssl, int*, void* arg) {
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    *static_cast<std::string*>(arg) = name ? name : "<none>";
    return SSL_TLSEXT_ERR_OK;
}

TEST_F(TlsIOTest, ServerNameIsSentForHostNamesOnly) {
    struct Case {
        const char* host;
        const char* sent;
    };
    for (Case c : {Case{"localhost", "localhost"}, Case{"127.0.0.1", "<none>"}}) {
        SCOPED_TRACE(c.host);
        std::string seen = "unset";
        test::CtxPtr ctx = pki.serverContext(gateway());
        // SSL_CTX_set_tlsext_servername_callback, written out with a C++ cast.
        SSL_CTX_callback_ctrl(ctx.get(), SSL_CTRL_SET_TLSEXT_SERVERNAME_CB,
                              reinterpret_cast<void (*)()>(&recordServerName));
        SSL_CTX_set_tlsext_servername_arg(ctx.get(), &seen);
        // "localhost" may lead to ::1 before 127.0.0.1: the server listens
        // where the name leads.
        TlsServer server(ctx.release(), c.host);
        server.serve(test::upperCaseEcho);
        gc::Ptr<IO> client = test::makeClient(&clientData);
        client->connect(server.address, kGenerous, noMutex, String());
        client->writeFully(String("x\n"), noMutex);
        EXPECT_EQ(test::toStd(client->readFully(2, noMutex)), "X\n");
        client->close();
        server.join();
        EXPECT_EQ(seen, c.sent);
    }
}

TEST(TlsConnectPreamble, Examine) {
    using P = tls::ConnectPreamble;
    struct Case {
        std::string bytes;
        P::Outcome outcome;
        uint32_t consumed;
    };
    const std::string big = "CONNECT " + std::string(P::kMaxRequest, 'a');
    const Case cases[] = {
        {"", P::Wait, 0},
        {"CONN", P::Wait, 0},
        {"CONNE", P::Wait, 0},
        {"CONNEC", P::Wait, 0},
        {"\x16\x03\x01\x02\x05", P::NoPreamble, 0},
        {"CONNX", P::NoPreamble, 0},
        {"GET / HTTP/1.1\r\n\r\n", P::NoPreamble, 0},
        {"connect a:1 HTTP/1.1\r\n\r\n", P::NoPreamble, 0},
        {"CONNECT a:1 HTTP/1.1\r\n", P::Wait, 0},
        {"CONNECT a:1 HTTP/1.1\r\n\r\n", P::Request, 24},
        {"CONNECT a:1 HTTP/1.1\r\n\r\n\x16\x03\x01", P::Request, 24},
        {"CONNECT\r\n\r\nCONNECT\r\n\r\n", P::Request, 11},
        {big.substr(0, P::kMaxRequest - 1), P::Wait, 0},
        {big.substr(0, P::kMaxRequest - 4) + "\r\n\r\n", P::Request, P::kMaxRequest},
        {big.substr(0, P::kMaxRequest - 3) + "\r\n\r\n", P::TooLong, 0},
        {big, P::TooLong, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        uint32_t consumed = 99;
        EXPECT_EQ(P::examine(c.bytes.data(), uint32_t(c.bytes.size()), consumed), c.outcome);
        EXPECT_EQ(consumed, c.consumed);
    }
    EXPECT_EQ(std::string(P::kAnswer, P::kAnswerLength), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(TlsIOTest, PeerGoneDuringTheHandshake) {
    TlsServer server(pki.serverContext(gateway()).release());
    server.serve([](const gc::Ptr<IO>& connection) { connection->close(); });
    gc::Ptr<IO> client = test::makeClient(&clientData);
    EXPECT_THROW(client->connect(server.address, kGenerous, noMutex, String()), ESocketNullByteRecv);
    server.join();
    EXPECT_EQ(server.failure, "");
}

}  // namespace
}  // namespace p2ptoolkit
