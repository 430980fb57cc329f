/*
 * Starts a test's child program with fork and execve. Its environment is the test's own with the
 * Options' variables set or removed, its standard input is /dev/null, and its standard output and
 * error go to the prefix files or to /dev/null. wait polls waitpid without blocking and caches the
 * reaped status in m_status. running, signal and the destructor check that cache, so a reaped
 * child is never signalled and a child never reaped is killed and reaped at destruction.
 * clientOptions builds the options used for the client, and exitCode folds a wait status into one
 * integer.
 */
#include "tests/support/app/program/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace p2ptoolkit::test {

namespace {

// Returns the file's bytes unchanged; a file that cannot be opened gives an empty string.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// argv is the program followed by the arguments. Mapping the XDG variables to nullopt makes the
// constructor remove them from the inherited environment, and home serves as HOME, TMPDIR and
// working directory.
ChildProcess::Options clientOptions(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& home, const std::string& noBus) {
    ChildProcess::Options options;
    options.argv.push_back(program);
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.workDir = home;
    options.env["HOME"] = home;
    options.env["TMPDIR"] = home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        options.env[name] = std::nullopt;
    }
    options.env["NO_AT_BRIDGE"] = "1";
    options.env["GSETTINGS_BACKEND"] = "memory";
    options.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + noBus;
    return options;
}

// Examples: a normal exit with 3 gives 3, and death by SIGKILL (9) gives -2 - 9 = -11. Any other
// status gives -1. Signal numbers start at 1, so results from signals are -3 or lower and never
// collide with -1 or an exit code.
int exitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -2 - WTERMSIG(status);
    return -1;
}

// The argv and env pointer arrays point into m_options and envText. These live until the end of
// the constructor, and the child's copies made by fork live until execve.
ChildProcess::ChildProcess(Options options) : m_options(std::move(options)) {
    std::vector<char*> args;
    for (const std::string& a : m_options.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Inherited entries go into a map, so the child's environment comes out sorted by name. An
    // entry without '=' is dropped.
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // A value overrides the inherited one, and nullopt removes the name; removing a name that is
    // absent does nothing.
    for (const auto& [name, value] : m_options.env) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
    std::vector<char*> env;
    for (const std::string& e : envText) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    // An empty outputPrefix sends both streams to /dev/null; otherwise <prefix>.out and
    // <prefix>.err are truncated on each start. O_CLOEXEC keeps these descriptors out of the new
    // program, while the copies dup2 makes on 1 and 2 do not carry the flag.
    const bool discard = m_options.outputPrefix.empty();
    const std::string outPath = discard ? "/dev/null" : m_options.outputPrefix + ".out";
    const std::string errPath = discard ? "/dev/null" : m_options.outputPrefix + ".err";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Taken before the fork; empty means the child keeps the test's working directory.
    const char* workDir = m_options.workDir.empty() ? nullptr : m_options.workDir.c_str();

    // A failed fork leaves m_pid negative, which started() reports as false and which wait,
    // running, signal and the destructor treat as no process.
    m_pid = ::fork();
    // Child side: the redirections are set up before chdir. A chdir failure exits with 126 and an
    // execve failure with 127, and exitCode reports those as ordinary exit codes.
    if (m_pid == 0) {
        if (out >= 0) ::dup2(out, 1);
        if (err >= 0) ::dup2(err, 2);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        if (workDir != nullptr && ::chdir(workDir) != 0) ::_exit(126);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    // The parent closes its copies of the output files; the child writes through its own
    // descriptors 1 and 2.
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
}

// Kills only a child that was never reaped, then waits for it and retries on EINTR, so no zombie
// is left behind.
ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Returns the cached status at once when the child was already reaped or never started. Otherwise
// it loops: a non-blocking waitpid, then a sleep until the deadline. wait(0) makes exactly one
// waitpid check and returns nullopt if the child still runs.
std::optional<int> ChildProcess::wait(int milliseconds) {
    if (m_status || m_pid <= 0) return m_status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The process's descriptor becomes readable when it ends, so a wait
    // (and a benchmark's figure) ends with it; without one, every 10 ms.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    std::optional<int> result;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_status = status;
            result = m_status;
            break;
        }
        // A waitpid error other than EINTR ends the wait with nullopt and leaves m_status unset.
        if (done < 0 && errno != EINTR) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return result;
}

// Because it calls wait(0), a false result from running() also caches the status of a child that
// has just ended.
bool ChildProcess::running() { return m_pid > 0 && !wait(0); }

void ChildProcess::signal(int signalNumber) {
    if (m_pid > 0 && !m_status) ::kill(m_pid, signalNumber);
}

std::string ChildProcess::standardOutput() const { return readWhole(m_options.outputPrefix + ".out"); }
std::string ChildProcess::standardError() const { return readWhole(m_options.outputPrefix + ".err"); }

// /proc cmdline separates arguments with NULs and ends with one. Trailing NULs are dropped first
// and the rest become blanks, so "a\0b\0" gives "a b".
std::string ChildProcess::processListCommandLine() const {
    std::string text = readWhole("/proc/" + std::to_string(m_pid) + "/cmdline");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    return text;
}

}  // namespace p2ptoolkit::test
