/*
 * Implements Socket on POSIX sockets. Each blocking call (waitRaw, connect, accept, transfer)
 * holds the descriptor through a Use, which counts users under m_guard, and drops the caller's
 * IMutex only around the system call. A close from another thread can then shut the descriptor
 * down to wake that call and leave the final ::close to the last user, through m_retired. bind and
 * connect resolve with DNSLookup, make a new descriptor with openSocket, then apply the stored
 * options to it. The counters in g_socketInit track live objects and open descriptors per
 * protocol.
 */
#include "toolkit/libs/net/socket2.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/net/io.h"

namespace p2ptoolkit {

namespace {

// Zero-initialised at compile time, so Socket objects built during static initialisation of other
// files can already count themselves.
constinit SocketInit g_socketInit;

// Used only with a nonzero ms, because recvtimeout and sendtimeout return early on 0. Example:
// 2500 gives 2 s and 500000 µs.
timeval toTimeval(int ms) {
    timeval tv{};
    // A negative value (-1) asks for no limit, which the system spells 0.
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    return tv;
}

}  // namespace

SocketInit& SocketInit::instance() noexcept { return g_socketInit; }

// Holds the descriptor for the time of one call, so that a close from another
// thread shuts it down but leaves the number reserved until the call is out.
class Socket::Use {
public:
    // enter returns -1 without counting a user when the socket is closed, so the destructor must
    // not call leave in that case.
    explicit Use(Socket& socket) noexcept : m_socket(socket), fd(socket.enter()) {}
    ~Use() {
        if (fd >= 0) m_socket.leave();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    // Whether the socket was closed (or replaced) since the call began.
    bool closedMeanwhile() const noexcept { return m_socket.handle() != fd; }

private:
    Socket& m_socket;

public:
    const int fd;
};

// The socket starts blocking with no options; the timeouts of 0 leave the system's defaults
// untouched.
Socket::Socket()
    : m_fd(-1),
      m_selector(*this),
      m_recvTimeout(0),
      m_sendTimeout(0),
      m_nodelay(false),
      m_broadcast(false),
      m_protocol(IO::TCP),
      m_openProtocol(IO::TCP),
      m_nonBlocking(false),
      m_users(0) {
    g_socketInit.objs.fetch_add(1);
}

// close moves a descriptor still held by a running Use into m_retired instead of closing it.
Socket::~Socket() {
    if (isValid()) {
        log(kLogTrace, "Socket", "~Socket", "the socket is still valid!");
        close();
    }
    g_socketInit.objs.fetch_sub(1);
    // A call that is still running cannot be waited for here; close what it kept.
    for (int fd : m_retired) ::close(fd);
}

// Reading m_fd and counting the user under the same mutex as close means close either sees this
// user or this call sees -1. A descriptor can never be closed between the two steps.
int Socket::enter() noexcept {
    std::lock_guard<std::mutex> hold(m_guard);
    int fd = m_fd.load(std::memory_order_acquire);
    if (fd >= 0) ++m_users;
    return fd;
}

// The retired descriptors are closed outside the lock, and only by the thread that brings the user
// count to 0.
void Socket::leave() noexcept {
    std::vector<int> done;
    {
        std::lock_guard<std::mutex> hold(m_guard);
        if (--m_users == 0) done.swap(m_retired);
    }
    for (int fd : done) ::close(fd);
}

void Socket::close() {
    int fd;
    bool now;
    {
        std::lock_guard<std::mutex> hold(m_guard);
        // The exchange to -1 lets one close proceed; a second or concurrent close sees -1 and
        // returns without touching the counters.
        fd = m_fd.exchange(-1, std::memory_order_acq_rel);
        if (fd < 0) return;
        now = m_users == 0;
        if (!now) {
            // Wakes the threads blocked on it; the last one out closes it.
            ::shutdown(fd, SHUT_RDWR);
            m_retired.push_back(fd);
        }
    }
    // The protocol counter drops when the socket is closed logically, even if the descriptor
    // itself waits in m_retired.
    if (now) ::close(fd);
    incrCounters(m_openProtocol, -1);
}

void Socket::shutdown(int how) {
    int fd = handle();
    if (fd >= 0) ::shutdown(fd, how);
}

void Socket::setHardClose() {
    int fd = handle();
    if (fd < 0) return;
    // l_onoff 1 with l_linger 0.
    linger value{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

void Socket::setNonBlocking() {
    int on = 1;
    // The flag changes only after the ioctl succeeds, because lastError maps errors by this mode.
    if (::ioctl(handle(), FIONBIO, &on) != 0) raise(lastError(errno));
    m_nonBlocking.store(true, std::memory_order_release);
}

void Socket::setBlocking() {
    int off = 0;
    if (::ioctl(handle(), FIONBIO, &off) != 0) raise(lastError(errno));
    m_nonBlocking.store(false, std::memory_order_release);
}

// Used on cleanup paths: the ioctl result is ignored and the flag is cleared anyway.
void Socket::setBlockingQuietly() noexcept {
    int off = 0;
    ::ioctl(handle(), FIONBIO, &off);
    m_nonBlocking.store(false, std::memory_order_release);
}

// The same errno can map to a different code depending on whether the socket is in non-blocking
// mode.
int32_t Socket::lastError(int err) const noexcept { return socketerrors::fromErrno(err, isNonBlocking()); }

String Socket::errorText(int32_t code) { return socketerrors::text(code); }

void Socket::recvtimeout(int ms) {
    // The value is stored even while no socket is open, so bind and connect can apply it to the
    // next descriptor. A negative value becomes a zero timeval, which means no limit.
    m_recvTimeout = ms;
    int fd = handle();
    if (fd < 0 || ms == 0) return;
    timeval tv = toTimeval(ms);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        log(kLogTrace, "Socket", "recvtimeout", "Error");
}

void Socket::sendtimeout(int ms) {
    m_sendTimeout = ms;
    int fd = handle();
    if (fd < 0 || ms == 0) return;
    timeval tv = toTimeval(ms);
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        log(kLogTrace, "Socket", "sendtimeout", "Error");
}

void Socket::tcpnodelay(bool on) {
    // A request to turn the option off when it was never on makes no system call.
    if (!m_nodelay && !on) return;
    m_nodelay = on;
    int fd = handle();
    if (fd < 0) return;
    int value = on ? 1 : 0;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0)
        log(kLogTrace, "Socket", "tcpnodelay", "Cannot set TCP_NODELAY");
}

void Socket::setBroadcast(bool on) {
    if (!m_broadcast && !on) return;
    m_broadcast = on;
    int fd = handle();
    if (fd < 0) return;
    int value = on ? 1 : 0;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

void Socket::incrCounters(int protocol, int delta) {
    SocketInit& c = g_socketInit;
    // An unknown protocol changes no counter but still reaches the trace below.
    if (protocol == IO::TCP)
        c.tcp.fetch_add(delta);
    else if (protocol == IO::UDP)
        c.udp.fetch_add(delta);
    else if (protocol == IO::ICMP)
        c.icmp.fetch_add(delta);
    int32_t tcp = c.tcp.load();
    // The trace fires whenever the TCP count is a multiple of 50, including 0. For example, it
    // fires after the last TCP socket closes, or on any UDP change while no TCP socket is open.
    if (tcp % 50 == 0) {
        log(kLogTrace, "Socket", "incrCounters",
            String::fromInt(c.udp.load()) + " UDP, " + String::fromInt(tcp) + " TCP, " +
                String::fromInt(c.objs.load()) + " Objs");
    }
}

bool Socket::DNSLookup(const SocketAddress& address, Lookup& result, int protocol, bool active) {
    if (address.host().isEmpty()) {
        log(kLogError, "Socket", "DNSLookup", "ip is empty");
        return false;
    }
    if (address.port().isEmpty()) {
        log(kLogError, "Socket", "DNSLookup", "port is empty");
        return false;
    }
    addrinfo hints{};
    hints.ai_flags = active ? 0 : AI_PASSIVE;
    // Preferences 3 and 4 let the resolver filter by family. Preferences 1 and 2 ask for all
    // families and pick from the list below. Preference 0 takes the first entry.
    hints.ai_family = result.preference == 3 ? AF_INET : result.preference == 4 ? AF_INET6 : AF_UNSPEC;
    bool withService = true;
    switch (protocol) {
        case IO::TCP:
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            break;
        case IO::UDP:
            hints.ai_socktype = SOCK_DGRAM;
            hints.ai_protocol = IPPROTO_UDP;
            break;
        case IO::ICMP:
            // Raw ICMP has no port, so the service is left out and the passive flag cleared.
            hints.ai_socktype = SOCK_RAW;
            hints.ai_protocol = IPPROTO_ICMP;
            hints.ai_flags = 0;
            withService = false;
            break;
        default:
            break;
    }
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(address.host().c_str(), withService ? address.port().c_str() : nullptr, &hints, &list);
    if (rc != 0) {
        log(kLogError, "Socket", "DNSLookup", String("getaddrinfo() ") + errorText(socketerrors::fromResolver(rc)));
        return false;
    }
    const addrinfo* chosen = list;
    // Example: preference 2 with a list of two IPv4 entries and then one IPv6 entry picks the
    // third. If no entry matches, the log reports how many entries were examined.
    if (result.preference == 1 || result.preference == 2) {
        int wanted = result.preference == 1 ? AF_INET : AF_INET6;
        uint32_t looked = 0;
        chosen = nullptr;
        for (const addrinfo* p = list; p; p = p->ai_next) {
            ++looked;
            if (p->ai_family == wanted) {
                chosen = p;
                break;
            }
        }
        if (!chosen) {
            log(kLogError, "Socket", "DNSLookup", String("no address match in ") + String::fromUInt(looked));
            ::freeaddrinfo(list);
            return false;
        }
    }
    result.family = static_cast<uint16_t>(chosen->ai_family);
    result.type = chosen->ai_socktype;
    result.protocol = chosen->ai_protocol;
    // The length is clamped to the storage size, and the storage is zeroed first so no bytes from
    // an earlier lookup remain past the copied length.
    result.length = chosen->ai_addrlen <= sizeof result.address ? chosen->ai_addrlen : sizeof result.address;
    std::memset(&result.address, 0, sizeof result.address);
    std::memcpy(&result.address, chosen->ai_addr, result.length);
    ::freeaddrinfo(list);
    return true;
}

int Socket::openSocket(const Lookup& found, const char* method) {
    // Any open descriptor is closed first, so its protocol counter is decremented before the new
    // one is counted.
    if (isValid()) close();
    // raise does not return, so on failure m_fd is left at -1.
    int fd = ::socket(found.family, found.type | SOCK_CLOEXEC, found.protocol);
    if (fd < 0) {
        int err = errno;
        log(kLogTrace, "Socket", method, "cannot create socket");
        raise(socketerrors::fromErrno(err, false));
    }
    if (found.family == AF_INET6) {
        int on = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    {
        std::lock_guard<std::mutex> hold(m_guard);
        // The store is made under m_guard, so enter and close never see a half-made change.
        m_fd.store(fd, std::memory_order_release);
    }
    // A new descriptor is in blocking mode, so the flag is reset to match it.
    m_nonBlocking.store(false, std::memory_order_release);
    // The protocol counted is kept separately, so a later setProtocol does not make close
    // decrement the wrong counter.
    m_openProtocol = m_protocol;
    incrCounters(m_openProtocol, 1);
    return fd;
}

void Socket::adopt(int fd, int protocol) {
    if (isValid()) close();
    // The accepted descriptor takes the listener's protocol, which is also stored as this socket's
    // protocol for later lookups and transfers.
    m_protocol = protocol;
    {
        std::lock_guard<std::mutex> hold(m_guard);
        m_fd.store(fd, std::memory_order_release);
    }
    m_nonBlocking.store(false, std::memory_order_release);
    m_openProtocol = protocol;
    incrCounters(protocol, 1);
}

void Socket::bind(const SocketAddress& address, bool reuseAddress) {
    Lookup found;
    // Passive lookup: the address is used for the local end.
    if (!DNSLookup(address, found, m_protocol, false)) P2P_THROW(ESocketLookupFailed);
    int fd = openSocket(found, "bind");
    // On Linux SO_REUSEADDR lets a listener reuse a port whose old connections
    // linger, but a second listener on a live port still fails.
    int reuse = reuseAddress ? 1 : 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // Options are applied before binding, so a failed bind discards a socket that already had
    // them.
    recvtimeout(m_recvTimeout);
    sendtimeout(m_sendTimeout);
    tcpnodelay(m_nodelay);
    if (m_broadcast) setBroadcast(true);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&found.address), found.length) != 0) {
        // errno is saved before close, which makes further system calls that may overwrite it.
        int err = errno;
        close();
        raise(socketerrors::fromErrno(err, false));
    }
}

int Socket::waitRaw(selectFlags& flags, uint32_t timeoutMs, IMutex& lock) {
    if (!isValid()) P2P_THROW(ESocket);
    // The descriptor is held before the caller's lock is released, so a concurrent close shows up
    // as closedMeanwhile and not as a wait on a reused number.
    Use use(*this);
    m_selector.prepare(flags);
    // prepare reads the socket's current handle; if that handle is not the held one, the socket
    // changed between the two steps.
    if (use.fd < 0 || m_selector.preparedHandle() != use.fd) P2P_THROW(ESocket);
    int rc;
    int err;
    {
        Unlock unlocked(lock);
        rc = m_selector.wait(flags, timeoutMs);
        // errno is captured before Unlock's destructor relocks, since relocking may change it.
        err = errno;
    }
    if (use.closedMeanwhile()) P2P_THROW(ESocket);
    // Flags are copied back only after a completed wait; on error they keep what prepare left.
    if (rc >= 0) m_selector.result(flags);
    // errno is restored so select and connect can map the wait's own error.
    errno = err;
    return rc;
}

void Socket::select(selectFlags& flags, uint32_t timeoutMs, IMutex& lock) {
    int rc = waitRaw(flags, timeoutMs, lock);
    // A timeout (rc 0) is not an error: the caller sees it through the cleared flags.
    if (rc == -1) {
        int err = errno;
        log(kLogTrace, "Socket", "select", "poll error");
        raise(lastError(err));
    }
}

// Closes the half-made socket of a connect that leaves early, set back to
// blocking mode first when connect switched it. A socket that another thread
// closed (or made anew) meanwhile is not this connect's to close.
class Socket::ConnectCleanup {
public:
    ConnectCleanup(Socket& socket, int fd) noexcept : m_socket(socket), m_fd(fd) {}
    ~ConnectCleanup() {
        // A handle that no longer equals the connect's descriptor belongs to whoever closed or
        // reopened the socket meanwhile.
        if (!m_armed || m_socket.handle() != m_fd) return;
        if (m_switched) m_socket.setBlockingQuietly();
        m_socket.close();
    }
    ConnectCleanup(const ConnectCleanup&) = delete;
    ConnectCleanup& operator=(const ConnectCleanup&) = delete;

