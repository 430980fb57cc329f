#include "toolkit/libs/base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/libs/base/console.h"

namespace p2ptoolkit {
namespace {

std::string readAll(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

// The tests replace the process's console; each puts the one it found back,
// for the tests that run after it in the same process.
class Log : public ::testing::Test {
protected:
    ~Log() override { installConsole(m_found); }

private:
    gc::Ptr<Console> m_found = currentConsole();
};

TEST_F(Log, PeerTextHasItsControlCharactersEscaped) {
    struct Case {
        std::string text;
        const char* logged;
    };
    const Case cases[] = {
        {"plain text, unchanged", "plain text, unchanged"},
        {"a\r\nTRACE forged", "a\\r\\nTRACE forged"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
        {"esc\x1b[31m del\x7f", "esc\\x1B[31m del\\x7F"},
        {"caf\xc3\xa9 \\ back", "caf\xc3\xa9 \\ back"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const String escaped = logEscape(String(c.text.data(), static_cast<uint32_t>(c.text.size())));
        EXPECT_EQ(escaped.toStdString(), c.logged) << c.logged;
    }
}

TEST_F(Log, WithoutAConsoleNothingHappens) {
    installConsole(nullptr);
    log(kLogError, "Cat", "method", "message");
    log(kLogTrace, String("Cat"), String(), String("message"));
    EXPECT_TRUE(currentConsole().isNull());
}

TEST_F(Log, RecordsReachTheInstalledConsole) {
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    gc::Ptr<Console> console(new Console(out));
    std::vector<std::string> debug;
    console->setDebugSink([&](const char* line) { debug.push_back(line); });
    console->setClock([] { return int64_t(1765000000045); });
    installConsole(console);
    log(kLogError, "Thread", "run", "unable to create the Thread");
    log(kLogTrace, "Exception", "", "text");
    installConsole(nullptr);

    ASSERT_EQ(debug.size(), 2u);
    EXPECT_NE(debug[0].find("] ERROR Thread.run unable to create the Thread"), std::string::npos);
    EXPECT_NE(debug[1].find("] TRACE Exception: text"), std::string::npos);
    std::string text = readAll(out);
    EXPECT_NE(text.find(".45 " + debug[0] + "\n45 " + debug[0] + "\n"), std::string::npos) << text;
    console.release();  // the console closes its stream
}

TEST_F(Log, ReplacingTheConsoleWhileOtherThreadsLogIsSafe) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&] {
            while (!stop.load()) log(kLogTrace, "Load", "run", "x");
        });
    for (int round = 0; round < 50; ++round) {
        gc::Ptr<Console> c(new Console(std::tmpfile()));
        c->setDebugSink(nullptr);
        installConsole(c);
    }
    installConsole(nullptr);
    stop = true;
    for (auto& t : writers) t.join();
    SUCCEED();
}

}  // namespace
}  // namespace p2ptoolkit
