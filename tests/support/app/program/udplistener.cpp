/*
 * Collects UDP datagrams sent to a loopback port the OS picks. The constructor binds the socket
 * and starts a thread that polls every 50 ms, appends each datagram as one line under the mutex
 * and wakes any waiters. The destructor sets m_stop, joins the thread and only then closes the
 * socket. lines returns a copy taken under the lock, and waitUntil and waitFor block on the
 * condition variable until a predicate over all lines received so far holds.
 */
#include "tests/support/app/program/udplistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace p2ptoolkit::test {

// Counts exact matches: {"up", "down", "up"} with "up" gives 2.
size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

UdpListener::UdpListener() {
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the OS pick, and getsockname reads the choice back. port() stays 0 when the
    // socket or the bind failed.
    address.sin_port = 0;
    if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // Started last, so the thread only sees a socket and port that are already set up.
    m_thread = std::thread([this] { receive(); });
}

// Set the flag, then join: the thread notices within one 50 ms poll round. Closing only after the
// join keeps the socket from being closed while the thread still uses it.
UdpListener::~UdpListener() {
    m_stop = true;
    m_thread.join();
    if (m_socket >= 0) ::close(m_socket);
}

void UdpListener::receive() {
    char buffer[65536];
    while (!m_stop && m_socket >= 0) {
        pollfd p{m_socket, POLLIN, 0};
        // The short poll timeout bounds how long the destructor waits for the thread.
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n < 0) continue;
        std::lock_guard<std::mutex> hold(m_mutex);
        // Datagram bytes are kept as they are; an empty datagram adds an empty line.
        m_lines.emplace_back(buffer, static_cast<size_t>(n));
        m_changed.notify_all();
    }
}

std::vector<std::string> UdpListener::lines() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_lines;
}

bool UdpListener::waitUntil(const std::function<bool(const std::vector<std::string>&)>& done, int milliseconds) const {
    std::unique_lock<std::mutex> hold(m_mutex);
    // The predicate is also checked before any wait, so lines that already arrived count. The
    // result is the predicate's last value, which is false at timeout.
    return m_changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return done(m_lines); });
}

// For example, waitFor("ready", 1000, 2) returns true once two "ready" lines have arrived within a
// second.
bool UdpListener::waitFor(const std::string& line, int milliseconds, size_t count) const {
    return waitUntil([&](const std::vector<std::string>& lines) { return countOf(lines, line) >= count; },
                     milliseconds);
}

}  // namespace p2ptoolkit::test
