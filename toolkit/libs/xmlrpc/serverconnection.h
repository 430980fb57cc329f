// p2ptoolkit::xmlrpc::ServerConnection: one accepted connection of the
// XML-RPC server, served on a thread of its own. It reads one HTTP request,
// has the server dispatch the call, writes one response with
// "Connection: close" and closes the connection.
//
// The IO belongs to the connection's thread, which closes and releases it as
// its last step, however the request ends. Other threads only ever shut the
// socket down (closeIo) or look at what waits in it unread (unreadInput),
// under the lock that guards the IO pointer.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/linkedlist.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/thread.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/xmlrpc/server.h"

namespace p2ptoolkit::http {
class RequestHeader;
}

namespace p2ptoolkit::xmlrpc {

class ServerConnection : public DoubleLinkedList::Item, public Thread {
public:
    // Nothing is started.
    // Takes the server's limits as they are now.
    ServerConnection(Server* server, IO* io);
    // Waits for the thread; an IO still held (a connection never run) is released.
    ~ServerConnection() override;

    const char* className() const noexcept { return "xmlrpc.ServerConnection"; }

    // Sets the IO's time-outs and starts the thread; returns once it is
    // created. When no thread can be started, the IO is released here.
    void run();
    // True while the connection holds its IO.
    bool isRunning() const;
    // Running and not closed to make room.
    bool isServed() const { return m_state.load() != kEvicted && isRunning(); }
    // Running, without a complete request yet, and not closed to make room.
    bool isWaitingForRequest() const { return m_state.load() == kWaiting && isRunning(); }
    // What the peer sent that the connection's thread has not read yet.
    enum class Input {
        // Nothing: the peer is quiet.
        kNone,
        // Bytes that may still make a request.
        kBytes,
        // The peer closed its sending side (or reset the connection) and no
        // request can come any more: only its end of stream is left unread,
        // or, before the thread's first read, everything it sent holds no
        // end of a request header.
        kAbandoned,
    };
    // From the server's thread, without reading anything.
    Input unreadInput() const;
    // From the server's thread: closes a connection still waiting for its
    // request (its socket is shut down, its thread ends without answering).
    // False when its request is complete by now: it is left alone.
    bool evict();
    // True from a complete request until its answer is written.
    bool isAnswering() const noexcept { return m_answering.load(); }
    // Waits for the thread without limit.
    void join();
    // From another thread: shuts the socket down, which ends a wait, read or
    // write in progress; the connection's thread then closes it.
    void closeIo();

    void main() override;
    // Reads, dispatches and answers the one request.
    void readRequest();

    // The head of the answer to a refused request.
    static const char* const kForbidden;

private:
    // Takes the IO out under the lock, then closes and releases it.
    void releaseIo() noexcept;
    // Why a request is refused (an empty text when it is not).
    String refusal(http::RequestHeader& header) const;

    mutable Mutex m_ioLock;
    gc::Ptr<IO> m_io;
    Server* const m_server;
    const ServerLimits m_limits;
    // Monotonic milliseconds by which the whole request is in (0: no limit).
    int64_t m_deadline;
    std::atomic<bool> m_answering{false};
    // Set by the thread before its first read: from then on the bytes in the
    // socket are no longer all the peer sent.
    std::atomic<bool> m_readStarted{false};
    // kWaiting until the request is complete (kServing) or the server closes
    // the connection to make room (kEvicted); it changes once.
    enum State { kWaiting, kServing, kEvicted };
    std::atomic<int> m_state{kWaiting};
    // Set with kEvicted, before the socket is shut down: the thread then
    // reads nothing more.
    std::atomic<bool> m_evicted{false};
};

}  // namespace p2ptoolkit::xmlrpc
