#include "toolkit/libs/xmlrpc/serverconnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "toolkit/libs/base/ascii.h"
#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/http/request.h"
#include "toolkit/libs/xmlrpc/httpmessage.h"
#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

namespace {

const char* const kCategory = "xmlrpc.ServerConnection";
const char* const kReadCategory = "xmlrpc::ServerConnection";

const char kResponseHead[] =
    "HTTP/1.1 200 OK\r\nServer: Korvel-RPC v1.0\r\nConnection: close\r\nContent-Type: text/xml\r\nContent-length: ";
const char kSuccessHead[] = "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t";
const char kSuccessTail[] = "\r\n</param></params></methodResponse>\r\n";
const char kFaultHead[] = "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t";
const char kFaultTail[] = "\r\n</fault></methodResponse>\r\n";

template <size_t N>
String literal(const char (&text)[N]) noexcept {
    return String(text, static_cast<uint32_t>(N - 1));
}

bool isDigits(const char* p, const char* end) noexcept {
    if (p == end) return false;
    for (; p < end; ++p)
        if (!isDigit(*p)) return false;
    return true;
}

// "127.a.b.c" with four numbers of at most three digits, each below 256.
bool isLoopbackQuad(const char* p, const char* end) noexcept {
    int parts = 0;
    while (p <= end) {
        const char* dot = p;
        while (dot < end && *dot != '.') ++dot;
        if (!isDigits(p, dot) || dot - p > 3) return false;
        int number = 0;
        for (const char* d = p; d < dot; ++d) number = number * 10 + (*d - '0');
        if (number > 255 || (parts == 0 && number != 127)) return false;
        ++parts;
        if (dot == end) break;
        p = dot + 1;
    }
    return parts == 4;
}

// A Host value that names this machine's loopback interface: "localhost",
// an address of 127.0.0.0/8 or "[::1]", each with an optional ":" and port.
bool isLoopbackHost(const String& value) noexcept {
    const char* p = value.data();
    const char* end = p + value.length();
    const char* hostEnd;
    const char* portAt;
    if (p < end && *p == '[') {
        const char* close = p;
        while (close < end && *close != ']') ++close;
        if (close == end || String(p + 1, static_cast<uint32_t>(close - p - 1)) != "::1") return false;
        hostEnd = close + 1;
        portAt = hostEnd;
    } else {
        hostEnd = p;
        while (hostEnd < end && *hostEnd != ':') ++hostEnd;
        portAt = hostEnd;
        String host(p, static_cast<uint32_t>(hostEnd - p));
        if (!host.equalsIgnoreCase("localhost") && !isLoopbackQuad(p, hostEnd)) return false;
    }
    if (portAt == end) return true;
    return *portAt == ':' && isDigits(portAt + 1, end);
}

// How much of what a half-closed peer sent is looked at for the end of a header.
constexpr size_t kPeekBytes = 4096;

// Whether the bytes may hold the blank line that ends a header ("\n\n" or
// "\r\n\r\n"; any "\n\r\n" counts, to be safe).
bool mayEndHeader(const char* bytes, size_t length) noexcept {
    for (size_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] != '\n') continue;
        if (bytes[i + 1] == '\n' || (bytes[i + 1] == '\r' && i + 2 < length && bytes[i + 2] == '\n')) return true;
    }
    return false;
}

}  // namespace

const char* const ServerConnection::kForbidden =
    "HTTP/1.1 403 Forbidden\r\nServer: Korvel-RPC v1.0\r\nConnection: close\r\nContent-length: 0\r\n\r\n";

ServerConnection::ServerConnection(Server* server, IO* io)
    : Thread(String("xmlrpc-serv-con"), 0, true),
      m_io(io),
      m_server(server),
      m_limits(server ? server->limits() : ServerLimits()),
      m_deadline(0) {}

ServerConnection::~ServerConnection() {
    Thread::join(kInfinite);
    bool held;
    {
        Lock hold(m_ioLock);
        held = static_cast<bool>(m_io);
    }
    if (held) {
        releaseIo();
        log(kLogTrace, kCategory, "~ServerConnection", "io is valid!");
    }
}

