// Reading what a forked child process writes into a pipe, for the tests that
// check what a child sees after a fork.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace p2ptoolkit::test {

// What a child process writes into `fd`, up to `atMost` bytes or the end; a
// child that says nothing for a minute (stuck on a lock it inherited) is
// killed, and the text is then short.
std::string readFromChild(int fd, pid_t child, size_t atMost);

}  // namespace p2ptoolkit::test
