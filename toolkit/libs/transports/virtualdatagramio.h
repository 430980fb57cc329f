// p2ptoolkit::VirtualDatagramIO: what the virtual sockets of the datagram
// servers (UDP, ICMP) share: one remote peer, written to through the server's
// socket, reached over the server's link. Once the server is gone the socket
// is detached: not open, handle -1, writes and localAddress fail. How the
// peer's datagrams are queued and read is each virtual socket's own.
//
// Owner is the server class, Self the derived class (the one the server files
// under the peer). Self implements throwError(), which throws its own exception.
#pragma once

#include <atomic>

#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/net/socket2.h"

namespace p2ptoolkit {

template <class Owner, class Self>
class VirtualDatagramIO : public IO {
public:
    bool isOpen() const override;
    int write(const String& data, IMutex& lock) override { return write(data.data(), data.length(), lock); }
    // fail() when detached or when the server's socket fails.
    int write(const void* data, unsigned length, IMutex& lock) override;
    SocketAddress peerAddress() const override { return m_peer; }
    // fail() when detached.
    SocketAddress localAddress() const override;
    int handle() override;

protected:
    // A null server makes a detached socket.
    VirtualDatagramIO(Owner* server, const SocketAddress& peer)
        : m_link(server ? server->link() : gc::Ptr<typename Owner::Link>()),
          m_attached(server != nullptr),
          m_peer(peer) {}
    ~VirtualDatagramIO() override = default;

    // Makes the server forget this socket (once); the link is no longer used.
    void leaveServer();
    // Throws the derived socket's exception.
    [[noreturn]] void fail() const { static_cast<const Self*>(this)->throwError(); }

    gc::Ptr<typename Owner::Link> m_link;
    // Cleared by leaveServer.
    std::atomic<bool> m_attached;
    SocketAddress m_peer;
};

template <class Owner, class Self>
bool VirtualDatagramIO<Owner, Self>::isOpen() const {
    if (!m_attached.load()) return false;
    return m_link->with([](Owner* server) { return server && server->isOpen(); });
}

template <class Owner, class Self>
void VirtualDatagramIO<Owner, Self>::leaveServer() {
    if (m_attached.exchange(false)) {
        m_link->with([this](Owner* server) {
            if (server) server->removeVirtual(static_cast<Self*>(this));
        });
    }
}

template <class Owner, class Self>
int VirtualDatagramIO<Owner, Self>::write(const void* data, unsigned length, IMutex& lock) {
    if (!m_attached.load()) fail();
    // The link is never held while the caller's lock is taken back.
    Unlock released(lock);
    return m_link->with([&](Owner* server) -> int {
        if (!server) fail();
        try {
            return server->sendTo(data, length, m_peer, noMutex);
        } catch (const ESocket&) {
            fail();
        }
    });
}

template <class Owner, class Self>
SocketAddress VirtualDatagramIO<Owner, Self>::localAddress() const {
    SocketAddress local;
    bool attached = m_attached.load() && m_link->with([&](Owner* server) {
        if (!server) return false;
        local = server->localAddress();
        return true;
    });
    if (!attached) fail();
    return local;
}

template <class Owner, class Self>
int VirtualDatagramIO<Owner, Self>::handle() {
    if (!m_attached.load()) return -1;
    return m_link->with([](Owner* server) { return server ? server->handle() : -1; });
}

}  // namespace p2ptoolkit
