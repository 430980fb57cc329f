/*
 * Tests File, a binary reader and writer over a path, against files in a temporary directory that
 * each test gets fresh. The written helper writes through a new File and returns the raw bytes,
 * which hex turns into spaced pairs for comparison; openOver does the reverse and opens given
 * bytes for reading. Further tests cover open flags and the mode they give, count limits on
 * strings, blobs and lists, reads and writes on a closed File or one open in the other direction,
 * errors raised as EFile, and the static helpers for whole-file reads, existence, removal and the
 * working directory.
 */
#include "toolkit/libs/base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "toolkit/libs/base/list.h"

namespace p2ptoolkit {
namespace {

using test::TempDir;

// Turns each byte into two lowercase hex digits, with one space between bytes, so "\x01\xfe" gives
// "01 fe"; the expected strings in the tables below use this form.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char byte : bytes) {
        // The cast to unsigned char keeps bytes of 0x80 and above from going negative, which would
        // make the shift and mask index outside digits.
        const auto c = static_cast<unsigned char>(byte);
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Converts a String so that it can be compared with std::string literals and printed by gtest.
std::string std_(const String& s) { return s.toStdString(); }

class FileTest : public ::testing::Test {
protected:
    // Writes through a File opened with flag 2 and returns the file's bytes.
    std::string written(const std::function<void(File&)>& write) {
        std::string path = dir.file("out.bin");
        File file;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only return from a
        // function returning void, and this one returns a string.
        EXPECT_TRUE(file.open(String::copy(path), File::kWrite));
        write(file);
        // The File is closed before the bytes are read back, so the result holds everything this
        // File wrote.
        file.close();
        return TempDir::readBytes(path);
    }
    // A File open for reading over the given bytes.
    void openOver(File& file, const std::string& bytes) {
        std::string path = dir.file("in.bin");
        TempDir::writeBytes(path, bytes);
        // In this void helper a failed ASSERT only returns from the helper; the calling test goes
        // on with a File that is not open.
        ASSERT_TRUE(file.open(String::copy(path), File::kRead));
    }

