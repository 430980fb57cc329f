// A program started by a test: its arguments, its environment (the test's
// own with some variables set or removed), its working directory, and its
// standard output and error kept in files.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace p2ptoolkit::test {

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv;                          // argv[0] is the program's path
        std::map<std::string, std::optional<std::string>> env;  // set, or removed when nullopt
        std::string workDir;                                    // empty: the test's
        std::string outputPrefix;                               // <prefix>.out and .err; empty: discarded
    };

    explicit ChildProcess(Options options);
    // Stops the program (SIGKILL) when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Waits up to `milliseconds` for the end; the exit status as waitpid
    // gives it, or nullopt when it still runs.
    std::optional<int> wait(int milliseconds);
    bool running();
    void signal(int signalNumber);
    std::string standardOutput() const;
    std::string standardError() const;
    // The command line as the process list shows it (/proc/<pid>/cmdline,
    // NULs as blanks).
    std::string processListCommandLine() const;

private:
    Options m_options;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// How the tests and benchmarks start the built client (or a program compared
// with it): `program` with `arguments`, in `home` as its home, working and
// temporary folder, with none of the user's XDG folders, no accessibility bus,
// a session bus address where none listens (`noBus`) and the desktop's
// settings from memory. The caller adds the output files and the rest.
ChildProcess::Options clientOptions(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& home, const std::string& noBus);

// The exit code of a status, or -1 when the program did not exit by itself
// (a signal ended it: then -2 - the signal number).
int exitCode(int status);

}  // namespace p2ptoolkit::test