    void switchedToNonBlocking() noexcept { m_switched = true; }
    // Connected: the socket stays.
    void keep() noexcept { m_armed = false; }

private:
    Socket& m_socket;
    const int m_fd;
    bool m_switched = false;
    bool m_armed = true;
};

void Socket::connect(const SocketAddress& address, uint32_t timeoutMs, IMutex& lock) {
    Lookup found;
    if (!DNSLookup(address, found, m_protocol, true)) P2P_THROW(ESocketLookupFailed);
    const int fd = openSocket(found, "connect");
    ConnectCleanup cleanup(*this, fd);
    recvtimeout(m_recvTimeout);
    sendtimeout(m_sendTimeout);
    tcpnodelay(m_nodelay);
    if (m_broadcast) setBroadcast(true);
    // A timeout turns on non-blocking mode, so connect returns at once and the wait below enforces
    // the limit.
    if (timeoutMs != 0) {
        setNonBlocking();
        cleanup.switchedToNonBlocking();
    }
    int rc;
    int err = 0;
    {
        Use use(*this);
        // Another thread closed or replaced the socket between openSocket and here.
        if (use.fd != fd) P2P_THROW(ESocket);
        {
            Unlock unlocked(lock);
            rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&found.address), found.length);
            if (rc != 0) err = errno;
        }
        if (use.closedMeanwhile()) P2P_THROW(ESocket);
    }
    if (rc == 0) {
        // Immediate success, which can happen for local or datagram peers. Blocking mode is
        // restored and the descriptor kept.
        if (timeoutMs != 0) setBlocking();
        cleanup.keep();
        return;
    }
    const int32_t code = lastError(err);
    // A timed attempt goes on while it is in progress, a blocking one when a
    // signal interrupted it (it goes on by itself). Any other failure has its
    // answer already: the socket would look writable afterwards without any
    // pending error.
    const bool goesOn = timeoutMs != 0 ? isWouldBlock(code) : err == EINTR;
    if (!goesOn) raise(code);
    selectFlags flags;
    flags.write = true;
    // Example: a blocking connect interrupted by a signal waits here without limit, while
    // timeoutMs 3000 waits 3000 ms for writability.
    const int waited = waitRaw(flags, timeoutMs == 0 ? 0xFFFFFFFFu : timeoutMs, lock);
    if (waited <= 0 || !flags.write) {
        const int waitErr = errno;
        log(kLogTrace, "Socket", "connect",
            String("error during select or socket not writable, rc=") + String::fromInt(waited));
        // waited 0 means the time ran out; -1 keeps the wait's errno. raise throws, so the cleanup
        // closes the socket.
        raise(waited == 0 ? socketerrors::kTimedOut : socketerrors::fromErrno(waitErr, false));
    }
    int result = 0;
    socklen_t size = sizeof result;
    // SO_ERROR holds the final result of a connect that went on in the background; 0 means
    // connected.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) {
        log(kLogTrace, "Socket", "connect", "unable to read connect result");
        P2P_THROW(ESocket);
    }
    if (result != 0) {
        log(kLogTrace, "Socket", "connect", "unable to connect to server");
        P2P_THROW(ESocketConnectionReset);
    }
    cleanup.keep();
    // The socket ends in blocking mode whichever path connected it.
    setBlockingQuietly();
}

