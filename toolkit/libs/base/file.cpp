#include "toolkit/libs/base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit {

namespace {

void putLittleEndian(unsigned char* out, uint32_t v, unsigned n) noexcept {
    for (unsigned k = 0; k < n; ++k) out[k] = static_cast<unsigned char>(v >> (8 * k));
}

uint32_t getLittleEndian(const unsigned char* in, unsigned n) noexcept {
    uint32_t v = 0;
    for (unsigned k = 0; k < n; ++k) v |= uint32_t(in[k]) << (8 * k);
    return v;
}

}  // namespace

File::File() noexcept : m_mode(kClosed), m_fd(-1) {}

File::~File() { close(); }

String File::localPath(const String& path) { return path.replace('\\', '/'); }

bool File::open(const String& path, unsigned flags) {
    close();
    if ((flags & kWrite) && !(flags & (kRead | kKeep))) flags |= kTruncate;
    int access;
    if ((flags & kRead) && (flags & kWrite))
        access = O_RDWR | O_CREAT;
    else if (flags & kWrite)
        access = O_WRONLY | O_CREAT;
    else if (flags & kRead)
        access = O_RDONLY;
    else
        return false;
    if (flags & kTruncate) access |= O_CREAT | O_TRUNC;
    mode_t permissions = 0666;
    if ((flags & kCreateNew) && (flags & kWrite)) {
        access |= O_CREAT | O_EXCL;
        permissions = 0600;
    }

    String local = localPath(path);
    int fd;
    do {
        fd = ::open(local.c_str(), access | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    m_fd = fd;
    m_mode = (flags & kWrite) ? kWriting : kReading;
    m_path = local;
    return true;
}

void File::close() noexcept {
    if (m_mode == kWriting || m_mode == kReading) {
        // The descriptor is gone whatever close reports; never retry it.
        ::close(m_fd);
        m_fd = -1;
        m_mode = kClosed;
    }
}

int File::sync() noexcept {
    if (!isOpen()) return EBADF;
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

// ---- writing ----

void File::write(const void* data, unsigned n) {
    if (m_mode != kWriting) return;
    const char* p = static_cast<const char*>(data);
    unsigned left = n;
    while (left > 0) {
        ssize_t done = ::write(m_fd, p, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            log(kLogTrace, "File", "write", String("can not write file, error: ") + String::fromInt(error));
            P2P_THROW(EFile, error);
        }
        if (done == 0) {
            log(kLogTrace, "File", "write", "can not write file, bad sizes");
            P2P_THROW(EFile, ENOSPC);
        }
        p += done;
        left -= static_cast<unsigned>(done);
    }
}

void File::write(const Memory& m, unsigned n) { write(static_cast<const void*>(m.data()), n); }

void File::write(ISerialize& object) { object.write(static_cast<IWriter&>(*this)); }

void File::writeBlob(const Memory& m) {
    write(m.size());
    write(static_cast<const void*>(m.data()), m.size());
}

void File::write(const String& s) {
    write(s.length());
    write(static_cast<const void*>(s.data()), s.length());
}

void File::write(char c) { write(static_cast<const void*>(&c), 1); }

void File::write(unsigned char c) { write(static_cast<const void*>(&c), 1); }

void File::write(bool b) { write(static_cast<unsigned short>(b ? 1 : 0)); }

void File::write(int v) { write(static_cast<unsigned>(v)); }

void File::write(short v) { write(static_cast<unsigned short>(v)); }

void File::write(unsigned v) {
    unsigned char bytes[4];
    putLittleEndian(bytes, v, 4);
    write(static_cast<const void*>(bytes), 4);
}

void File::write(unsigned short v) {
    unsigned char bytes[2];
    putLittleEndian(bytes, v, 2);
    write(static_cast<const void*>(bytes), 2);
}

// ---- reading ----

void File::read(void* data, unsigned n) {
    if (m_mode != kReading) return;
    char* p = static_cast<char*>(data);
    unsigned left = n;
    while (left > 0) {
        ssize_t done = ::read(m_fd, p, left);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) P2P_THROW(EFile);
        p += done;
        left -= static_cast<unsigned>(done);
    }
}

void File::read(Memory& m, unsigned n) {
    Memory out;
    if (m_mode != kReading) {
        out.fill(n, 0);
        m = out;
        return;
    }
    if (n > remaining()) P2P_THROW(EFile);
    char* dst = out.reserveAppend(n);
    read(static_cast<void*>(dst), n);
    dst[n] = 0;
    out.resize(n);
    m = out;
}

void File::read(ISerialize& object) { object.read(static_cast<IReader&>(*this)); }

uint32_t File::readCount() {
    unsigned n = 0;
    read(n);
    if (n > kMaxCount) P2P_THROW(EFile);
    // A count larger than what is left can only end in a short read: fail
    // before allocating for it.
    if (n > remaining()) P2P_THROW(EFile);
    return n;
}

void File::readBlob(Memory& m) {
    uint32_t n = readCount();
    Memory out;
    if (n > 0) {
        char* dst = out.reserveAppend(n);
        read(static_cast<void*>(dst), n);
        dst[n] = 0;
        out.resize(n);
    }
    m = out;
}

void File::read(String& s) {
    uint32_t n = readCount();
    String out;
    if (n > 0) {
        char* dst = out.reserveAppend(n);
        read(static_cast<void*>(dst), n);
        out.setLength(n);
    }
    s = out;
}

void File::read(char& c) {
    char v = 0;
    read(static_cast<void*>(&v), 1);
    c = v;
}

void File::read(unsigned char& c) {
    unsigned char v = 0;
    read(static_cast<void*>(&v), 1);
    c = v;
}

void File::read(bool& b) {
    unsigned short v = 0;
    read(v);
    b = v != 0;
}

void File::read(int& v) {
    unsigned u = 0;
    read(u);
    v = static_cast<int>(u);
}

void File::read(short& v) {
    unsigned short u = 0;
    read(u);
    v = static_cast<short>(u);
}

void File::read(unsigned& v) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    read(static_cast<void*>(bytes), 4);
    v = getLittleEndian(bytes, 4);
}

void File::read(unsigned short& v) {
    unsigned char bytes[2] = {0, 0};
    read(static_cast<void*>(bytes), 2);
    v = static_cast<unsigned short>(getLittleEndian(bytes, 2));
}

unsigned File::remaining() {
    if (!isOpen()) return 0;
    struct stat st;
    if (::fstat(m_fd, &st) != 0) return 0;
    off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0 || st.st_size <= position) return 0;
    off_t left = st.st_size - position;
    return left > off_t(0xFFFFFFFFu) ? 0xFFFFFFFFu : static_cast<unsigned>(left);
}

