// p2ptoolkit::xmlrpc::Server: accepts TCP connections on one listening IO and
// serves each on a thread of its own (ServerConnection), dispatching every
// decoded call by method name. The server has no thread of its own: its owner
// calls `work` again and again and decides when to stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/linkedlist.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/net/socketaddress.h"
#include "toolkit/libs/xmlrpc/servermethod.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {

class ServerConnection;

// What the server allows a peer. Set before `listen`; each connection takes
// a copy when it is accepted.
struct ServerLimits {
    // Connections served at once. At the cap a new connection takes the
    // place of one still without a complete request: first one whose peer
    // has closed its sending side without finishing it, else the one that
    // has waited longest for its peer. When every connection is past its
    // request, the new one is closed at once.
    uint32_t maxConnections = 64;
    // Bytes of a request header, up to its blank line.
    uint32_t maxHeader = 64 * 1024;
    // The largest request body (Content-Length) accepted.
    uint32_t maxBody = 1024 * 1024;
    // From the start of a connection until its whole request is in,
    // milliseconds; 0 for none. The method's run and the answer are not
    // bounded by it.
    uint32_t requestDeadlineMs = 30000;
    // Each wait for request bytes and each write of the answer, milliseconds.
    uint32_t ioTimeoutMs = 10000;
};

class Server {
public:
    Server();
    // Closes the listener, wakes every connection still running (its socket
    // is shut down), waits for their threads and deletes them. The methods are
    // left alone.
    virtual ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Registers the method under its name, replacing the pointer of a method
    // registered under that name before (which is left alone). All methods are
    // added before `listen`.
    void addMethod(ServerMethod* method);
    // Creates the listener for `protocol` (0 TCP) and listens on `address`
    // ("host:port"), address reuse on. Failures reach the caller.
    void listen(const String& address, int protocol, int backlog);
    // Serves for about `ms` milliseconds: waits for connections, accepts at
    // most one per pass, starts a thread for each and reaps finished ones.
    void work(uint32_t ms);
    // Closes the listener; connections already accepted go on.
    void close();
    // From any thread: makes the `work` in progress, and every later one,
    // return at once (its listener is shut down). For an owner that is
    // stopping the thread that calls `work`.
    void interrupt() noexcept;
    // The dispatch of one call, on the calling (connection) thread: the
    // method's result, or fault 1 for a name not registered. The method's
    // exceptions pass to the caller.
    Value callMethod(const String& name, const Value& params);

    void setLimits(const ServerLimits& limits) noexcept { m_limits = limits; }
    const ServerLimits& limits() const noexcept { return m_limits; }

    // The listener's bound address (the port the system picked for port 0);
    // the unset address without a listener.
    SocketAddress localAddress() const;
    // Connections held now, finished ones not yet reaped included.
    uint32_t connectionCount() const noexcept { return m_connections.count(); }
    // Connections still being served: neither finished nor closed to make room.
    uint32_t servedCount() const;

private:
    // Joins, unlinks and deletes every connection that released its IO.
    void reap();
    // Takes one accepted IO: served on a new connection thread, or closed at
    // once when the cap is reached and no connection can make room.
    void serve(const gc::Ptr<IO>& accepted);
    // At the cap: closes a connection without a complete request, one whose
    // peer gave up before the one that has waited longest. False when there
    // is none.
    bool makeRoom();

    gc::Ptr<IO> m_listener;
    Dict<String, ServerMethod*, NoMutex> m_methods;
    DoubleLinkedList m_connections;
    ServerLimits m_limits;
    // The pause after a failed accept; doubles while accept keeps failing.
    uint32_t m_acceptBackoffMs;
    // Connections closed to make room, for the log.
    uint64_t m_evictions = 0;
    std::atomic<bool> m_interrupted{false};
};

}  // namespace p2ptoolkit::xmlrpc