    TempDir dir;
};

// One row of the encoding table: a label printed on failure, an action that writes through the
// File, and the expected bytes in hex's spaced form.
struct EncodingCase {
    const char* what;
    std::function<void(File&)> write;
    const char* bytes;
};

// Every case writes to the same out.bin; kWrite on its own truncates (see
// OpenFlagsOnAnExistingFile), so no bytes from an earlier case remain. The table pins counts and
// integers to little-endian order, bool to two bytes and char to one.
TEST_F(FileTest, BinaryEncodingTable) {
    const EncodingCase cases[] = {
        {"String abc", [](File& f) { f.write(String("abc")); }, "03 00 00 00 61 62 63"},
        {"empty String", [](File& f) { f.write(String()); }, "00 00 00 00"},
        {"bool true", [](File& f) { f.write(true); }, "01 00"},
        {"bool false", [](File& f) { f.write(false); }, "00 00"},
        {"char", [](File& f) { f.write('x'); }, "78"},
        {"unsigned char", [](File& f) { f.write(static_cast<unsigned char>(0xFE)); }, "fe"},
        {"short", [](File& f) { f.write(static_cast<short>(-2)); }, "fe ff"},
        {"unsigned short", [](File& f) { f.write(static_cast<unsigned short>(0x1234)); }, "34 12"},
        {"int", [](File& f) { f.write(-2); }, "fe ff ff ff"},
        {"unsigned", [](File& f) { f.write(0x01020304u); }, "04 03 02 01"},
        {"blob", [](File& f) { f.writeBlob(Memory("hi", 2)); }, "02 00 00 00 68 69"},
        {"empty blob", [](File& f) { f.writeBlob(Memory()); }, "00 00 00 00"},
        {"Memory prefix", [](File& f) { f.write(Memory("hij", 3), 2); }, "68 69"},
        {"raw bytes", [](File& f) { f.write(static_cast<const void*>("\x01\x00\x02"), 3); }, "01 00 02"},
        {"List<String> x, y",
         [](File& f) {
             // The item key "item" does not appear in the bytes: a List is written as its count
             // followed by each String with its own count.
             List<String> list(String("item"), {String("x"), String("y")});
             f.write(static_cast<ISerialize&>(list));
         },
         "02 00 00 00 01 00 00 00 78 01 00 00 00 79"},
        {"values in sequence",
         [](File& f) {
             f.write(true);
             f.write(String("a"));
             f.write(7);
         },
         "01 00 01 00 00 00 61 07 00 00 00"},
    };
    // The label streamed after the check names the failing case.
    for (const auto& c : cases) EXPECT_EQ(hex(written(c.write)), c.bytes) << c.what;
}

TEST_F(FileTest, ReadsBackWhatWasWritten) {
    // Values carry no type tags in the file, so the reads below must come in exactly the order of
    // these writes.
    std::string bytes = written([](File& f) {
        f.write(String("abc"));
        f.write(String());
        f.write(true);
        f.write('q');
        f.write(static_cast<unsigned char>(200));
        f.write(static_cast<short>(-300));
        f.write(static_cast<unsigned short>(65000));
        f.write(-123456);
        f.write(4000000000u);
        f.writeBlob(Memory("blob", 4));
        f.write(static_cast<const void*>("raw"), 3);
    });
    File f;
    openOver(f, bytes);
    String s1, s2;
    bool b = false;
    char c = 0;
    unsigned char uc = 0;
    short sh = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned u = 0;
    Memory blob, raw;
    f.read(s1);
    f.read(s2);
    f.read(b);
    f.read(c);
    f.read(uc);
    f.read(sh);
    f.read(us);
    f.read(i);
    f.read(u);
    f.readBlob(blob);
    // Unlike readBlob, this reads a fixed count of 3 bytes with no count prefix.
    f.read(raw, 3);
    EXPECT_EQ(std_(s1), "abc");
    EXPECT_TRUE(s2.isEmpty());
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(uc, 200);
    EXPECT_EQ(sh, -300);
    EXPECT_EQ(us, 65000);
    EXPECT_EQ(i, -123456);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(std_(blob.toString()), "blob");
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(std::string(raw.data(), 3), "raw");
    // Memory keeps a zero byte after its last byte, so the data can be used as a C string.
    EXPECT_EQ(raw.data()[3], '\0');
    // Nothing is left over: each read used up exactly the bytes that its write produced.
    EXPECT_EQ(f.remaining(), 0u);
}

// A bool is read from two bytes, and it is true when either byte is nonzero.
TEST_F(FileTest, AnyNonZeroSixteenBitsReadAsTrue) {
    const struct {
        const char* bytes;
        bool value;
    } cases[] = {{"\x02\x00", true}, {"\x00\x01", true}, {"\x01\x00", true}, {"\x00\x00", false}};
    for (const auto& c : cases) {
        File f;
        openOver(f, std::string(c.bytes, 2));
        // Starting from the opposite of the expected value, a read that leaves b unchanged cannot
        // pass.
        bool b = !c.value;
        f.read(b);
        EXPECT_EQ(b, c.value) << hex(std::string(c.bytes, 2));
    }
}

TEST_F(FileTest, CountLimitForStringsAndBlobs) {
    // Exactly 1 MiB is accepted.
    std::string big(4 + File::kMaxCount, 'z');
    // The count is little-endian: bytes 00 00 10 00 give 0x00100000 = 1048576, which the checks
    // below show equals File::kMaxCount, and the rest of big holds exactly that many bytes.
    big[0] = 0, big[1] = 0, big[2] = 0x10, big[3] = 0;
    {
        File f;
        openOver(f, big);
        String s;
        f.read(s);
        EXPECT_EQ(s.length(), File::kMaxCount);
    }
    {
        File f;
        openOver(f, big);
        Memory m;
        f.readBlob(m);
        EXPECT_EQ(m.size(), File::kMaxCount);
    }
    // One more is refused before anything else is read.
    std::string over = big;
    // Setting the low byte gives a count of 0x00100001, one more than the limit, over the same
    // data.
    over[0] = 1;
    for (bool blob : {false, true}) {
        File f;
        openOver(f, over);
        String s("kept");
        Memory m("kept", 4);
        if (blob)
            EXPECT_THROW(f.readBlob(m), EFile);
        else
            EXPECT_THROW(f.read(s), EFile);
        // Only the 4 count bytes were used up, the File stays open for reading, and neither target
        // was changed.
        EXPECT_EQ(f.tell(), 4u);
        EXPECT_EQ(f.mode(), File::kReading);
        EXPECT_EQ(std_(s), "kept");
        EXPECT_EQ(m.size(), 4u);
    }
}

TEST_F(FileTest, CountBeyondTheRestOfTheFileFailsWithoutAllocating) {
    // Counts that pass the 1 MiB limit but promise more than the file holds.
    for (std::string bytes : {std::string("\x00\x00\x10\x00"
                                          "abc",
                                          7),
                              std::string("\x05\x00\x00\x00"
                                          "abcd",
                                          8)}) {
        File f;
        openOver(f, bytes);
        String s;
        EXPECT_THROW(f.read(s), EFile) << hex(bytes);
        // Goes back to the count so that readBlob sees the same too-large count.
        f.seek(0);
        Memory m;
        EXPECT_THROW(f.readBlob(m), EFile) << hex(bytes);
    }
    File f;
    openOver(f, "ab");
    Memory m;
    // A fixed-size read of 3 bytes from a 2-byte file fails in the same way.
    EXPECT_THROW(f.read(m, 3), EFile);
}

TEST_F(FileTest, ShortReadRaises) {
    File f;
    // Three bytes for a four-byte int, so the read runs out.
    openOver(f, std::string("\x01\x02\x03", 3));
    int v = 0;
    EXPECT_THROW(f.read(v), EFile);
    // A failed read leaves the File open for reading, which is why it can seek and read again.
    EXPECT_EQ(f.mode(), File::kReading);
    try {
        f.seek(0);
        f.read(v);
        ADD_FAILURE() << "a short read did not raise";
    } catch (const EFile& e) {
        EXPECT_EQ(std_(e.name()), "EFile");
        EXPECT_EQ(std_(e.file()), "file.cpp");
        // Code 0 here, unlike the errno values carried by EFile for failed system calls later in
        // this file.
        EXPECT_EQ(e.code(), 0);
    }
}

// Every read on a File that cannot read yields zero, false or empty, even
// over a variable that held something.
void expectReadsGiveNothing(File& f) {
    // Every target starts nonzero or nonempty, so the checks below show that each read cleared it.
    String s("junk");
    bool b = true;
    char c = 'x';
    unsigned char uc = 9;
    short sh = 9;
    unsigned short us = 9;
    int i = 9;
    unsigned u = 9;
    Memory blob("junk", 4), fixed("junk", 4);
    char buffer[3] = {'a', 'b', 'c'};
    f.read(s);
    f.read(b);
    f.read(c);
    f.read(uc);
    f.read(sh);
    f.read(us);
    f.read(i);
    f.read(u);
    f.readBlob(blob);
    // A failed fixed-size read into Memory still gives the requested size, filled with zeros.
    f.read(fixed, 2);
    f.read(static_cast<void*>(buffer), 3);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(b);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(uc, 0);
    EXPECT_EQ(sh, 0);
    EXPECT_EQ(us, 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(blob.size(), 0u);
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_EQ(fixed.data()[0], 0);
    EXPECT_EQ(fixed.data()[1], 0);
    // This overload takes a raw pointer and never clears it on failure, unlike the typed reads
    // above.
    EXPECT_EQ(std::string(buffer, 3), "abc");  // a raw read leaves the buffer alone
}

TEST_F(FileTest, ClosedFileReadsNothingAndReportsNoPosition) {
    File f;
    EXPECT_EQ(f.mode(), File::kClosed);
    EXPECT_TRUE(f.path().isEmpty());
    expectReadsGiveNothing(f);
    // On a closed File, write and seek do nothing, and nothing is raised.
    f.write(String("ignored"));
    f.seek(3);
    EXPECT_EQ(f.remaining(), 0u);
    // With no open file, tell reports 0xFFFFFFFF rather than 0.
    EXPECT_EQ(f.tell(), 0xFFFFFFFFu);

    File missing;
    // A failed open leaves the File closed, so it behaves like one that was never opened.
    EXPECT_FALSE(missing.open(String::copy(dir.file("missing.bin")), File::kRead));
    EXPECT_EQ(missing.mode(), File::kClosed);
    expectReadsGiveNothing(missing);
}

TEST_F(FileTest, WrongDirectionDoesNothing) {
    std::string path = dir.file("data.bin");
    TempDir::writeBytes(path, "hello");
    // Any flag set that includes kWrite opens for writing, even together with kRead, so reads
    // through it give nothing.
    for (unsigned flags : {File::kWrite | File::kKeep, File::kRead | File::kWrite}) {
        File f;
        ASSERT_TRUE(f.open(String::copy(path), flags));
        EXPECT_EQ(f.mode(), File::kWriting) << flags;
        expectReadsGiveNothing(f);
    }
    File reader;
    ASSERT_TRUE(reader.open(String::copy(path), File::kRead));
    EXPECT_EQ(reader.mode(), File::kReading);
    // Writes through a File open for reading are ignored; the file still holds its original bytes.
    reader.write(String("xx"));
    reader.write(7);
    reader.close();
    EXPECT_EQ(TempDir::readBytes(path), "hello");
}

// Starting from "hello": kWrite alone truncates; kKeep or kRead with kWrite keep the contents and
// overwrite from the start ("XYllo"); kTruncate wins over both; kRead alone ignores the write.
TEST_F(FileTest, OpenFlagsOnAnExistingFile) {
    const struct {
        unsigned flags;
        int32_t mode;
        const char* after;  // the file after writing "XY"
    } cases[] = {
        {File::kWrite, File::kWriting, "XY"},
        {File::kWrite | File::kKeep, File::kWriting, "XYllo"},
        {File::kRead | File::kWrite, File::kWriting, "XYllo"},
        {File::kWrite | File::kTruncate, File::kWriting, "XY"},
        {File::kRead | File::kWrite | File::kTruncate, File::kWriting, "XY"},
        {File::kWrite | File::kKeep | File::kTruncate, File::kWriting, "XY"},
        {File::kRead, File::kReading, "hello"},
    };
    std::string path = dir.file("existing.bin");
    for (const auto& c : cases) {
        TempDir::writeBytes(path, "hello");
        File f;
        ASSERT_TRUE(f.open(String::copy(path), c.flags)) << c.flags;
        EXPECT_EQ(f.mode(), c.mode) << c.flags;
        // The position is 0 after every open, so a kept file is overwritten from the start and is
        // not appended to.
        EXPECT_EQ(f.tell(), 0u) << c.flags;
        f.write(static_cast<const void*>("XY"), 2);
        f.close();
        EXPECT_EQ(f.mode(), File::kClosed);
        EXPECT_EQ(TempDir::readBytes(path), c.after) << c.flags;
    }
}

TEST_F(FileTest, OpenCreatesOnlyForWriting) {
    std::string path = dir.file("new.bin");
    File reader;
    EXPECT_FALSE(reader.open(String::copy(path), File::kRead));
    EXPECT_FALSE(File::exists(String::copy(path)));
    for (unsigned flags : {File::kWrite, File::kWrite | File::kKeep, File::kRead | File::kWrite}) {
        ::unlink(path.c_str());
        File f;
        EXPECT_TRUE(f.open(String::copy(path), flags)) << flags;
        EXPECT_TRUE(File::exists(String::copy(path))) << flags;
    }
    File none;
    // kKeep with neither kRead nor kWrite opens nothing, even though the file exists.
    EXPECT_FALSE(none.open(String::copy(path), File::kKeep));
    EXPECT_EQ(none.mode(), File::kClosed);
}

// kCreateNew fails with EEXIST whether the path is a file, a link to a file, or a link to nothing.
// It neither writes through the link nor creates a link's missing target.
TEST_F(FileTest, CreateNewMakesAPrivateFileAndNeverAnExistingOne) {
    const std::string path = dir.file("new.xml");
    const std::string target = dir.file("target.xml");
    const struct {
        const char* name;
        std::function<void()> plant;
    } taken[] = {
        {"a file", [&] { TempDir::writeBytes(path, "old"); }},
        {"a link to a file", [&] { ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); }},
        {"a link to nothing", [&] { ASSERT_EQ(::symlink(dir.file("nothing").c_str(), path.c_str()), 0); }},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        TempDir::writeBytes(target, "theirs");
        c.plant();
        File f;
        // errno is cleared first so the EEXIST checked below must come from this open.
        errno = 0;
        EXPECT_FALSE(f.open(String::copy(path), File::kWrite | File::kCreateNew));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(TempDir::readBytes(target), "theirs");
        EXPECT_FALSE(File::exists(String::copy(dir.file("nothing"))));
    }
    ::unlink(path.c_str());
    File f;
    ASSERT_TRUE(f.open(String::copy(path), File::kWrite | File::kCreateNew));
    f.write(String("x"));
    EXPECT_EQ(f.sync(), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The 0777 mask keeps only the permission bits: read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileTest, ReadAllFileWithABoundRefusesALargerFileUnread) {
    const std::string path = dir.file("big.txt");
    TempDir::writeBytes(path, std::string(100, 'b'));
    // The bound is inclusive: a 100-byte file passes a bound of 100.
    EXPECT_EQ(File::readAllFile(String::copy(path), 100).length(), 100u);
    try {
        File::readAllFile(String::copy(path), 99);
        FAIL();
    } catch (const EFile& e) {
        // One byte over the bound raises EFile with code EFBIG.
        EXPECT_EQ(e.code(), EFBIG);
    }
}

TEST_F(FileTest, DirectoriesAreNotFiles) {
    String d = String::copy(dir.path());
    // A directory path fails to open with every read and write combination, and exists reports it
    // as not a file.
    for (unsigned flags : {File::kRead, File::kWrite, File::kRead | File::kWrite, File::kWrite | File::kKeep}) {
        File f;
        EXPECT_FALSE(f.open(d, flags)) << flags;
        EXPECT_EQ(f.mode(), File::kClosed);
    }
    EXPECT_FALSE(File::exists(d));
    EXPECT_THROW(File::readAllFile(d), EFile);
}

TEST_F(FileTest, BackslashesAreSeparators) {
    ASSERT_EQ(::mkdir(dir.file("a").c_str(), 0700), 0);
    TempDir::writeBytes(dir.file("a/b.xml"), "<x/>");
    // Built with backslashes; File treats them as separators and path() reports the form with
    // forward slashes.
    String windowsStyle = String::copy(dir.path() + "\\a\\b.xml");
    EXPECT_TRUE(File::exists(windowsStyle));
    File f;
    ASSERT_TRUE(f.open(windowsStyle, File::kRead));
    EXPECT_EQ(std_(f.path()), dir.file("a/b.xml"));
    EXPECT_EQ(std_(File::readAllFile(windowsStyle)), "<x/>");
    File::remove(windowsStyle);
    EXPECT_FALSE(File::exists(String::copy(dir.file("a/b.xml"))));
}

TEST_F(FileTest, ReadAllFile) {
    std::string path = dir.file("all.txt");
    TempDir::writeBytes(path, "");
    EXPECT_TRUE(File::readAllFile(String::copy(path)).isEmpty());
    std::string content(100000, 'k');
    // A zero byte in the middle checks that readAllFile returns all 100000 bytes and does not stop
    // at the first zero.
    content[500] = '\0';
    TempDir::writeBytes(path, content);
    String all = File::readAllFile(String::copy(path));
    EXPECT_EQ(all.toStdString(), content);
    EXPECT_THROW(File::readAllFile(String::copy(dir.file("missing.txt"))), EFile);
}

TEST_F(FileTest, RemoveFailureRaises) {
    std::string path = dir.file("gone.bin");
    TempDir::writeBytes(path, "x");
    File::remove(String::copy(path));
    EXPECT_FALSE(File::exists(String::copy(path)));
    // Removing a file that is no longer there raises rather than being ignored.
    EXPECT_THROW(File::remove(String::copy(path)), EFile);
}

TEST_F(FileTest, FailedWriteLogsAndRaises) {
    test::LogCapture capture;
    File f;
    // /dev/full opens for writing but fails every write with ENOSPC, so this exercises the write
    // error path without filling a disk.
    ASSERT_TRUE(f.open(String("/dev/full"), File::kWrite | File::kKeep));
    EXPECT_THROW(f.write(String("abc")), EFile);
    EXPECT_EQ(f.mode(), File::kWriting);
    // The log line carries the errno number, and the File stays open for writing after the throw.
    EXPECT_TRUE(capture.contains("can not write file, error: " + std::to_string(ENOSPC)));

    EXPECT_THROW(File::readAllFile(String::copy(dir.file("nothing.txt"))), EFile);
    EXPECT_TRUE(capture.contains("cannot open " + dir.file("nothing.txt")));
}

TEST_F(FileTest, RemainingAndTellFollowThePosition) {
    File f;
    openOver(f, "0123456789");
    EXPECT_EQ(f.remaining(), 10u);
    f.seek(4);
    EXPECT_EQ(f.tell(), 4u);
    EXPECT_EQ(f.remaining(), 6u);
    char c = 0;
    f.read(c);
    EXPECT_EQ(c, '4');
    // Seeking past the end makes remaining 0 rather than a wrapped-around count.
    f.seek(20);
    EXPECT_EQ(f.remaining(), 0u);
}

TEST_F(FileTest, OpeningAgainClosesTheFirstFile) {
    TempDir::writeBytes(dir.file("one"), "1");
    TempDir::writeBytes(dir.file("two"), "2");
    File f;
    ASSERT_TRUE(f.open(String::copy(dir.file("one")), File::kRead));
    ASSERT_TRUE(f.open(String::copy(dir.file("two")), File::kRead));
    char c = 0;
    f.read(c);
    EXPECT_EQ(c, '2');
    // A failed open after a successful one still closes the earlier file, so the File ends up
    // closed.
    EXPECT_FALSE(f.open(String::copy(dir.file("three")), File::kRead));
    EXPECT_EQ(f.mode(), File::kClosed);
}

// Restores the working directory after a test that changes it.
class WorkingDirectory {
public:
    WorkingDirectory() : m_saved(std::filesystem::current_path()) {}
    ~WorkingDirectory() { std::filesystem::current_path(m_saved); }

private:
    // Saved on construction and restored on destruction. Each test declares it first, so the
    // directory comes back even after a failing ASSERT returns early.
    std::filesystem::path m_saved;
};

TEST_F(FileTest, CurrentDirectoryHasNoLengthLimit) {
    WorkingDirectory restore;
    EXPECT_EQ(std_(File::currentDirectory()), std::filesystem::current_path().string());
    // A working directory far longer than the old fixed buffers.
    std::string deep = dir.path();
    // Twelve levels of 60 characters add 12 × 61 = 732 characters to the temporary path, so the
    // result is well over 700.
    for (int k = 0; k < 12; ++k) {
        deep += "/" + std::string(60, static_cast<char>('a' + k));
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    String cwd = File::currentDirectory();
    EXPECT_GT(cwd.length(), 700u);
    EXPECT_EQ(std_(cwd), std::filesystem::current_path().string());
}

TEST_F(FileTest, CurrentDirectoryIsEmptyWhenItIsGone) {
    WorkingDirectory restore;
    std::string gone = dir.file("gone");
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    // The process keeps the removed directory as its working directory, which has no path any
    // more.
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    EXPECT_TRUE(File::currentDirectory().isEmpty());
}

TEST_F(FileTest, ListReadReplacesEarlierContents) {
    std::string bytes = written([](File& f) {
        List<String> list(String("item"), {String("x"), String("y")});
        f.write(static_cast<ISerialize&>(list));
    });
    List<String> list(String("item"), {String("old1"), String("old2"), String("old3")});
    File f;
    openOver(f, bytes);
    // Reading through ISerialize replaces the three old items rather than appending to them.
    f.read(static_cast<ISerialize&>(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std_(list.front()), "x");
    EXPECT_EQ(std_(list.back()), "y");

    // A count far beyond the file ends in EFile, not in an allocation.
    File bad;
    // The count is 0xFFFFFFFF, but only one one-byte String follows; the read must fail on the
    // count without trying to reserve that many items.
    openOver(bad, std::string("\xff\xff\xff\xff\x01\x00\x00\x00z", 9));
    EXPECT_THROW(bad.read(static_cast<ISerialize&>(list)), EFile);
}

}  // namespace
}  // namespace p2ptoolkit
