// p2ptoolkit::SocketIcmpIO: a raw ICMP client bound to one peer host. What is
// written goes out as the datagram's payload unchanged (the caller supplies
// the ICMP message); what is received is handed on unchanged but for a
// leading IPv4 header, and only when it comes from the peer's host.
//
// connect stores the peer and the read time-out and opens the raw socket,
// unless it is open already (a caller may bind it first, through socket(),
// to choose the source address). Raw sockets need the privilege to open them.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/net/socket2.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(ESocketIcmpIO, IOException);

class SocketIcmpIO : public IO {
public:
    // The largest datagram received whole (an IPv4 packet at most).
    static constexpr uint32_t kMaxDatagram = 65535;
    static constexpr uint32_t kIpv4HeaderLength = 20;

    SocketIcmpIO();
    ~SocketIcmpIO() override;

    const char* className() const override { return "SocketIcmpIO"; }
    bool isOpen() const override;
    void init() override;
    // ESocketLookupFailed when the peer's host cannot be resolved.
    void connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String& text) override;
    void shutdown(int how) override;
    void close() override;
    // A read takes bytes of one datagram; when none is pending it waits for
    // one up to the time-out given to connect, and gives 0 when none came.
    Memory read(unsigned max, IMutex& lock) override;
    int read(void* buffer, unsigned length, IMutex& lock) override;
    int write(const String& data, IMutex& lock) override;
    int write(const void* data, unsigned length, IMutex& lock) override;
    // True when bytes of a datagram of the peer are pending; datagrams of
    // other hosts are dropped. An exceptional condition: ESocketIcmpIO.
    bool select(int timeoutMs, IMutex& lock) override;
    // Whether bytes of a datagram are pending.
    bool hasData(bool readable) override;
    SocketAddress peerAddress() const override { return m_peer; }
    SocketAddress localAddress() const override;
    int handle() override;
    int protocol() override { return ICMP; }

    Socket& socket() noexcept { return m_socket; }

    static IO* create();

    // A copy of the datagram's bytes without the leading IPv4 header: a
    // datagram whose first byte is 0x45 loses its first 20 bytes (all of it
    // when it is shorter), any other is kept whole.
    static Memory withoutIpv4Header(const void* data, uint32_t length);
    // The host of the address with port "0": ICMP has no ports, so a host is
    // known by this form (its printed text is the key of a host).
    static SocketAddress hostOnly(const SocketAddress& address);

private:
    Socket m_socket;
    SocketAddress m_peer;
    // The peer's host as received datagrams name it (numeric, port "0").
    SocketAddress m_peerHost;
    Memory m_pending;
    uint32_t m_timeout = 10000;
    Memory m_buffer;
};

}  // namespace p2ptoolkit
