// A TLS server and clients over loopback TCP, built through the "ssl"
// filters, on a port the system picks. The server side runs in a thread of
// its own with a function given by the test.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/toolkit/libs/transports/tlstestcerts.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/transports/tlsdata.h"
#include "toolkit/libs/transports/tlsio.h"

namespace p2ptoolkit::test {

constexpr int kGenerous = 20000;

inline std::string toStd(const String& s) { return s.toStdString(); }

// The server: a TlsServerIO over a listening TCP IO, and one thread that
// accepts one connection and hands it to `session`.
class TlsServer {
public:
    using Session = std::function<void(const gc::Ptr<IO>& connection)>;

    // Listens on `host`. A host name is looked up as a client looks it up
    // (its first address), so that a client given the same name finds the
    // server whichever family the name leads to first.
    explicit TlsServer(SSL_CTX* ctx, const char* host = "127.0.0.1") : data(tls::Context(ctx), false, false) {
        IO::Creator filter = IO::filter(String("ssl"), IO::Server);
        EXPECT_NE(filter, nullptr);
        listener = filter();
        listener->setNext(gc::Ptr<IO>(IO::create(IO::Server, IO::TCP)));
        static_cast<TlsServerIO&>(*listener).setContext(&data);
        listener->listen(SocketAddress(String(host), String("0")), true, 5, String());
        address = SocketAddress(String(host), listener->localAddress().port());
    }
    ~TlsServer() { join(); }

    // Accepts one connection in a thread and runs `session` on it; the
    // exception that ends the session, if any, is kept.
    void serve(Session session) {
        thread = std::thread([this, session] {
            try {
                gc::Ptr<IO> connection(listener->accept(kGenerous, noMutex));
                if (!connection) {
                    failure = "nothing accepted";
                    return;
                }
                session(connection);
            } catch (const Exception& e) {
                failure = e.name().toStdString();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
    }
    void join() {
        if (thread.joinable()) thread.join();
    }

    TlsData data;
    gc::Ptr<IO> listener;
    SocketAddress address;
    std::thread thread;
    // The name of the exception that ended the session ("" when none).
    std::string failure;
};

// A client TlsIO through the "ssl" filter over a TCP IO (or over `next`).
inline gc::Ptr<IO> makeClient(TlsData* data, gc::Ptr<IO> next = gc::Ptr<IO>()) {
    IO::Creator filter = IO::filter(String("ssl"), IO::Client);
    EXPECT_NE(filter, nullptr);
    gc::Ptr<IO> client(filter());
    client->setNext(next ? next : gc::Ptr<IO>(IO::create(IO::Client, IO::TCP)));
    static_cast<TlsIO&>(*client).setContext(data);
    client->init();
    return client;
}

// A session that completes the handshake and answers each line with the line
// in upper case, until the client ends the stream.
inline void upperCaseEcho(const gc::Ptr<IO>& connection) {
    try {
        EXPECT_TRUE(connection->select(kGenerous, noMutex));
    } catch (const ETlsIO&) {
        // A client that ended the stream right behind its handshake: select
        // reports the end, and nothing is left to answer.
        if (connection->canRead()) throw;
        return;
    }
    for (;;) {
        String line;
        try {
            if (!connection->readUntil(line, '\n', 1 << 20, noMutex)) return;
        } catch (const Exception&) {
            return;
        }
        std::string upper = line.toStdString();
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        connection->writeFully(String::copy(upper), noMutex);
    }
}

}  // namespace p2ptoolkit::test