void Socket::listen(int backlog) {
    if (::listen(handle(), backlog) != 0) {
        int err = errno;
        log(kLogTrace, "Socket", "listen", String("cannot listen to the socket: ") + localAddress().toString());
        raise(lastError(err));
    }
}

void Socket::accept(Socket& target, uint32_t timeoutMs, IMutex& lock) {
    selectFlags flags;
    flags.read = true;
    flags.except = true;
    select(flags, timeoutMs, lock);
    // No pending client within the time: nothing is accepted and target is not touched.
    if (!flags.read) return;
    if (!isValid()) P2P_THROW(ESocket);
    int fd;
    int err = 0;
    {
        Use use(*this);
        if (use.fd < 0) P2P_THROW(ESocket);
        {
            Unlock unlocked(lock);
            // The descriptor is made close-on-exec, and the peer address is not collected here.
            // Interrupted calls are retried.
            do {
                fd = ::accept4(use.fd, nullptr, nullptr, SOCK_CLOEXEC);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) err = errno;
        }
        if (use.closedMeanwhile()) {
            // The accepted descriptor is closed here, because nothing else would own it once this
            // call throws.
            if (fd >= 0) ::close(fd);
            P2P_THROW(ESocket);
        }
    }
    if (fd < 0) {
        log(kLogError, "Socket", "accept", String("bad accept for: ") + localAddress().toString());
        raise(lastError(err));
    }
    // adopt closes whatever target held before and counts the new descriptor under this socket's
    // protocol.
    target.adopt(fd, m_protocol);
}

