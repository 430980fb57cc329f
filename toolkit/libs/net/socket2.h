// p2ptoolkit::Socket: one OS socket for every transport (TCP, UDP, raw ICMP).
// It keeps the options applied to each new OS socket, resolves addresses and
// performs the socket calls with the caller's lock released around each
// blocking one; every failure is thrown as the socket exception family.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/net/errors.h"
#include "toolkit/libs/net/select.h"
#include "toolkit/libs/net/socketaddress.h"

namespace p2ptoolkit {

// The process-wide socket counters: open OS sockets per protocol and live
// Socket objects.
class SocketInit {
public:
    std::atomic<int32_t> udp{0};
    std::atomic<int32_t> tcp{0};
    std::atomic<int32_t> icmp{0};
    std::atomic<int32_t> objs{0};

    static SocketInit& instance() noexcept;
};

class Socket {
public:
    using selectFlags = SelectFlags;

    // What DNSLookup found. `preference` is set by the caller: 0 the first
    // result, 1 the first IPv4 one, 2 the first IPv6 one, 3 ask for IPv4
    // only, 4 for IPv6 only.
    struct Lookup {
        uint16_t family = 0;
        int type = 0;
        int protocol = 0;
        socklen_t length = 0;
        sockaddr_storage address{};
        int preference = 0;
    };

    Socket();
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool isValid() const noexcept { return m_fd.load(std::memory_order_acquire) >= 0; }
    int handle() const noexcept { return m_fd.load(std::memory_order_acquire); }
    void setProtocol(int protocol) noexcept { m_protocol = protocol; }
    int protocol() const noexcept { return m_protocol; }

    // Closes the OS socket. A thread blocked on it is woken (the socket is
    // shut down first) and the descriptor is released when it has left.
    void close();
    void shutdown(int how);
    // The next close resets the connection.
    void setHardClose();
    void setNonBlocking();
    void setBlocking();
    bool isNonBlocking() const noexcept { return m_nonBlocking.load(std::memory_order_acquire); }

    static bool isWouldBlock(int32_t code) noexcept {
        return code == socketerrors::kWouldBlock || code == socketerrors::kInProgress;
    }
    static String errorText(int32_t code);
    [[noreturn]] static void raise(int32_t code) { socketerrors::raise(code); }

    // Options: stored first, applied at once to a valid socket (0 ms leaves
    // the system's setting) and again to every new OS socket. Never throw.
    void recvtimeout(int ms);
    void sendtimeout(int ms);
    void tcpnodelay(bool on);
    void setBroadcast(bool on);
    int recvTimeoutSetting() const noexcept { return m_recvTimeout; }
    int sendTimeoutSetting() const noexcept { return m_sendTimeout; }
    bool nodelaySetting() const noexcept { return m_nodelay; }

    bool DNSLookup(const SocketAddress& address, Lookup& result, int protocol, bool active);
    void bind(const SocketAddress& address, bool reuseAddress);
    // timeoutMs 0 connects blocking; 0xFFFFFFFF waits without limit.
    void connect(const SocketAddress& address, uint32_t timeoutMs, IMutex& lock);
    void listen(int backlog);
    // Leaves `target` invalid when no client came within the time.
    void accept(Socket& target, uint32_t timeoutMs, IMutex& lock);
    void select(selectFlags& flags, uint32_t timeoutMs, IMutex& lock);
    int recv(void* buffer, uint32_t length, IMutex& lock);
    int send(const void* buffer, uint32_t length, IMutex& lock);
    int recvfrom(void* buffer, uint32_t length, SocketAddress& from, IMutex& lock);
    int sendto(const void* buffer, uint32_t length, const SocketAddress& to, IMutex& lock);

    SocketAddress peerAddress() const;
    SocketAddress localAddress() const;

    static void incrCounters(int protocol, int delta);

    static SocketAddress toAddress(const sockaddr* address, socklen_t length) {
        return SocketAddress::fromSockaddr(address, length);
    }
    static bool addressToString(const sockaddr* address, String& out) {
        return SocketAddress::numericText(address, out);
    }
    static bool stringToAddress(int family, const String& text, sockaddr_storage& out) {
        return SocketAddress::parseNumeric(family, text, out);
    }

private:
    class Use;
    class ConnectCleanup;

    // What a transfer that moved 0 bytes means: the peer ended the stream, or
    // nothing went out (a datagram socket is closed then).
    enum class NoBytes { Received, Sent, SentAndClosed };
    // The blocking part of recv, send, recvfrom and sendto: call(fd) on the
    // descriptor held for the call, with the caller's lock released, again
    // when a signal interrupts it. A socket closed before or during the call
    // throws ESocket; a failure raises its code; 0 bytes throw as `noBytes`
    // says. Returns the byte count.
    template <class Call>
    int transfer(const char* method, NoBytes noBytes, IMutex& lock, Call&& call);

    // Makes the OS socket of a lookup result the socket's own, with the
    // stored options applied. Raises on failure.
    int openSocket(const Lookup& found, const char* method);
    // Takes an accepted descriptor as this socket's own.
    void adopt(int fd, int protocol);
    // Waits without raising: the wait's result, errno kept.
    int waitRaw(selectFlags& flags, uint32_t timeoutMs, IMutex& lock);
    int32_t lastError(int err) const noexcept;
    void setBlockingQuietly() noexcept;

    // Descriptor bookkeeping shared with threads blocked in a call.
    int enter() noexcept;
    void leave() noexcept;

    std::atomic<int> m_fd;
    Selector1 m_selector;
    int m_recvTimeout;
    int m_sendTimeout;
    bool m_nodelay;
    bool m_broadcast;
    int m_protocol;
    // The protocol counted when the OS socket was made.
    int m_openProtocol;
    std::atomic<bool> m_nonBlocking;
    std::mutex m_guard;
    int m_users;
    std::vector<int> m_retired;
};

}  // namespace p2ptoolkit
