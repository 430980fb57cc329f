// The single-instance guard that does not depend on the control port: an
// advisory lock (flock) on a per-user file, held by the running instance for
// its whole life and released by the system however the process ends. The
// launch's control calls come first; the lock settles what they cannot, for
// instance while the port is flooded or the instance shows a modal box.
//
// Nothing here touches the desktop: it runs before any window library is
// loaded.
#pragma once

#include <cstdint>
#include <string>

#include "app/controlchannel.h"

namespace korvelconnect {

class InstanceLock {
public:
    enum class Result {
        Acquired,  // this process holds the lock now
        HeldElsewhere,
        Unavailable,  // the file cannot be opened or locked: no guard
    };

    explicit InstanceLock(std::string path);
    // Releases the lock.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries once, without waiting. The file is created (mode 0600) when
    // missing; a symbolic link is not followed. Once acquired, later calls
    // answer Acquired at once.
    Result tryAcquire();
    bool held() const noexcept { return m_fd >= 0 && m_held; }
    const std::string& path() const noexcept { return m_path; }
    // Why the last try gave Unavailable.
    const std::string& failure() const noexcept { return m_failure; }

    // The per-user lock file of this machine: in the home folder (HOME, else
    // the password database), named after the host, so that a home folder
    // shared between machines does not keep one from starting on another.
    static std::string defaultPath();
    // The lock of this process, on defaultPath(); held until the process ends.
    static InstanceLock& process();

private:
    std::string m_path;
    std::string m_failure;
    int m_fd = -1;
    bool m_held = false;
};

// The single-instance check of a plain launch: true when another instance
// runs, and this launch is to end with exit code 0. Until `budgetMs` has
// passed: the alive call, then the lock; when the lock is held elsewhere and
// no instance answered, both again after a short pause. At the end of the
// budget a line on standard error says that an instance holds the lock
// without answering. When the lock cannot be had at all, the alive call
// alone decides (and a line on standard error says so).
bool anotherInstanceRuns(InstanceLock& lock, const ControlPorts& ports = ControlPorts(),
                         uint32_t budgetMs = kLaunchCallBudgetMs);

}  // namespace korvelconnect
