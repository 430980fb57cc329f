// p2ptoolkit::SocketIO: the TCP IO, a thin adapter from the IO operations to
// one Socket. Listening and accepted sockets get the global socket defaults.
#pragma once

#include "toolkit/libs/net/io.h"
#include "toolkit/libs/net/socket2.h"

namespace p2ptoolkit {

class SocketIO : public IO {
public:
    SocketIO();
    ~SocketIO() override;

    const char* className() const override { return "SocketIO"; }

    void setRecvTimeout(int ms) override;
    void setSendTimeout(int ms) override;
    bool isOpen() const override;
    void setNonBlocking() override;
    void setBlocking() override;
    void init() override;
    // Null when no client came within the time; the caller owns the result.
    IO* accept(int timeoutMs, IMutex& lock) override;
    void connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String& text) override;
    void listen(const SocketAddress& address, bool reuseAddress, int backlog, const String& text) override;
    void shutdown(int how) override;
    void close() override;
    void setHardClose() override;
    Memory read(unsigned max, IMutex& lock) override;
    int read(void* buffer, unsigned length, IMutex& lock) override;
    int write(const String& data, IMutex& lock) override;
    int write(const void* data, unsigned length, IMutex& lock) override;
    // Readable: true; an exceptional condition: ESocketIO; time-out: false.
    bool select(int timeoutMs, IMutex& lock) override;
    bool hasData(bool readable) override;
    SocketAddress peerAddress() const override;
    SocketAddress localAddress() const override;
    int handle() override;
    int protocol() override;

    // The socket underneath (for options and tests).
    Socket& socket() noexcept { return m_socket; }

    static IO* create();
    // Registers create() for (server, TCP) and (client, TCP).
    static void registerCreators();

private:
    // The global defaults: receive and send time-outs, no delay.
    void applyDefaults();

    Socket m_socket;
};

}  // namespace p2ptoolkit
