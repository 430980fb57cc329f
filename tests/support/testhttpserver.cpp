/*
 * Serves HTTP/1.1 on a loopback port for tests. One acceptor thread polls the listening socket and
 * starts a thread per connection, which either hands the raw socket to a connection handler or
 * reads one request, asks the request handler for a response and writes it. Requests are recorded
 * under m_mutex, and waitForRequests wakes on each one. m_open lists the sockets still being
 * served, so the destructor can shut them down after stopping the acceptor and then join every
 * connection thread. Each connection carries one request and is closed after the answer.
 */
#include "tests/support/testhttpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

namespace p2ptoolkit::test {

namespace {

// A socket bound to 127.0.0.1 at a port the OS picks; `port` is 0 when
// none could be had.
int loopbackSocket(int& port) {
    // Port 0 lets the kernel pick a free port, and getsockname then reads back the one it chose.
    // The socket is returned even when a step fails, so the caller can still close it, with port
    // set to 0.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        port = 0;
        return fd;
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::string lower(std::string s) {
    for (char& c : s) {
        // Casting to unsigned char first keeps std::tolower defined for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            // Any other status still gets a reason phrase, so the status line keeps its three
            // parts.
            return "Status";
    }
}

// Parses the head of a request; false when it is not one.
bool parseHead(const std::string& head, HttpRequest& request) {
    size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    // The request line needs two spaces: "GET /a?b HTTP/1.1" gives method "GET" and target "/a?b";
    // a line without a second space is rejected.
    if (sp2 == std::string::npos) {
        return false;
    }
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    // Walks the fields after each CRLF. The head excludes the blank line, so the last field runs
    // to the end (next is npos). Names are lowercased and leading spaces are dropped from values,
    // so "Content-Type:  text/plain" is stored as content-type with text/plain. A repeated name
    // keeps its last value, and lines without a colon are skipped.
    while (lineEnd != std::string::npos && lineEnd + 2 <= head.size()) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string field =
            head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = field.find(':');
        if (colon != std::string::npos) {
            size_t v = colon + 1;
            while (v < field.size() && field[v] == ' ') {
                ++v;
            }
            request.headers[lower(field.substr(0, colon))] = field.substr(v);
        }
        lineEnd = next;
    }
    return true;
}

}  // namespace

// Binds a loopback port and closes it at once, giving a port with nothing listening on it when
// this returns; 0 when none could be bound.
uint16_t closedPort() {
    int port = 0;
    const int fd = loopbackSocket(port);
    close(fd);
    return static_cast<uint16_t>(port);
}

TestHttpServer::TestHttpServer(Handler handler, Start start) : m_handler(std::move(handler)) {
    // The port is bound here even when start is deferred, so url() is known before the server
    // accepts anything.
    m_listener = loopbackSocket(m_port);
    if (start == Start::Now) {
        this->start();
    }
}

TestHttpServer::TestHttpServer(ConnectionHandler serve) : m_serve(std::move(serve)) {
    m_listener = loopbackSocket(m_port);
    start();
}

bool TestHttpServer::start() {
    // A second call does nothing, because the acceptor already runs.
    if (m_acceptor.joinable()) {
        return true;
    }
    if (listen(m_listener, 64) != 0) {
        return false;
    }
    // The acceptor starts only after listen succeeded, so a failed listen leaves no thread.
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

TestHttpServer::~TestHttpServer() {
    // The order matters. The acceptor is joined first, so m_connections stops growing. The open
    // sockets are then shut down to wake connection threads blocked in recv or in a connection
    // handler, and only then are those threads joined.
    m_stop = true;
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_open) {
            shutdown(fd, SHUT_RDWR);
        }
    }
    // No new connection threads start once the acceptor has ended.
    for (std::thread& t : m_connections) {
        t.join();
    }
    close(m_listener);
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<HttpRequest> TestHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int TestHttpServer::count(const std::string& target) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const HttpRequest& r) { return r.target == target; }));
}

bool TestHttpServer::waitForRequests(size_t count, int milliseconds) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate guards against spurious wakeups; false means fewer than count requests arrived
    // in time.
    return m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return m_requests.size() >= count; });
}

void TestHttpServer::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // The 20 ms poll bounds how long a set m_stop goes unnoticed.
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // The socket is listed before its thread starts, under the lock the destructor takes, so
        // no served socket escapes the shutdown.
        m_open.push_back(fd);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void TestHttpServer::serve(int fd) {
    if (m_serve) {
        m_serve(fd);
    } else {
        answer(fd);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The socket is unlisted before it is closed, so the destructor never shuts down a number that
    // is already closed and possibly reused.
    m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
    close(fd);
}

void TestHttpServer::answer(int fd) {
    std::string data;
    size_t headEnd = std::string::npos;
    size_t contentLength = 0;
    while (!m_stop) {
        // Reading ends once the head and Content-Length body bytes are in: a head ending at offset
        // 100 with Content-Length 5 needs 109 bytes, counting 4 for the blank line.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        data.append(buffer, static_cast<size_t>(n));
        if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = lower(data.substr(0, headEnd));
            // The leading CRLF matches the field only at the start of a line; 17 is that CRLF plus
            // the 15 characters of "content-length:". An unparsable value leaves the length at 0.
            const size_t at = head.find("\r\ncontent-length:");
            if (at != std::string::npos) {
                size_t v = at + 17;
                while (v < head.size() && head[v] == ' ') {
                    ++v;
                }
                std::from_chars(head.data() + v, head.data() + head.size(), contentLength);
            }
        }
    }
    HttpRequest request;
    // A connection closed early, or one with a malformed head, gets no handler call, no record and
    // no reply.
    const bool complete = headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength &&
                          parseHead(data.substr(0, headEnd), request);
    HttpResponse response;
    if (complete) {
        request.body = data.substr(headEnd + 4, contentLength);
        response = m_handler(request);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The request is recorded only after the handler returns, so a waiter sees the
            // response already decided.
            m_requests.push_back(request);
        }
        m_arrived.notify_all();
    }
    // hang keeps the connection open without a reply until the server stops.
    if (complete && response.hang) {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 20);
        }
    } else if (complete) {
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        // A set contentLength overrides the body size, so the declared length can differ from the
        // bytes sent.
        out += "Content-Length: " + std::to_string(response.contentLength.value_or(response.body.size())) + "\r\n";
        out += "Connection: close\r\n";
        for (const std::string& h : response.extraHeaders) {
            out += h + "\r\n";
        }
        out += "\r\n" + response.body;
        for (size_t sent = 0; sent < out.size();) {
            // MSG_NOSIGNAL turns a peer that has already closed into an error instead of SIGPIPE,
            // and the loop resends after partial writes.
            const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        // The half-close sends end-of-stream to the client; serve() closes the socket afterwards.
        shutdown(fd, SHUT_WR);
    }
}

}  // namespace p2ptoolkit::test
