// p2ptoolkit::SocketServerUdpIO: a bound UDP socket that sorts what it
// receives by sender. The first datagram of a new sender makes a
// VirtualSocketUdpIO, handed out by accept as that peer's connection; later
// datagrams of the sender go into its queue. One thread drives the server
// (select, accept); the virtual sockets may be used on other threads.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/transports/datagramserverio.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(ESocketServerUdpIO, IOException);

class VirtualSocketUdpIO;

class SocketServerUdpIO : public DatagramServerIO<SocketServerUdpIO, VirtualSocketUdpIO> {
public:
    // The largest datagram received whole.
    static constexpr uint32_t kMaxDatagram = 65535;

    SocketServerUdpIO();
    // Detaches the virtual sockets still known and frees those not yet
    // handed out by accept.
    ~SocketServerUdpIO() override;

    const char* className() const override { return "SocketServerUdpIO"; }
    void init() override;
    // Binds (the backlog and the text are not used) and allows broadcast.
    void listen(const SocketAddress& address, bool reuseAddress, int backlog, const String& text) override;
    // True when a new peer waits for accept; datagrams of known peers go into
    // their queues meanwhile. False when the time ran out.
    bool select(int timeoutMs, IMutex& lock) override;
    int protocol() override { return UDP; }

    static IO* create();
    // Registers create() for (server, UDP) and SocketUdpIO::create for (client, UDP).
    static void registerCreators();

private:
    // Hands the datagram to its sender's virtual socket; true when the sender
    // is new (its virtual socket now waits for accept).
    bool deliver(const char* data, uint32_t length, const SocketAddress& from);
};

// Instantiated in socketserverudpio.cpp.
extern template class DatagramServerIO<SocketServerUdpIO, VirtualSocketUdpIO>;

}  // namespace p2ptoolkit
