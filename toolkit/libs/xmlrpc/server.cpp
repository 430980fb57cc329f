#include "toolkit/libs/xmlrpc/server.h"

#include <sys/socket.h>

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xmlrpc/serverconnection.h"

namespace p2ptoolkit::xmlrpc {

namespace {

const char* const kCategory = "xmlrpc.Server";
constexpr int kAcceptTimeoutMs = 10000;
// How long a stopping server lets the answers in progress finish.
constexpr int64_t kDrainMs = 2000;
// After a failed accept (no descriptors left, for one) the pending client
// stays queued and the listener stays readable: pause before the next try.
constexpr uint32_t kFirstBackoffMs = 20;
constexpr uint32_t kMaxBackoffMs = 1000;

ServerConnection* asConnection(DoubleLinkedList::Item* item) noexcept { return static_cast<ServerConnection*>(item); }

}  // namespace

Server::Server() : m_acceptBackoffMs(0) {}

Server::~Server() {
    if (m_listener) {
        try {
            m_listener->close();
        } catch (const Exception& e) {
            P2P_LOG_CAUGHT(e);
        }
        m_listener = nullptr;
    }
    // Connections answering a request finish it first (for a bounded time),
    // so that the answer to a call that stops the server is not cut off.
    const int64_t drainEnd = monotonicMs() + kDrainMs;
    for (;;) {
        reap();
        bool answering = false;
        for (DoubleLinkedList::Item* item = m_connections.head(); item && !answering; item = item->next())
            answering = asConnection(item)->isAnswering();
        if (!answering || monotonicMs() >= drainEnd) break;
        sleepUnlocked(5, noMutex);
    }
    // Wake the others all first, so that they end together, then wait for each.
    for (DoubleLinkedList::Item* item = m_connections.head(); item; item = item->next()) asConnection(item)->closeIo();
    while (DoubleLinkedList::Item* item = m_connections.head()) {
        ServerConnection* connection = asConnection(item);
        connection->join();
        m_connections.remove(connection);
        delete connection;
    }
    // Only now no connection can look a method up any more.
    m_methods.clear();
}

void Server::addMethod(ServerMethod* method) {
    if (!method) return;
    m_methods.set(method->name(), method);
}

void Server::listen(const String& address, int protocol, int backlog) {
    IO* created = IO::create(IO::Server, protocol);
    if (!created) gc::throwNullException();
    m_listener = created;
    m_listener->init();
    m_listener->listen(SocketAddress(address), true, backlog, String());
}

void Server::close() {
    if (m_listener && m_listener->isOpen()) m_listener->close();
}

SocketAddress Server::localAddress() const {
    if (!m_listener) return SocketAddress();
    return static_cast<const IO&>(*m_listener).localAddress();
}

void Server::interrupt() noexcept {
    m_interrupted = true;
    gc::Ptr<IO> listener = m_listener;
    if (!listener) return;
    try {
        listener->shutdown(SHUT_RDWR);
    } catch (...) {
    }
}

void Server::work(uint32_t ms) {
    if (m_interrupted) return;
    if (!m_listener || !m_listener->isOpen()) {
        log(kLogTrace, kCategory, "work", "socket not valid!");
        return;
    }
    uint32_t remaining = ms;
    for (;;) {
        const int64_t start = monotonicMs();
        bool readable = false;
        bool failed = false;
        try {
            readable = m_listener->select(intTimeoutMs(remaining), noMutex);
        } catch (const Exception& e) {
            P2P_LOG_CAUGHT(e);
            failed = true;
        }

        reap();
        if (m_interrupted) return;

        if (readable) {
            gc::Ptr<IO> accepted;
            try {
                accepted = m_listener->accept(kAcceptTimeoutMs, noMutex);
                m_acceptBackoffMs = 0;
            } catch (const Exception& e) {
                P2P_LOG_CAUGHT(e);
                failed = true;
            }
            if (accepted)
                serve(accepted);
            else if (!failed)
                log(kLogTrace, kCategory, "work", "connection not valid!");
        }

        if (failed) {
            m_acceptBackoffMs = m_acceptBackoffMs == 0 ? kFirstBackoffMs : m_acceptBackoffMs * 2;
            if (m_acceptBackoffMs > kMaxBackoffMs) m_acceptBackoffMs = kMaxBackoffMs;
            uint32_t left = remaining;
            if (spendTimeSince(start, left))
                sleepUnlocked(left < m_acceptBackoffMs ? left : m_acceptBackoffMs, noMutex);
        }

        if (!spendTimeSince(start, remaining)) return;
    }
}

uint32_t Server::servedCount() const {
    uint32_t count = 0;
    for (DoubleLinkedList::Item* item = m_connections.head(); item; item = item->next())
        if (asConnection(item)->isServed()) ++count;
    return count;
}

bool Server::makeRoom() {
    // New connections go to the front: the oldest is found from the back.
    DoubleLinkedList::Item* last = m_connections.head();
    while (last && last->next()) last = last->next();
    // A connection whose peer has given up (closed its sending side without
    // a request) goes first, the oldest of them; else the one waiting
    // longest for its peer; one whose bytes are in but not read yet (its
    // thread has not had its turn) only when all are so.
    ServerConnection* abandoned = nullptr;
    ServerConnection* oldestQuiet = nullptr;
    ServerConnection* oldestUnread = nullptr;
    for (DoubleLinkedList::Item* item = last; item && !abandoned; item = item->previous()) {
        ServerConnection* connection = asConnection(item);
        if (!connection->isWaitingForRequest()) continue;
        switch (connection->unreadInput()) {
            case ServerConnection::Input::kAbandoned:
                abandoned = connection;
                break;
            case ServerConnection::Input::kNone:
                if (!oldestQuiet) oldestQuiet = connection;
                break;
            case ServerConnection::Input::kBytes:
                if (!oldestUnread) oldestUnread = connection;
                break;
        }
    }
    ServerConnection* oldest = abandoned ? abandoned : oldestQuiet ? oldestQuiet : oldestUnread;
    // It may complete its request just now: then it keeps its place.
    if (!oldest || !oldest->evict()) return false;
    // A flood closes thousands: the log gets the first and every thousandth.
    if (m_evictions++ % 1000 == 0)
        log(kLogTrace, kCategory, "work",
            String::fromUInt64(m_evictions) +
                " waiting connections closed to make room (abandoned ones first, then the longest waiting)");
    return true;
}

void Server::serve(const gc::Ptr<IO>& accepted) {
    if (servedCount() >= m_limits.maxConnections && !makeRoom()) {
        log(kLogTrace, kCategory, "work", "too many connections: connection closed");
        accepted->close();
        return;
    }
    // An accepted IO that is not open is dropped with the caller's pointer.
    if (!accepted->isOpen()) return;
    ServerConnection* connection = new ServerConnection(this, accepted.get());
    m_connections.pushFront(connection);
    const uint32_t count = m_connections.count();
    if (count % 10 == 0) log(kLogTrace, kCategory, "work", String::fromUInt(count) + " connections opened");
    connection->run();
}

void Server::reap() {
    DoubleLinkedList::Item* item = m_connections.head();
    while (item) {
        DoubleLinkedList::Item* following = item->next();
        ServerConnection* connection = asConnection(item);
        if (!connection->isRunning()) {
            connection->join();
            m_connections.remove(connection);
            delete connection;
        }
        item = following;
    }
}

Value Server::callMethod(const String& name, const Value& params) {
    ServerMethod* method = nullptr;
    if (m_methods.lookup(name, method) && method) return method->execute(params);
    log(kLogTrace, kCategory, "callMethod", String("not found: ") + logEscape(name));
    return Value::faultUnknownMethod;
}

}  // namespace p2ptoolkit::xmlrpc
