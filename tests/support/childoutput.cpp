/*
 * readFromChild drains a pipe using poll and read, and forkAndRead builds the pipe and fork around
 * it, closing in each process the end it does not use.
 */
#include "tests/support/childoutput.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace p2ptoolkit::test {

std::string readFromChild(int fd, pid_t child, size_t atMost) {
    std::string text;
    char buffer[512];
    while (text.size() < atMost) {
        struct pollfd p = {fd, POLLIN, 0};
        // A timeout or a poll failure both kill the child; the caller still has to reap it.
        if (::poll(&p, 1, 60000) <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, atMost - text.size()));
        // Zero means every write end is closed, which is the end of the output.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

std::string forkAndRead(const std::function<void(int out)>& body, size_t atMost, pid_t& child) {
    int ends[2];
    child = -1;
    if (::pipe(ends) != 0) return std::string();
    child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        body(ends[1]);
        // _exit skips the atexit handlers and stdio flushes inherited from the parent.
        _exit(2);
    }
    ::close(ends[1]);
    std::string text = child > 0 ? readFromChild(ends[0], child, atMost) : std::string();
    ::close(ends[0]);
    return text;
}

}  // namespace p2ptoolkit::test
