#include "toolkit/libs/net/io.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/net/scriptedio.h"
#include "toolkit/libs/net/nextio.h"

namespace p2ptoolkit {
namespace {

using test::LogCapture;
using test::ScriptedIO;

std::string str(const String& s) { return s.toStdString(); }

struct UntilCase {
    const char* script;
    const char* delimiter;
    unsigned max;
    bool found;
    const char* out;
    std::vector<unsigned> chunks;
};

TEST(IOReadUntil, StringDelimiterStopsExactlyAtItsEnd) {
    const UntilCase cases[] = {
        {"aaabrest", "aab", 100, true, "aaab", {}},
        {"abaababrest", "abab", 100, true, "abaabab", {}},
        {"ab:cd", ":", 100, true, "ab:", {}},
        {"Host: x\r\nA: b\r\n\r\nbody", "\r\n\r\n", 100, true, "Host: x\r\nA: b\r\n\r\n", {}},
        {"\r\n\r\r\n\r\nbody", "\r\n\r\n", 100, true, "\r\n\r\r\n\r\n", {}},
        {"xxxxxxxxxx", "END", 6, false, "xxxxxx", {}},
        {"aaabrest", "aab", 100, true, "aaab", {1}},  // one byte per read
        {"abaababrest", "abab", 100, true, "abaabab", {2, 1}},
    };
    for (const UntilCase& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " / " + c.delimiter);
        ScriptedIO io(c.script, c.chunks);
        String out;
        EXPECT_EQ(io.readUntil(out, String(c.delimiter), c.max, noMutex), c.found);
        EXPECT_EQ(str(out), c.out);
        // Nothing after the delimiter was taken from the IO.
        EXPECT_EQ(io.rest(), std::string(c.script).substr(std::string(c.out).size()));
    }
}

TEST(IOReadUntil, CharacterDelimiter) {
    ScriptedIO io("ab:cd");
    String out;
    EXPECT_TRUE(io.readUntil(out, ':', 10, noMutex));
    EXPECT_EQ(str(out), "ab:");
    EXPECT_EQ(io.rest(), "cd");
    String none;
    EXPECT_FALSE(io.readUntil(none, ':', 0, noMutex));
    EXPECT_EQ(io.position(), 3u);
    EXPECT_FALSE(io.readUntil(none, ':', 1, noMutex));
    EXPECT_EQ(str(none), "c");
}

TEST(IOReadUntil, EndOfDataThrows) {
    ScriptedIO io("abc");
    String out;
    EXPECT_THROW(io.readUntil(out, String("\r\n"), 100, noMutex), IOException);
}

TEST(IOReadLine, LinesAndLimits) {
    struct Case {
        const char* script;
        unsigned max;
        const char* line;  // null: throws
    } cases[] = {
        {"ab\r\nrest", 10, "ab"},
        {"ab\nrest", 10, "ab"},
        {"\n", 10, ""},
        {"a\rb\n", 10, "ab"},
        {"abc\n", 2, nullptr},
        {"abc\n", 4, "abc"},
        {"\n", 0, ""},
        {"a\n", 0, nullptr},
        // CR bytes count: a stream of them ends at the limit.
        {"\r\r\r\r\r\r\r\r\r\r\r\r", 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptedIO io(c.script, {1});
        if (c.line) {
            EXPECT_EQ(str(io.readLine(c.max, noMutex)), c.line);
        } else {
            EXPECT_THROW(io.readLine(c.max, noMutex), IOException);
            EXPECT_LE(io.position(), size_t(c.max) + 1);
        }
    }
}

TEST(IOReadFully, GathersChunksAndFailsOnShortData) {
    ScriptedIO io("0123456789", {3});
    char buffer[8] = {};
    EXPECT_EQ(io.readFully(buffer, 0, noMutex), 0);
    EXPECT_EQ(io.reads(), 0u);
    EXPECT_EQ(io.readFully(buffer, 7, noMutex), 7);
    EXPECT_EQ(std::string(buffer, 7), "0123456");
    EXPECT_EQ(str(io.readFully(3, noMutex)), "789");
    LogCapture capture;
    EXPECT_THROW(io.readFully(buffer, 1, noMutex), IOException);
    EXPECT_THROW(io.readFully(1, noMutex), IOException);
    EXPECT_EQ(capture.count("TRACE IO.read problem when read data"), 2);
}

TEST(IOWriteFully, LoopsOverPartialWrites) {
    ScriptedIO io("");
    io.setWriteLimit(3);
    EXPECT_EQ(io.writeFully(String("hello world"), noMutex), 11);
    EXPECT_EQ(io.written(), "hello world");
}

// An IO with nothing behind it.
class PlainIO : public IO {
public:
    const char* className() const override { return "PlainIO"; }
};

TEST(IOBase, DefaultsWithoutANextIO) {
    gc::Ptr<IO> io(new PlainIO);
    io->setRecvTimeout(5);
    io->init();
    io->close();
    io->shutdown(2);
    EXPECT_FALSE(io->isOpen());
    EXPECT_FALSE(io->canRead());
    EXPECT_EQ(io->handle(), -1);
    EXPECT_EQ(io->peerAddress().kind(), SocketAddress::Unset);
    EXPECT_EQ(str(io->getAttribute(String("x"))), "");
    EXPECT_TRUE(io->getTlsLayer().isNull());
    EXPECT_FALSE(io->hasNext());
    char byte;
    EXPECT_THROW(io->read(&byte, 1, noMutex), IOException);
    EXPECT_THROW(io->connect(SocketAddress(String("a:1")), 0, noMutex, String()), IOException);
    EXPECT_THROW(io->select(0, noMutex), IOException);
    EXPECT_THROW(io->protocol(), IOException);
    EXPECT_THROW(io->setNext(gc::Ptr<IO>(new PlainIO)), IOException);
    try {
        io->getNext();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "IOException");
        EXPECT_EQ(e.file(), "io.cpp");
    }
}

class Filter : public NextIO {
public:
    const char* className() const override { return "Filter"; }
};

TEST(NextIO, ForwardsToTheNextIOAndThrowsWithoutOne) {
    gc::Ptr<IO> filter(new Filter);
    try {
        filter->protocol();
        FAIL();
    } catch (const ENextIO& e) {
        EXPECT_EQ(e.name(), "ENextIO");
        EXPECT_EQ(e.file(), "nextio.cpp");
    }
    EXPECT_FALSE(filter->isOpen());
    EXPECT_EQ(filter->handle(), -1);

    gc::Ptr<IO> inner(new ScriptedIO("line\nmore"));
    filter->setNext(inner);
    filter->setNext(inner);  // the same one again changes nothing
    EXPECT_EQ(inner->refCount(), 2);
    EXPECT_TRUE(filter->hasNext());
    EXPECT_TRUE(filter->isOpen());
    EXPECT_EQ(filter->protocol(), 7);
    EXPECT_EQ(str(filter->protocolName()), "");
    // The generic algorithms run over the chain's read.
    EXPECT_EQ(str(filter->readLine(10, noMutex)), "line");
    filter->releaseNext();
    EXPECT_FALSE(filter->hasNext());
    EXPECT_EQ(inner->refCount(), 1);
}

IO* makeScripted() { return new ScriptedIO("x"); }

TEST(IOCreators, TableAndFilterRegistries) {
    EXPECT_THROW(IO::create(0, 3), IOException);
    EXPECT_THROW(IO::create(2, IO::TCP), IOException);
    EXPECT_THROW(IO::create(-1, IO::TCP), IOException);
    EXPECT_THROW(IO::create(0, 4), IOException);
    EXPECT_THROW(IO::registerCreator(&makeScripted, 0, 4), IOException);
    EXPECT_THROW(IO::registerFilter(String("ssl"), &makeScripted, 2), IOException);

    for (int role : {0, 1}) {
        IO* io = IO::create(role, IO::TCP);
        ASSERT_NE(io, nullptr);
        EXPECT_STREQ(io->className(), "SocketIO");
        EXPECT_EQ(str(io->protocolName()), "TCP");
        delete io;
    }

    IO::registerFilter(String("ssl"), &makeScripted, IO::Client);
    EXPECT_EQ(IO::filter(String("ssl"), IO::Client), &makeScripted);
    EXPECT_EQ(IO::filter(String("ssl"), IO::Server), nullptr);
    IO::unregisterFilter(String("ssl"), IO::Client);
    try {
        IO::unregisterFilter(String("ssl"), IO::Client);
        FAIL();
    } catch (const IOException& e) {
        EXPECT_EQ(e.name(), "IOException");
    }
    EXPECT_EQ(str(IO::protocolName(IO::UDP)), "UDP");
    EXPECT_EQ(str(IO::protocolName(IO::ICMP)), "ICMP");
    EXPECT_EQ(str(IO::protocolName(3)), "");
}

}  // namespace
}  // namespace p2ptoolkit
