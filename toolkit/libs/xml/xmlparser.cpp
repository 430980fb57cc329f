#include "toolkit/libs/xml/xmlparser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "toolkit/libs/base/file.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/keyreader.h"
#include "toolkit/libs/xml/stringparser.h"
#include "toolkit/libs/xml/writerkeywriter.h"

namespace p2ptoolkit::xml {

namespace {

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

// A name beside the target that no other save uses at the same time.
String temporaryPath(const String& target) {
    static std::atomic<uint32_t> counter{0};
    return target + ".tmp-" + String::fromUInt(static_cast<uint32_t>(::getpid())) + '-' +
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

// Puts the written bytes on the disk before the rename makes them the file,
// and gives them the mode of the file they replace.
bool settle(const String& temporary, const String& target) {
    int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

void Parser::write(const String& path, const String& rootKey, ISerialize& object) {
    String target = targetPath(path);
    String temporary = temporaryPath(target);
    File file;
    if (!file.open(temporary, File::kWrite)) {
        log(0, "xml.Parser", "write", "cannot create the file: " + path);
        P2P_THROW(EParser);
    }
    TemporaryFile guard(temporary);
    try {
        {
            WriterKeyWriter root(&file, String());
            root.key(rootKey)->write(object);
            root.close();
        }
        file.close();
        if (!settle(temporary, target)) {
            log(0, "xml.Parser", "write", "cannot write the file: " + path);
            P2P_THROW(EParser);
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            log(0, "xml.Parser", "write", "cannot replace the file: " + path);
            P2P_THROW(EParser);
        }
        guard.keep();
    } catch (const Exception& e) {
        P2P_LOG_CAUGHT(e);
        P2P_THROW(EParser);
    }
}

void Parser::read(const String& path, const String& rootKey, ISerialize& object) {
    if (!File::exists(path)) P2P_THROW(EParser);
    try {
        std::unique_ptr<Element> root = StringParser::parseFile(path);
        if (root->name().toLower() != rootKey.toLower()) {
            log(0, "xml.Parser", "read", "cannot find the document: " + rootKey);
            P2P_THROW(EParser);
        }
        KeyReader reader(root.get());
        object.readKeyed(reader);
    } catch (const Exception&) {
        P2P_THROW(EParser);
    }
}

}  // namespace p2ptoolkit::xml
