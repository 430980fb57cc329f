#include "app/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/system/userprofile.h"
#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/path.h"

namespace korvelconnect {

namespace {

// The pause between two rounds of a launch that finds the lock held.
constexpr uint32_t kRetryPauseMs = 250;

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    std::string text(name);
    for (char& c : text) {
        if (c == '/') {
            c = '_';
        }
    }
    return text;
}

}  // namespace

InstanceLock::InstanceLock(std::string path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) {
        ::close(m_fd);  // releases the lock
    }
}

InstanceLock::Result InstanceLock::tryAcquire() {
    if (held()) {
        return Result::Acquired;
    }
    m_failure.clear();
    if (m_fd < 0) {
        if (m_path.empty()) {
            m_failure = "no home folder";
            return Result::Unavailable;
        }
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (m_fd < 0) {
            m_failure = m_path + ": " + std::strerror(errno);
            return Result::Unavailable;
        }
    }
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno == EWOULDBLOCK) {
            return Result::HeldElsewhere;
        }
        m_failure = m_path + ": " + std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return Result::Unavailable;
    }
    m_held = true;
    return Result::Acquired;
}

std::string InstanceLock::defaultPath() {
    std::string home;
    if (!p2ptoolkit::platform::userProfileFolder(home)) {
        return std::string();
    }
    return p2ptoolkit::joinPath(home, ".korvelconnect-" + hostName() + ".lock");
}

InstanceLock& InstanceLock::process() {
    // Never destroyed: the lock lasts until the process ends.
    static InstanceLock* lock = new InstanceLock(defaultPath());
    return *lock;
}

bool anotherInstanceRuns(InstanceLock& lock, const ControlPorts& ports, uint32_t budgetMs) {
    ControlPorts bounded = ports;
    bounded.deadline = p2ptoolkit::monotonicMs() + budgetMs;
    const int64_t deadline = bounded.deadline;
    for (;;) {
        if (callAliveKorvelConnect(bounded)) {
            return true;
        }
        switch (lock.tryAcquire()) {
            case InstanceLock::Result::Acquired:
                return false;
            case InstanceLock::Result::Unavailable:
                std::fprintf(stderr, "korvelconnect: no single-instance lock (%s); going on without it\n",
                             lock.failure().c_str());
                return false;
            case InstanceLock::Result::HeldElsewhere:
                break;
        }
        const uint32_t pause = p2ptoolkit::timeLeftAtMost(deadline, kRetryPauseMs);
        if (pause == 0) {
            std::fprintf(stderr,
                         "korvelconnect: another instance runs (it holds %s) but does not answer on 127.0.0.1 "
                         "ports %u and %u; this launch ends\n",
                         lock.path().c_str(), ports.first, ports.second);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

}  // namespace korvelconnect
