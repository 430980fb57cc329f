// A peer on the client's control port (127.0.0.1:9192, in the test's own
// network) that takes connections and never answers until it is closed: a
// launch's call to it waits there.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace p2ptoolkit::test {

class SilentPeer {
public:
    explicit SilentPeer(int backlog = 5) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(kControlPort);
        m_listening = m_listener >= 0 &&
                      ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_listener, backlog) == 0;
    }
    ~SilentPeer() { close(); }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    bool listening() const { return m_listening; }
    // Waits (a minute at most) for a caller's connection; false when none came.
    bool accept() {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 60000) != 1) return false;
        m_caller = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_caller >= 0;
    }
    void close() {
        if (m_caller >= 0) ::close(m_caller);
        if (m_listener >= 0) ::close(m_listener);
        m_caller = m_listener = -1;
    }

private:
    static constexpr uint16_t kControlPort = 9192;
    int m_listener = -1;
    int m_caller = -1;
    bool m_listening = false;
};

}  // namespace p2ptoolkit::test