void ServerConnection::run() {
    gc::Ptr<IO> io;
    {
        Lock hold(m_ioLock);
        io = m_io;
    }
    if (!io) {
        log(kLogTrace, kCategory, "run", "io is not valid!");
    } else {
        if (!io->isOpen()) log(kLogTrace, kCategory, "run", "io is not valid 2!");
        io->setRecvTimeout(intTimeoutMs(m_limits.ioTimeoutMs));
        io->setSendTimeout(intTimeoutMs(m_limits.ioTimeoutMs));
    }
    m_deadline = m_limits.requestDeadlineMs == 0 ? 0 : monotonicMs() + m_limits.requestDeadlineMs;
    // The accept loop does not wait for the new thread to get going: nothing
    // it does next depends on that, and the wait would serialise every
    // connection behind the scheduler.
    Thread::run(true);
    // No thread could be made: nobody else would let the connection go.
    if (!Thread::isRunning() && !Thread::isFinished()) {
        log(kLogError, kCategory, "run", "no thread for the connection");
        releaseIo();
    }
}

bool ServerConnection::isRunning() const {
    Lock hold(m_ioLock);
    return static_cast<bool>(m_io);
}

void ServerConnection::join() { Thread::join(kInfinite); }

ServerConnection::Input ServerConnection::unreadInput() const {
    // Under the lock the descriptor cannot be closed by the connection's
    // thread (which may be ending the connection just now).
    Lock hold(m_ioLock);
    const int fd = m_io && m_io->isOpen() ? m_io->handle() : -1;
    if (fd < 0) return Input::kNone;
    pollfd ready{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&ready, 1, 0) <= 0) return Input::kNone;
    // Reset, or closed both ways: nothing comes and nothing can be answered.
    if ((ready.revents & (POLLERR | POLLHUP)) != 0) return Input::kAbandoned;
    if ((ready.revents & (POLLIN | POLLRDHUP)) == 0) return Input::kNone;
    // Readable: bytes, or the end of stream alone (a peek of none).
    char peeked[kPeekBytes];
    const ssize_t n = ::recv(fd, peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return Input::kAbandoned;
    if (n < 0) return errno == EAGAIN || errno == EINTR ? Input::kNone : Input::kAbandoned;
    if ((ready.revents & POLLRDHUP) == 0) return Input::kBytes;
    // Bytes, then the end of stream. Before the thread's first read (looked
    // at after the peek) they are all the peer sent: without the blank line
    // that ends a header they can never make a request. Bytes under a TLS
    // layer are not the request's own and are not judged.
    if (static_cast<size_t>(n) == sizeof peeked || m_readStarted.load() || m_io->getTlsLayer()) return Input::kBytes;
    return mayEndHeader(peeked, static_cast<size_t>(n)) ? Input::kBytes : Input::kAbandoned;
}

bool ServerConnection::evict() {
    int expected = kWaiting;
    if (!m_state.compare_exchange_strong(expected, kEvicted)) return false;
    m_evicted = true;
    closeIo();
    return true;
}

void ServerConnection::closeIo() {
    // Under the lock the IO cannot be closed by the connection's thread, so
    // its descriptor is still this connection's own.
    Lock hold(m_ioLock);
    if (m_io && m_io->isOpen()) m_io->shutdown(SHUT_RDWR);
}

void ServerConnection::releaseIo() noexcept {
    gc::Ptr<IO> io;
    {
        Lock hold(m_ioLock);
        io = std::move(m_io);
    }
    if (!io) return;
    try {
        io->close();
    } catch (const Exception& e) {
        P2P_LOG_CAUGHT(e);
    } catch (...) {
    }
}

void ServerConnection::main() {
    // Whatever ends the request, the connection lets its IO go last.
    struct Release {
        ServerConnection& connection;
        ~Release() { connection.releaseIo(); }
    } release{*this};

    try {
        // Only this thread changes m_io; reading it here needs no lock.
        IO* io = m_io.get();
        if (io && io->isOpen()) {
            const uint32_t wait = timeLeftAtMost(m_deadline, m_limits.ioTimeoutMs);
            if (io->select(intTimeoutMs(wait), noMutex) && !m_evicted) readRequest();
        } else {
            log(kLogTrace, "ServerConnection", "main", "io not valid!");
        }
    } catch (const Exception& e) {
        // Closed to make room: the failed read says nothing new.
        if (m_state.load() != kEvicted) P2P_LOG_CAUGHT(e);
    }
}

