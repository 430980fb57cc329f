#include "platform/system/userprofile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/system/textencoding.h"
#include "toolkit/libs/base/path.h"

namespace p2ptoolkit::platform {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The password database's entry for the effective user; false when there is
// none. `use` is called while the entry's strings are alive.
template <class Use>
bool withPasswordEntry(Use use) {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t size = hint > 0 ? static_cast<size_t>(hint) : 4096;
    for (;;) {
        std::vector<char> buffer(size);
        struct passwd entry;
        struct passwd* found = nullptr;
        int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && size < (size_t(1) << 20)) {
            size *= 2;
            continue;
        }
        if (error != 0 || !found) return false;
        use(*found);
        return true;
    }
}

}  // namespace

bool userProfileFolder(std::string& folder) {
    folder.clear();
    const char* home = std::getenv("HOME");
    if (home && *home) {
        folder = withoutTrailingSlashes(home);
        return true;
    }
    withPasswordEntry([&](const struct passwd& entry) {
        if (entry.pw_dir) folder = withoutTrailingSlashes(entry.pw_dir);
    });
    return !folder.empty();
}

bool userDataFolder(std::string& folder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value is invalid and is ignored.
    if (data && data[0] == '/') {
        folder = withoutTrailingSlashes(data);
        return true;
    }
    if (!userProfileFolder(folder)) return false;
    folder = joinPath(folder, ".local/share");
    return true;
}

bool makePrivateFolders(const std::string& path) {
    if (path.empty()) return false;
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, end);
        if (!level.empty() && level.back() != '/' && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (end == std::string::npos) break;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool clientDataFolder(std::string& folder) {
    if (!userDataFolder(folder)) return false;
    folder = joinPath(folder, "korvelconnect");
    if (!makePrivateFolders(folder)) {
        folder.clear();
        return false;
    }
    return true;
}

std::string tempFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return withoutTrailingSlashes(dir);
    return "/tmp";
}

std::string userName() {
    std::string name;
    withPasswordEntry([&](const struct passwd& entry) {
        if (entry.pw_name) name = textToUtf8(entry.pw_name);
    });
    return name;
}

}  // namespace p2ptoolkit::platform
