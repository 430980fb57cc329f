// p2ptoolkit::SocketServerIcmpIO: a raw ICMP socket that receives from any
// host and sorts what it receives by sending host. The first datagram of a
// new host makes a VirtualSocketIcmpIO, handed out by accept; later datagrams
// of the host go into its bounded queue, and while that queue is full the
// server waits for its reader (or for the virtual socket or the server to
// close). One thread drives the server; the virtual sockets may be used on
// other threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/net/socket2.h"
#include "toolkit/libs/transports/socketserverudpio.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(ESocketServerIcmpIO, IOException);

class VirtualSocketIcmpIO;

// A period measured from a start time.
struct TimerData {
    int64_t start = 0;

    // The milliseconds of `period` left at `now`. 0 when the period is used
    // up, and the timer starts again at `now`; 0 as well, with a log line,
    // when `now` lies before the start.
    uint32_t signaled(uint32_t period, int64_t now);
};

class SocketServerIcmpIO : public IO {
public:
    using Link = ServerLink<SocketServerIcmpIO>;

    SocketServerIcmpIO();
    // Detaches the virtual sockets still known and frees those not yet
    // handed out by accept.
    ~SocketServerIcmpIO() override;

    const char* className() const override { return "SocketServerIcmpIO"; }
    bool isOpen() const override;
    void init() override;
    // As SocketServerUdpIO::accept.
    IO* accept(int timeoutMs, IMutex& lock) override;
    // Binds, never reusing the address.
    void listen(const SocketAddress& address, bool reuseAddress, int backlog, const String& text) override;
    void shutdown(int how) override;
    void close() override;
    // True when a new host waits for accept; datagrams of known hosts go into
    // their queues meanwhile. False when the time ran out.
    bool select(int timeoutMs, IMutex& lock) override;
    bool hasData(bool readable) override { return readable; }
    SocketAddress localAddress() const override;
    int handle() override;
    int protocol() override { return ICMP; }

    // Sends one datagram to the host; 0 when the socket is not open.
    int sendTo(const void* data, uint32_t length, const SocketAddress& peer, IMutex& lock);
    void removeVirtual(VirtualSocketIcmpIO* virtualSocket);
    // Queues a virtual socket for accept; the server owns it until then.
    void pushAccepted(VirtualSocketIcmpIO* virtualSocket);

    const gc::Ptr<Link>& link() const noexcept { return m_link; }
    Socket& socket() noexcept { return m_socket; }
    uint32_t peerCount();
    uint32_t acceptedCount();

    static IO* create();
    // Registers SocketIcmpIO::create for (client, ICMP) and create() for (server, ICMP).
    static void registerCreators();

private:
    bool deliver(const Memory& payload, const SocketAddress& host);

    Socket m_socket;
    gc::Ptr<Link> m_link;
    Mutex m_peersLock;
    Dict<String, VirtualSocketIcmpIO*> m_peers;
    std::deque<VirtualSocketIcmpIO*> m_accepted;
    std::atomic<bool> m_closed{false};
    Memory m_buffer;
};

}  // namespace p2ptoolkit
