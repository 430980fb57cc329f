// p2ptoolkit::SocketServerIcmpIO: a raw ICMP socket that receives from any
// host and sorts what it receives by sending host. The first datagram of a
// new host makes a VirtualSocketIcmpIO, handed out by accept; later datagrams
// of the host go into its bounded queue, and while that queue is full the
// server waits for its reader (or for the virtual socket or the server to
// close). One thread drives the server; the virtual sockets may be used on
// other threads.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/transports/datagramserverio.h"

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

class SocketServerIcmpIO : public DatagramServerIO<SocketServerIcmpIO, VirtualSocketIcmpIO> {
public:
    SocketServerIcmpIO();
    // Detaches the virtual sockets still known and frees those not yet
    // handed out by accept.
    ~SocketServerIcmpIO() override;

    const char* className() const override { return "SocketServerIcmpIO"; }
    void init() override;
    // Binds, never reusing the address.
    void listen(const SocketAddress& address, bool reuseAddress, int backlog, const String& text) override;
    // True when a new host waits for accept; datagrams of known hosts go into
    // their queues meanwhile (waiting while a queue is full). False when the
    // time ran out.
    bool select(int timeoutMs, IMutex& lock) override;
    int protocol() override { return ICMP; }

    static IO* create();
    // Registers SocketIcmpIO::create for (client, ICMP) and create() for (server, ICMP).
    static void registerCreators();

private:
    // Hands the payload to its host's virtual socket, waiting for room in a
    // full queue; true when the host is new.
    bool deliver(const Memory& payload, const SocketAddress& host);
};

// Instantiated in socketservericmpio.cpp.
extern template class DatagramServerIO<SocketServerIcmpIO, VirtualSocketIcmpIO>;

}  // namespace p2ptoolkit
