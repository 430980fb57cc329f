#include "toolkit/libs/base/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/synchrothread.h"
#include "toolkit/libs/base/thread.h"

namespace p2ptoolkit {
namespace {

// Milliseconds since 1970 of a local date and time.
int64_t localMs(int day, int month, int year, int hour, int minute, int second, int ms) {
    struct tm t {};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return int64_t(std::mktime(&t)) * 1000 + ms;
}

std::string readAll(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

// A console writing to a temporary file, with a fixed clock and its debug
// lines kept.
struct ConsoleFixture : ::testing::Test {
    FILE* out = std::tmpfile();
    gc::Ptr<Console> console{new Console(out)};
    std::vector<std::string> debugLines;
    int64_t now = localMs(5, 12, 2026, 20, 21, 23, 45);

    ConsoleFixture() {
        console->setClock([this] { return now; });
        console->setDebugSink([this](const char* line) { debugLines.emplace_back(line); });
    }
    std::string output() { return readAll(out); }
};

TEST_F(ConsoleFixture, RecordIsTwoLinesAndTheBareLineToTheDebugger) {
    console->write(kLogError, "xmlrpc-serv-con", "Thread", "run", "unable to create the Thread");
    EXPECT_EQ(output(),
              "05-12-26 20:21:23.45 [xmlrpc-serv-con] ERROR Thread.run unable to create the Thread\n"
              "45 [xmlrpc-serv-con] ERROR Thread.run unable to create the Thread\n");
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0], "[xmlrpc-serv-con] ERROR Thread.run unable to create the Thread");
}

TEST_F(ConsoleFixture, LineForms) {
    struct Case {
        int level;
        String method;
        const char* line;
    };
    const Case cases[] = {
        {kLogTrace, "m", "[T] TRACE cat.m text"},
        {kLogDebug, "m", "[T] DEBUG cat.m text"},
        {kLogError, "m", "[T] ERROR cat.m text"},
        {kLogAssert, "m", "[T] ASSERT cat.m text"},
        {7, "m", "[T] ERROR cat.m text"},                      // outside the table: the "ERROR" channel
        {kLogDebug, "", "[T] DEBUG cat: text"},                // no method
        {kLogDebug, String("\0x", 2), "[T] DEBUG cat: text"},  // a method that starts with NUL
    };
    for (const Case& c : cases) {
        debugLines.clear();
        console->write(c.level, "T", "cat", c.method, "text");
        ASSERT_EQ(debugLines.size(), 1u);
        EXPECT_EQ(debugLines[0], c.line);
        EXPECT_EQ(Console::formatLine(c.level, "T", "cat", c.method, "text"), c.line);
    }
}

TEST_F(ConsoleFixture, MillisecondsAreNotPadded) {
    struct Case {
        int ms;
        const char* prefix;
    };
    for (const Case& c : {Case{0, "05-12-26 20:21:23.0 [T]"}, Case{7, "05-12-26 20:21:23.7 [T]"},
                          Case{999, "05-12-26 20:21:23.999 [T]"}}) {
        FILE* fresh = std::tmpfile();
        console = new Console(fresh);  // the console it replaces closes the old file
        out = fresh;
        now = localMs(5, 12, 2026, 20, 21, 23, c.ms);
        console->setClock([this] { return now; });
        console->write(kLogDebug, "T", "c", "m", "x");
        std::string text = output();
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        EXPECT_NE(text.find("\n" + std::to_string(c.ms) + " [T] DEBUG c.m x\n"), std::string::npos) << text;
    }
}

// The seconds and the milliseconds come from one reading of the clock: a
// reading at .999 never shows the next second.
TEST_F(ConsoleFixture, OneClockReadingPerRecord) {
    int readings = 0;
    const int64_t first = localMs(5, 12, 2026, 20, 21, 23, 999);
    console->setClock([&] { return readings++ == 0 ? first : first + 1; });
    console->write(kLogDebug, "T", "c", "m", "x");
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(output(), "05-12-26 20:21:23.999 [T] DEBUG c.m x\n999 [T] DEBUG c.m x\n");
}

TEST_F(ConsoleFixture, RecordsFromManyThreadsStayWholeLines) {
    constexpr int kThreads = 8, kEach = 300;
    console->setDebugSink(nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                console->write(kLogDebug, String::copy("w" + std::to_string(t)), "Worker", "loop",
                               String::copy("record " + std::to_string(i)));
        });
    for (auto& t : threads) t.join();
    std::istringstream lines(output());
    const std::regex full(R"(05-12-26 20:21:23\.45 \[w\d\] DEBUG Worker\.loop record \d+)");
    const std::regex brief(R"(45 \[w\d\] DEBUG Worker\.loop record \d+)");
    int longLines = 0, shortLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, full))
            ++longLines;
        else if (std::regex_match(line, brief))
            ++shortLines;
        else
            ADD_FAILURE() << "mixed line: " << line;
    }
    EXPECT_EQ(longLines, kThreads * kEach);
    EXPECT_EQ(shortLines, kThreads * kEach);
}

