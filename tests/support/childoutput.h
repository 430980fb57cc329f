// Reading what a forked child process writes into a pipe, for the tests that
// check what a child sees after a fork.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace p2ptoolkit::test {

// What a child process writes into `fd`, up to `atMost` bytes or the end; a
// child that says nothing for a minute (stuck on a lock it inherited) is
// killed, and the text is then short.
std::string readFromChild(int fd, pid_t child, size_t atMost);

// Forks a child that runs `body` with the write end of a pipe (and then ends
// with exit code 2), and reads what it writes there as readFromChild() does.
// `child` is the child's id, or -1 when no child could be started.
std::string forkAndRead(const std::function<void(int out)>& body, size_t atMost, pid_t& child);

}  // namespace p2ptoolkit::test
