// A network of the test's own: while a PrivateNetwork lives, the thread that
// made it (and every thread it starts meanwhile) works in a network namespace
// of its own whose loopback interface is up, so raw sockets there see only the
// test's own traffic. Making one needs privileges (root); where they are
// missing the thread stays in the machine's network and why() says why.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace p2ptoolkit::test {

class PrivateNetwork {
public:
    PrivateNetwork() {
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_home < 0) {
            m_why = failure("open /proc/thread-self/ns/net");
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            m_why = failure("unshare(CLONE_NEWNET)");
            return;
        }
        m_entered = true;
        if (!loopbackUp()) {
            m_why = failure("bringing lo up");
            leave();
        }
    }
    ~PrivateNetwork() {
        leave();
        if (m_home >= 0) ::close(m_home);
    }
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    bool entered() const noexcept { return m_entered; }
    const std::string& why() const noexcept { return m_why; }

private:
    static std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

    static bool loopbackUp() {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) return false;
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
        if (up) {
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
            up = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
        }
        const int err = errno;
        ::close(s);
        errno = err;
        return up;
    }

    // Back to the network the thread came from.
    void leave() noexcept {
        if (m_entered && ::setns(m_home, CLONE_NEWNET) == 0) m_entered = false;
    }

    int m_home = -1;
    bool m_entered = false;
    std::string m_why;
};

}  // namespace p2ptoolkit::test
