#include "platform/modules/useragentprobe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/modules/moduleloader.h"
#include "toolkit/libs/base/deadline.h"

extern char** environ;

namespace p2ptoolkit::platform {

namespace {

constexpr uint32_t kProbeTimeoutMs = 10000;

struct Probe {
    std::mutex mutex;
    bool started = false;
    bool finished = false;
    pid_t pid = -1;
    int output = -1;
    std::string agent;
};

Probe& probe() {
    static Probe p;
    return p;
}

// Reads the probe's output until it ends or the time is up; false on time-out.
bool readAll(int fd, std::string& text) {
    const int64_t deadline = deadlineAfter(kProbeTimeoutMs);
    char buffer[1024];
    for (;;) {
        const uint32_t left = timeLeftAtMost(deadline, kProbeTimeoutMs);
        if (left == 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, intTimeoutMs(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return true;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

void startUserAgentProbe() {
    Probe& p = probe();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.started) {
        return;
    }
    p.started = true;
    const char* display = std::getenv("DISPLAY");
    const std::string program = moduleFolder() + "/useragent";
    if (display == nullptr || *display == '\0' || ::access(program.c_str(), X_OK) != 0) {
        p.finished = true;
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        p.finished = true;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        p.finished = true;
        return;
    }
    p.pid = pid;
    p.output = fds[0];
}

bool probedUserAgent(std::string& agent) {
    Probe& p = probe();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.started) {
        // No probe, now or later: the caller asks WebKitGTK itself.
        p.started = true;
        p.finished = true;
    }
    if (!p.finished && p.pid > 0) {
        p.finished = true;
        std::string text;
        const bool ended = readAll(p.output, text);
        ::close(p.output);
        p.output = -1;
        if (!ended) {
            ::kill(p.pid, SIGKILL);
        }
        int status = 0;
        while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            p.agent = text;
        }
    }
    if (p.agent.empty()) {
        return false;
    }
    agent = p.agent;
    return true;
}

}  // namespace p2ptoolkit::platform