template <class Call>
int Socket::transfer(const char* method, NoBytes noBytes, IMutex& lock, Call&& call) {
    ssize_t n;
    int err = 0;
    {
        // The descriptor is held before the caller's lock goes, so the call
        // works on the socket the caller saw; a close or a new socket from
        // another thread meanwhile shows as closed.
        Use use(*this);
        if (use.fd < 0) P2P_THROW(ESocket);
        Unlock unlocked(lock);
        do {
            n = call(use.fd);
        } while (n < 0 && errno == EINTR);
        if (n < 0) err = errno;
        // The closed check is skipped after a positive count: bytes already moved are reported
        // even if a close raced with the call.
        if (n <= 0 && use.closedMeanwhile()) P2P_THROW(ESocket);
    }
    if (n < 0) raise(lastError(err));
    if (n == 0) {
        // Only sendto uses this case. The socket is closed before throwing, so a datagram socket
        // that sent nothing cannot be used further.
        if (noBytes == NoBytes::SentAndClosed) {
            close();
            P2P_THROW(ESocketNullByteSent);
        }
        log(kLogTrace, "Socket", method, "Connection reset by peer");
        if (noBytes == NoBytes::Received) P2P_THROW(ESocketNullByteRecv);
        P2P_THROW(ESocketNullByteSent);
    }
    return static_cast<int>(n);
}