unsigned File::tell() {
    if (!isOpen()) return 0xFFFFFFFFu;
    off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    return position < 0 ? 0xFFFFFFFFu : static_cast<unsigned>(position);
}

void File::seek(unsigned position) {
    if (!isOpen()) return;
    ::lseek(m_fd, static_cast<off_t>(position), SEEK_SET);
}

// ---- static operations ----

String File::readAllFile(const String& path) { return readAllFile(path, 0xFFFFFFFFu - 2 * MemoryBlock::kGranule - 1); }

String File::readAllFile(const String& path, uint32_t maxSize) {
    File file;
    if (!file.open(path, kRead)) {
        int error = errno;
        log(kLogTrace, "File", "readAllFile", String("cannot open ") + path);
        P2P_THROW(EFile, error);
    }
    struct stat st;
    if (::fstat(file.m_fd, &st) != 0) P2P_THROW(EFile, errno);
    // The size is taken once: a file that grows meanwhile is read as far as
    // it was, never beyond the bound.
    if (st.st_size > off_t(maxSize) || st.st_size >= off_t(0xFFFFFFFFu - 2 * MemoryBlock::kGranule))
        P2P_THROW(EFile, EFBIG);
    uint32_t n = static_cast<uint32_t>(st.st_size);
    String text;
    if (n > 0) {
        char* dst = text.reserveAppend(n);
        file.read(static_cast<void*>(dst), n);
        text.setLength(n);
    }
    file.close();
    return text;
}

void File::remove(const String& path) {
    String local = localPath(path);
    if (::unlink(local.c_str()) != 0) P2P_THROW(EFile);
}

bool File::exists(const String& path) {
    String local = localPath(path);
    struct stat st;
    return ::stat(local.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

String File::currentDirectory() {
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) return String::copy(buffer.data());
        if (errno != ERANGE || buffer.size() >= (size_t(1) << 24)) return String();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace p2ptoolkit