// The default console writes to standard output.
TEST(Console, DefaultStreamIsStandardOutput) {
    FILE* capture = std::tmpfile();
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(capture), STDOUT_FILENO);
    {
        gc::Ptr<Console> console(new Console);
        console->setDebugSink(nullptr);
        console->write(kLogAssert, "T", "Check", "", "to stdout");
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string text = readAll(capture);
    std::fclose(capture);
    EXPECT_NE(text.find(" [T] ASSERT Check: to stdout\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n"), text.size() - 1) << "two lines expected: " << text;
}

// The thread name of a record: the registered name of a synchro thread, the
// decimal system id of any other thread.
class NamedThread : public Thread {
public:
    NamedThread(const char* name, bool synchro) : Thread(name, 0, synchro) {}
    void main() override { seen = ThreadManager::currentThreadName().toStdString(); }
    std::string seen;
};

TEST(Console, ThreadNameOfARecord) {
    EXPECT_EQ(Console::currentThreadName().toStdString(), std::to_string(Thread::currentId()));
    std::string plain, plainId;
    std::thread other([&] {
        plain = Console::currentThreadName().toStdString();
        plainId = std::to_string(Thread::currentId());
    });
    other.join();
    EXPECT_EQ(plain, plainId);

    NamedThread synchro("xmlrpc-serv-con", true), unregistered("helper", false);
    synchro.run();
    unregistered.run();
    ASSERT_TRUE(synchro.join(kInfinite));
    ASSERT_TRUE(unregistered.join(kInfinite));
    EXPECT_EQ(synchro.seen, "xmlrpc-serv-con");
    EXPECT_FALSE(unregistered.seen.empty());
    EXPECT_NE(unregistered.seen, "helper");
    EXPECT_EQ(unregistered.seen.find_first_not_of("0123456789"), std::string::npos);
}

std::vector<std::string> g_debugger;
void keepDebuggerLine(const char* text) { g_debugger.emplace_back(text); }

// Without a sink of its own, a console passes its lines to the process's
// debugger output, which tests can replace.
TEST(Console, DefaultDebugSinkIsTheDebuggerOutput) {
    DebugOutput previous = setDebugOutput(&keepDebuggerLine);
    {
        gc::Ptr<Console> console(new Console(nullptr));
        console->write(kLogTrace, "T", "c", "m", "to the debugger");
    }
    outputDebugString("direct");
    setDebugOutput(previous);
    EXPECT_EQ(g_debugger, (std::vector<std::string>{"[T] TRACE c.m to the debugger", "direct"}));
}

// The console built with the toolkit's statics is the one the log call uses.
TEST(Console, StaticConsoleIsInstalled) { EXPECT_TRUE(currentConsole()); }

}  // namespace
}  // namespace p2ptoolkit
