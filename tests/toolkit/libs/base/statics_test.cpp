#include "toolkit/libs/base/statics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/libs/base/console.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/synchrothread.h"
#include "toolkit/libs/base/thread.h"

namespace p2ptoolkit {
namespace {

std::vector<std::string> trace() {
    std::vector<std::string> events;
    for (uint32_t i = 0; i < staticsTraceSize(); ++i) events.emplace_back(staticsTrace(i));
    return events;
}

TEST(Statics, BuiltInTheOrderOfTheList) {
    const std::vector<std::string> events = trace();
    const std::vector<std::string> expected = {"+blockPool", "+threadManager", "+mapThread", "+synchroThread",
                                               "+console"};
    EXPECT_EQ(events, expected);
    EXPECT_NE(threadManager, nullptr);
    EXPECT_NE(mapThread, nullptr);
    EXPECT_NE(synchroThread, nullptr);
    EXPECT_TRUE(currentConsole());
    EXPECT_FALSE(threadsSurvivedExit());
    EXPECT_STREQ(staticName(StaticOrder::console), "console");
}

// What the child processes of the exit tests do at exit.
enum Scenario { kNone, kOrder, kSurvivor };
std::atomic<int> g_scenario{kNone};
Semaphore* g_release = nullptr;
Thread* g_survivor = nullptr;

class Stuck : public Thread {
public:
    Stuck() : Thread("stuck", 0, true) {}
    void main() override { g_release->wait(kInfinite, noMutex); }
};

// Built before and destroyed after every place of the list.
struct ExitObserver {
    ~ExitObserver() {
        if (g_scenario == kSurvivor) {
            // The survivor ends only now, after the registries' places were
            // destroyed: they must still be there for its last steps.
            const bool kept = threadManager && mapThread && synchroThread && threadsSurvivedExit();
            std::fprintf(stderr, "registries kept: %s\n", kept ? "yes" : "no");
            g_release->post();
            std::fprintf(stderr, "survivor ended: %s\n", g_survivor->join(30000) ? "yes" : "no");
        }
        if (g_scenario == kOrder) {
            std::string line = "statics:";
            for (const std::string& e : trace()) line += " " + e;
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
};
__attribute__((init_priority(101))) ExitObserver g_exitObserver;

TEST(StaticsDeathTest, DestroyedInReverseOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_scenario = kOrder;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "statics: \\+blockPool \\+threadManager \\+mapThread \\+synchroThread \\+console "
        "-console -synchroThread -mapThread -threadManager -blockPool\n");
}

void debuggerToStderr(const char* text) { std::fprintf(stderr, "debugger:%s\n", text); }

TEST(StaticsDeathTest, StuckThreadIsReportedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_scenario = kSurvivor;
            setDebugOutput(&debuggerToStderr);
            g_release = new Semaphore;
            g_survivor = new Stuck;
            g_survivor->run();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^SynchroThread::~SynchroThread\tcannot wait for all threads termination for: 5s\n"
        "got 1 remaining threads\n"
        "Survivors:\n"
        " \\* stuck\n"
        "debugger: \\* stuck\n"
        "registries kept: yes\n"
        "survivor ended: yes\n$");
}

}  // namespace
}  // namespace p2ptoolkit
