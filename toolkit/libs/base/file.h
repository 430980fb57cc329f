// File: the binary archive over a local file, plus the static file operations
// the toolkit uses (read a whole file, delete, test for existence, current
// directory).
//
// The binary format has no header, padding, tags or names; integers are
// little-endian: char 1 byte, bool 2 bytes (1 or 0), short 2, int 4, a String
// or blob a u32 byte count then the bytes. A count above 1 MiB is refused.
//
// A File that is not open for writing ignores writes; one that is not open
// for reading ignores reads, and every value read from it is zero, false or
// empty.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(EFile, Exception);

class File : public IArchive {
public:
    // open flags
    static constexpr unsigned kRead = 1;
    static constexpr unsigned kWrite = 2;
    static constexpr unsigned kKeep = 8;       // keep the present contents
    static constexpr unsigned kTruncate = 16;  // empty the file
    // With kWrite: a new file that only its owner may read or write (0600);
    // fails when anything (a symbolic link included) has the name already.
    static constexpr unsigned kCreateNew = 32;
    // modes
    static constexpr int32_t kClosed = 0;
    static constexpr int32_t kWriting = 1;
    static constexpr int32_t kReading = 2;
    // The largest String or blob count accepted when reading.
    static constexpr uint32_t kMaxCount = 0x100000;

    File() noexcept;
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Flags 1 read, 2 write, 8 keep, 16 truncate, 32 create new. Writing
    // without reading or keeping truncates. Reading alone needs an existing
    // file; writing creates it. A directory cannot be opened. An open File is
    // closed first. On failure the File stays closed, errno tells why and
    // false is returned.
    bool open(const String& path, unsigned flags);
    void close() noexcept;
    // Puts what was written on the disk; 0, or the system's error number.
    int sync() noexcept;

    int32_t mode() const noexcept { return m_mode; }
    bool isOpen() const noexcept { return m_mode == kWriting || m_mode == kReading; }
    // The path as last opened successfully, with "\" turned into "/".
    const String& path() const noexcept { return m_path; }

    using IReader::read;
    using IWriter::write;

    // IWriter. A failed write raises EFile with the system's error number as
    // its code.
    void write(const void* data, unsigned n) override;
    void write(const Memory& m, unsigned n) override;
    void write(ISerialize& object) override;
    void writeBlob(const Memory& m) override;
    void write(const String& s) override;
    void write(char c) override;
    void write(unsigned char c) override;
    void write(bool b) override;
    void write(int v) override;
    void write(short v) override;
    void write(unsigned v) override;
    void write(unsigned short v) override;

    // IReader. A short read raises EFile.
    void read(void* data, unsigned n) override;
    void read(Memory& m, unsigned n) override;
    void read(ISerialize& object) override;
    void readBlob(Memory& m) override;
    void read(String& s) override;
    void read(char& c) override;
    void read(unsigned char& c) override;
    void read(bool& b) override;
    void read(int& v) override;
    void read(short& v) override;
    void read(unsigned& v) override;
    void read(unsigned short& v) override;
    // Bytes between the position and the end; 0 when closed.
    unsigned remaining() override;
    // The position; 0xFFFFFFFF when closed.
    unsigned tell() override;
    void seek(unsigned position) override;

    // The whole file as a String; logs and raises EFile when it cannot be opened.
    static String readAllFile(const String& path);
    // The same for a file of at most `maxSize` bytes: a larger one raises
    // EFile (code EFBIG) without being read.
    static String readAllFile(const String& path, uint32_t maxSize);
    // Deletes a file; raises EFile on failure.
    static void remove(const String& path);
    // True for an existing path that is not a directory.
    static bool exists(const String& path);
    // The working directory, or the empty String when it cannot be had.
    static String currentDirectory();
    // The path with every "\" turned into "/".
    static String localPath(const String& path);

private:
    // The bytes of a count-prefixed value: count checked against kMaxCount and
    // against what remains in the file before anything is allocated.
    uint32_t readCount();

    String m_path;
    int32_t m_mode;
    int m_fd;
};

}  // namespace p2ptoolkit
