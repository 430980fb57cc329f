// p2ptoolkit::SocketUdpIO: a connected UDP client. Each write is one
// datagram; a read returns bytes of one datagram only, and the rest of a
// datagram read in part is served by the next reads.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/net/socket2.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(ESocketUdpIO, IOException);

class SocketUdpIO : public IO {
public:
    // The largest datagram received whole.
    static constexpr uint32_t kMaxDatagram = 65535;

    SocketUdpIO();
    ~SocketUdpIO() override;

    const char* className() const override { return "SocketUdpIO"; }
    bool isOpen() const override;
    void init() override;
    void connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String& text) override;
    void shutdown(int how) override;
    void close() override;
    void setHardClose() override;
    Memory read(unsigned max, IMutex& lock) override;
    int read(void* buffer, unsigned length, IMutex& lock) override;
    int write(const String& data, IMutex& lock) override;
    int write(const void* data, unsigned length, IMutex& lock) override;
    // True when the rest of a datagram waits or the socket is readable; an
    // exceptional condition: ESocketUdpIO; time-out: false.
    bool select(int timeoutMs, IMutex& lock) override;
    bool hasData(bool readable) override { return readable; }
    SocketAddress peerAddress() const override;
    SocketAddress localAddress() const override;
    int handle() override;
    int protocol() override { return UDP; }

    Socket& socket() noexcept { return m_socket; }

    static IO* create();

private:
    // With m_lock held: the unread rest of a datagram, receiving one when
    // none is left.
    void fill();

    Socket m_socket;
    // Guards m_received. It is only taken with the caller's lock released,
    // and held across the blocking receive, so that two readers never
    // interleave the bytes of two datagrams.
    Mutex m_lock;
    Memory m_received;
    // The receive buffer, used under m_lock.
    Memory m_buffer;
};

}  // namespace p2ptoolkit