int Socket::recv(void* buffer, uint32_t length, IMutex& lock) {
    if (!isValid()) P2P_THROW(ESocket);
    // A zero-length call returns before the system call, since its 0 result would be read as the
    // peer closing.
    if (length == 0) return 0;
    return transfer("recv", NoBytes::Received, lock, [&](int fd) { return ::recv(fd, buffer, length, 0); });
}

int Socket::send(const void* buffer, uint32_t length, IMutex& lock) {
    if (!isValid()) P2P_THROW(ESocket);
    if (length == 0) return 0;
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
    return transfer("send", NoBytes::Sent, lock, [&](int fd) { return ::send(fd, buffer, length, MSG_NOSIGNAL); });
}

int Socket::recvfrom(void* buffer, uint32_t length, SocketAddress& from, IMutex& lock) {
    if (!isValid()) P2P_THROW(ESocket);
    sockaddr_storage source{};
    socklen_t sourceLength = sizeof source;
    const int n = transfer("recvfrom", NoBytes::Received, lock, [&](int fd) {
        // The length is reset on every retry, because recvfrom overwrites it with the source's
        // actual size.
        sourceLength = sizeof source;
        return ::recvfrom(fd, buffer, length, 0, reinterpret_cast<sockaddr*>(&source), &sourceLength);
    });
    // from is filled only when bytes were received, since every other outcome throws.
    from = toAddress(reinterpret_cast<const sockaddr*>(&source), sourceLength);
    return n;
}

int Socket::sendto(const void* buffer, uint32_t length, const SocketAddress& to, IMutex& lock) {
    if (!isValid()) P2P_THROW(ESocket);
    if (length == 0) return 0;
    Lookup found;
    // The destination is resolved on every call, with the socket's current protocol.
    if (!DNSLookup(to, found, m_protocol, true)) P2P_THROW(ESocketLookupFailed);
    return transfer("sendto", NoBytes::SentAndClosed, lock, [&](int fd) {
        return ::sendto(fd, buffer, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&found.address),
                        found.length);
    });
}

SocketAddress Socket::peerAddress() const {
    int fd = handle();
    // An unset address is returned when the socket is closed or the system call fails, never an
    // exception; the same holds for localAddress.
    if (fd < 0) return SocketAddress();
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return SocketAddress();
    return toAddress(reinterpret_cast<const sockaddr*>(&address), length);
}

SocketAddress Socket::localAddress() const {
    int fd = handle();
    if (fd < 0) return SocketAddress();
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return SocketAddress();
    return toAddress(reinterpret_cast<const sockaddr*>(&address), length);
}

}  // namespace p2ptoolkit
