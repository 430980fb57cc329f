// What this process holds, counted from /proc: its threads and its open file
// descriptors (for tests and benchmarks that check nothing is left behind).
#pragma once

#include <dirent.h>

#include <cstddef>

namespace p2ptoolkit::test {

// The entries of `folder` but the hidden ones.
inline size_t countEntries(const char* folder) {
    size_t n = 0;
    if (DIR* d = ::opendir(folder)) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

inline size_t threadCount() { return countEntries("/proc/self/task"); }
inline size_t fdCount() { return countEntries("/proc/self/fd") - 1; }  // less the one opendir holds

}  // namespace p2ptoolkit::test
