#include "toolkit/libs/xml/xmlparser.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/libs/base/file.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/path.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/keyreader.h"
#include "toolkit/libs/xml/stringparser.h"
#include "toolkit/libs/xml/writerkeywriter.h"

namespace p2ptoolkit::xml {

namespace {

constexpr const char* kTemporaryMark = ".tmp-";

// The file that a save replaces: a symbolic link is followed, so that the
// link stays and its target gets the new text.
String targetPath(const String& path) {
    String local = File::localPath(path);
    struct stat st;
    if (::lstat(local.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(local.c_str(), resolved)) return String::copy(resolved);
    }
    return local;
}

// A name beside the target: "<target>.tmp-<pid>-<n>", n different for every
// attempt of this process.
String temporaryPath(const String& target) {
    static std::atomic<uint32_t> counter{
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFF)};
    return target + kTemporaryMark + String::fromUInt(static_cast<uint32_t>(::getpid())) + '-' +
           String::fromUInt(counter.fetch_add(1, std::memory_order_relaxed));
}

// Removes the temporary file unless the save went through.
class TemporaryFile {
public:
    explicit TemporaryFile(const String& path) : m_path(path), m_kept(false) {}
    ~TemporaryFile() {
        if (!m_kept) ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void keep() noexcept { m_kept = true; }

private:
    String m_path;
    bool m_kept;
};

// Puts the folder's entries (the rename just done) on the disk. A folder
// that cannot be synchronised (some file systems refuse) is only logged: the
// file is in place whatever happens.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        log(kLogTrace, "xml.Parser", "write", String("cannot open the folder: ") + String::copy(folder));
        return;
    }
    if (::fsync(fd) != 0 && errno != EINVAL)
        log(kLogTrace, "xml.Parser", "write", String("cannot synchronise the folder: ") + String::copy(folder));
    ::close(fd);
}

// Whether the process that a temporary name holds may still be saving.
bool processRuns(const std::string& pidText) {
    if (pidText.empty() || pidText.size() > 10) return false;
    char* end = nullptr;
    unsigned long pid = std::strtoul(pidText.c_str(), &end, 10);
    if (*end != '\0' || pid == 0 || pid > INT_MAX) return false;
    if (static_cast<pid_t>(pid) == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

void Parser::write(const String& path, const String& rootKey, ISerialize& object, bool followLink) {
    String target = followLink ? targetPath(path) : File::localPath(path);
    String temporary;
    File file;
    bool opened = false;
    int error = 0;
    for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
        temporary = temporaryPath(target);
        opened = file.open(temporary, File::kWrite | File::kCreateNew);
        error = opened ? 0 : errno;
        if (!opened && error != EEXIST) break;
    }
    if (!opened) {
        log(kLogTrace, "xml.Parser", "write", "cannot create the file: " + path);
        P2P_THROW(EParser, error != 0 ? error : EIO);
    }
    TemporaryFile guard(temporary);
    try {
        {
            WriterKeyWriter root(&file, String());
            root.key(rootKey)->write(object);
            root.close();
        }
        if (int failed = file.sync(); failed != 0) {
            log(kLogTrace, "xml.Parser", "write", "cannot write the file: " + path);
            P2P_THROW(EParser, failed);
        }
        file.close();
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            int failed = errno;
            log(kLogTrace, "xml.Parser", "write", "cannot replace the file: " + path);
            P2P_THROW(EParser, failed);
        }
        guard.keep();
    } catch (const EParser&) {
        throw;
    } catch (const Exception& e) {
        P2P_LOG_CAUGHT(e);
        P2P_THROW(EParser, e.code() != 0 ? e.code() : EIO);
    }
    syncFolder(folderOf(target.toStdString()));
}

void Parser::read(const String& path, const String& rootKey, ISerialize& object, uint32_t maxSize) {
    if (!File::exists(path)) P2P_THROW(EParser);
    try {
        std::unique_ptr<Element> root = StringParser::parseFile(path, maxSize);
        if (root->name().toLower() != rootKey.toLower()) {
            log(kLogTrace, "xml.Parser", "read", "cannot find the document: " + rootKey);
            P2P_THROW(EParser);
        }
        KeyReader reader(root.get());
        object.readKeyed(reader);
    } catch (const Exception& e) {
        P2P_THROW(EParser, e.code());
    }
}

int Parser::removeTemporaries(const String& path) {
    const std::string target = targetPath(path).toStdString();
    const std::string folder = folderOf(target);
    const std::string prefix = nameOf(target) + kTemporaryMark;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == std::string::npos || processRuns(rest.substr(0, dash))) continue;
        const std::string leftover = joinPath(folder, name);
        struct stat st;
        if (::lstat(leftover.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::unlink(leftover.c_str()) == 0) {
            ++removed;
            log(kLogTrace, "xml.Parser", "removeTemporaries", "removed " + String::copy(leftover));
        }
    }
    ::closedir(dir);
    return removed;
}

}  // namespace p2ptoolkit::xml