String ServerConnection::refusal(http::RequestHeader& header) const {
    String value;
    uint32_t position = 0;
    header.getAttribute(value, String("origin"), position);
    if (position != String::npos) return String("Origin: ") + value;
    position = 0;
    header.getAttribute(value, String("content-type"), position);
    if (!startsWithIgnoreCase(value.view(), "text/xml")) return String("Content-Type: ") + value;
    position = 0;
    header.getAttribute(value, String("host"), position);
    if (!isLoopbackHost(value)) return String("Host: ") + value;
    return String();
}

void ServerConnection::readRequest() {
    m_readStarted = true;
    IO& io = *m_io;
    MessageLimits limits;
    limits.maxHeader = m_limits.maxHeader;
    limits.maxBody = m_limits.maxBody;
    limits.ioTimeoutMs = m_limits.ioTimeoutMs;
    limits.deadline = m_deadline;
    limits.dropped = &m_evicted;

    String buffer;
    http::RequestHeader header;
    const MessageStatus status = readHttpMessage(io, header, buffer, limits, true);
    // A connection closed to make room ends quietly; one whose request is
    // complete can no longer be closed so.
    int waiting = kWaiting;
    if (!m_state.compare_exchange_strong(waiting, status == MessageStatus::Complete ? kServing : waiting)) return;
    switch (status) {
        case MessageStatus::Complete:
            break;
        case MessageStatus::NoData:
            log(kLogTrace, kReadCategory, "readRequest", "bad connection");
            return;
        case MessageStatus::InvalidLength:
            log(kLogTrace, kReadCategory, "readRequest", "invalid Content-length specified");
            return;
        case MessageStatus::HeaderTooLong:
            log(kLogTrace, kReadCategory, "readRequest", "header too long");
            return;
        case MessageStatus::DeadlinePassed:
            log(kLogTrace, kReadCategory, "readRequest", "request deadline passed");
            return;
    }

    // The request deadline bounded its arrival only: the method runs as long
    // as it needs, and each write of the answer has its own time-out.
    limits.deadline = 0;

    // From here on the request is being answered: a stopping server lets
    // the answer finish (for a while) rather than cutting it.
    struct Answering {
        std::atomic<bool>& flag;
        explicit Answering(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Answering() { flag = false; }
    } answering(m_answering);

    const String refused = refusal(header);
    if (!refused.isEmpty()) {
        log(kLogTrace, kReadCategory, "readRequest", String("request refused, ") + logEscape(refused));
        writeHttpMessage(io, String(kForbidden), limits);
        return;
    }

    // The call: the name verbatim, then each parameter in order.
    int position = 0;
    const String name = readElementText(tags::methodName, buffer, position);
    Value params;
    bool badParameter = false;
    if (!name.isEmpty() && findTag(tags::params, buffer, position)) {
        int index = 0;
        while (expectTag(tags::param, buffer, position)) {
            Value value;
            if (!value.fromXml(buffer, position)) {
                badParameter = true;
                break;
            }
            params.set(index++, value);
            expectTag(tags::paramEnd, buffer, position);
        }
        if (!badParameter) expectTag(tags::paramsEnd, buffer, position);
    }

    Value result;
    if (badParameter) {
        log(kLogTrace, kReadCategory, "readRequest", String("bad parameter: ") + logEscape(name));
        result = Value::faultBadParameter;
    } else {
        result = m_server->callMethod(name, params);
    }

    const bool fault = result.isFault();
    const String xml = result.toXml();
    const String body =
        fault ? literal(kFaultHead) + xml + literal(kFaultTail) : literal(kSuccessHead) + xml + literal(kSuccessTail);
    const String response = literal(kResponseHead) + String::fromUInt(body.length()) + "\r\n\r\n" + body;
    writeHttpMessage(io, response, limits);
}

}  // namespace p2ptoolkit::xmlrpc
