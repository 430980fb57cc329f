/*
 * Runs one test's body inside a fresh network namespace. ownNetwork, called from the body, runs
 * the test program again under unshare -n for that single test, with P2P_OWN_NETWORK set so the
 * second run knows it is inside and carries on. run forks the command in its own process group,
 * collects its merged output through a pipe, and kills the group when the command ends or
 * kChildLimitSeconds pass. namespacesAvailable probes once per process whether unshare works, and
 * the child's test output decides whether the test counts as passed, skipped or failed.
 */
#include "tests/support/app/program/ownnetwork.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace p2ptoolkit::test {

namespace {

// Only the variable's presence is checked, never its value.
constexpr const char* kInsideVariable = "P2P_OWN_NETWORK";
constexpr const char* kScript = "ip link set lo up && exec \"$0\" \"$@\"";
// A run that outlives this is stopped (a test's own waits are shorter).
constexpr int kChildLimitSeconds = 270;

// started stays false when the pipe or the fork failed, and output then holds the reason.
struct Run {
    bool started = false;
    int status = 0;
    std::string output;
};

// Runs `argv` with `extraEnv` added, collecting standard output and error.
Run run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    Run result;
    int pipeFds[2];
    // The close-on-exec pipe reaches the executed program only through the dup2 copies on 1 and 2.
    // That lets the read loop see end of file once the command and everything holding those copies
    // have exited.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.output = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    for (const std::string& e : extraEnv) envText.push_back(e);
    std::vector<char*> env;
    for (const std::string& e : envText) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        result.output = std::string("fork: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    // setpgid makes the child a group leader whose group id equals its pid, so kill(-pid) reaches
    // it and anything it starts in the same group. execvpe looks up "unshare" in PATH.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::execvpe(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Reads until end of file or the deadline. poll waits at most 1 s per round so the deadline is
    // checked at least that often.
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildLimitSeconds);
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            result.output += "\n(stopped after " + std::to_string(kChildLimitSeconds) + " s)\n";
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count() < 1000 ? left.count() : 1000));
        if (ready < 0 && errno != EINTR) break;
        // A poll timeout or EINTR goes round again, so the deadline check runs before the next
        // read.
        if (ready <= 0) continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means every writer has closed the pipe; a read error other than EINTR also
        // ends collection.
        if (n <= 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    // Reaps the child once its output has ended or the group has been killed, retrying on EINTR.
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    // Whatever the child left behind in its group goes too.
    ::kill(-pid, SIGKILL);
    return result;
}

// Whether namespaces can be made here; the reason when not.
bool namespacesAvailable(std::string& why) {
    // Static, so the probe runs on the first call only and later tests reuse its result. Only a
    // normal exit with 0 counts as available.
    static const Run probe = run({"unshare", "-n", "sh", "-c", "ip link set lo up"}, {});
    if (probe.started && WIFEXITED(probe.status) && WEXITSTATUS(probe.status) == 0) return true;
    why = "\"unshare -n sh -c 'ip link set lo up'\" failed (root and iproute2 are needed): " + probe.output;
    return false;
}

// readlink does not add a NUL, so the length n builds the string. A failure gives "".
std::string selfPath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

bool insideOwnNetwork() { return std::getenv(kInsideVariable) != nullptr; }

// Already inside gives Inside, and the body goes on. No namespaces gives Unavailable with the
// reason. Otherwise only the current test is rerun in a new namespace.
OwnNetwork ownNetwork() {
    OwnNetwork net;
    if (insideOwnNetwork()) {
        net.kind = OwnNetwork::Inside;
        return net;
    }
    std::string why;
    if (!namespacesAvailable(why)) {
        net.kind = OwnNetwork::Unavailable;
        net.output = why;
        return net;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // For a test Body in suite Suite this gives "--gtest_filter=Suite.Body", so the child runs
    // exactly that test.
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const Run child = run({"unshare", "-n", "sh", "-c", kScript, selfPath(), filter, "--gtest_color=no"},
                          {std::string(kInsideVariable) + "=1"});
    net.output = child.output;
    // Checked before passing: output with a SKIPPED line and zero passed tests is reported as
    // skipped rather than failed.
    if (child.output.find("[  SKIPPED ]") != std::string::npos &&
        child.output.find("[  PASSED  ] 0 tests") != std::string::npos) {
        net.kind = OwnNetwork::Skipped;
        return net;
    }
    net.kind = OwnNetwork::RanInChild;
    // Passing needs a normal exit with 0 and the single-test pass line, since the filter selects
    // one test.
    net.passed = child.started && WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0 &&
                 child.output.find("[  PASSED  ] 1 test") != std::string::npos;
    return net;
}

}  // namespace p2ptoolkit::test
