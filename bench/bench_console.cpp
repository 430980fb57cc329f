// Console records per second written to a file, from one thread and from four.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "toolkit/libs/base/console.h"
#include "toolkit/libs/base/log.h"

namespace {

using p2ptoolkit::Console;
using p2ptoolkit::String;

Console* g_console = nullptr;

void setUp(const benchmark::State&) {
    FILE* file = std::tmpfile();
    g_console = new Console(file);
    g_console->addRef();
    g_console->setDebugSink(nullptr);  // the file alone
}

void tearDown(const benchmark::State&) {
    if (g_console->releaseRef() == 0) g_console->destroy();  // closes the file
    g_console = nullptr;
}

void BM_ConsoleRecordsToFile(benchmark::State& state) {
    const String category("xmlrpc.ServerConnection"), method("readRequest");
    const String message("request of 1234 bytes from 127.0.0.1:50123");
    for (auto _ : state) g_console->log(p2ptoolkit::kLogDebug, category, method, message);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ConsoleRecordsToFile)->Setup(setUp)->Teardown(tearDown)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
