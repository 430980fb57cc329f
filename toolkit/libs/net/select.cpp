#include "toolkit/libs/net/select.h"

#include <cerrno>

#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/net/selectconfig.h"
#include "toolkit/libs/net/socket2.h"

namespace p2ptoolkit {

constexpr short kReadEvents = POLLIN | POLLHUP | POLLERR;
constexpr short kWriteEvents = POLLOUT | POLLERR;
constexpr short kExceptEvents = POLLPRI;

static int countHeld(const SelectFlags& requested, short events) {
    int n = 0;
    if (requested.read && (events & kReadEvents)) ++n;
    if (requested.write && (events & kWriteEvents)) ++n;
    if (requested.except && (events & kExceptEvents)) ++n;
    return n;
}

Selector1::Selector1(const Socket& socket) : m_impl(nullptr) {
    SelectMethod conf = SelectConfig::getConf();
    if (conf.mode != SelectMethod::Select) {
        log(kLogError, "Selector1", "Selector1", "Bug, bad selector config");
        P2P_THROW(Exception, String("Exception"));
    }
    m_impl = new Select1(socket);
}

Selector1::~Selector1() { delete m_impl; }

void Selector1::prepare(const SelectFlags& flags) { m_impl->prepare(flags); }
int Selector1::wait(const SelectFlags& flags, uint32_t timeoutMs) { return m_impl->wait(flags, timeoutMs); }
void Selector1::result(SelectFlags& flags) { m_impl->result(flags); }
int Selector1::preparedHandle() const noexcept { return static_cast<const Select1*>(m_impl)->handle(); }

}  // namespace p2ptoolkit

using p2ptoolkit::countHeld;
using p2ptoolkit::kExceptEvents;
using p2ptoolkit::kReadEvents;
using p2ptoolkit::kWriteEvents;
using p2ptoolkit::SelectFlags;

Select1::Select1(const p2ptoolkit::Socket& socket) noexcept : m_socket(socket), m_poll{-1, 0, 0} {}

void Select1::prepare(const SelectFlags& flags) {
    m_requested = flags;
    m_poll.fd = m_socket.handle();
    m_poll.events = 0;
    m_poll.revents = 0;
    if (flags.read) m_poll.events |= POLLIN;
    if (flags.write) m_poll.events |= POLLOUT;
    if (flags.except) m_poll.events |= POLLPRI;
}

int Select1::wait(const SelectFlags& flags, uint32_t timeoutMs) {
    m_requested = flags;
    const int64_t deadline = p2ptoolkit::deadlineAfter(timeoutMs);
    m_poll.revents = 0;
    for (;;) {
        const int slice = p2ptoolkit::intTimeoutMs(p2ptoolkit::timeLeftAtMost(deadline, timeoutMs));
        int rc = ::poll(&m_poll, 1, slice);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (rc > 0) {
            if (m_poll.revents & POLLNVAL) {
                errno = EBADF;
                return -1;
            }
            int held = countHeld(m_requested, m_poll.revents);
            if (held > 0) return held;
            // Only a condition select() would not report (a hang-up while
            // waiting for urgent data alone): what was asked for can no longer
            // come, and poll would report the hang-up again at once.
            m_poll.revents = 0;
            return 0;
        }
        if (p2ptoolkit::timeLeftAtMost(deadline, timeoutMs) == 0) return 0;
    }
}

void Select1::result(SelectFlags& flags) {
    if (flags.read) flags.read = (m_poll.revents & kReadEvents) != 0;
    if (flags.write) flags.write = (m_poll.revents & kWriteEvents) != 0;
    if (flags.except) flags.except = (m_poll.revents & kExceptEvents) != 0;
}
