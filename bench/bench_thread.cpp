// Start-to-running latency of a toolkit Thread against std::thread: the time
// from the start call until the new thread's body runs, and the full cycle of
// start, run and join.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "toolkit/libs/base/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

class Probe : public p2ptoolkit::Thread {
public:
    explicit Probe(bool synchro) : Thread("bench", 0, synchro) {}
    void main() override { began.store(Clock::now().time_since_epoch().count(), std::memory_order_release); }
    std::atomic<Clock::rep> began{0};
};

// Latency until main begins; run(true) does not wait, so the start call
// itself does not hide the hand-over.
void BM_ThreadStartToRunning(benchmark::State& state) {
    const bool synchro = state.range(0) != 0;
    for (auto _ : state) {
        Probe probe(synchro);
        const auto start = Clock::now();
        probe.run(true);
        while (probe.began.load(std::memory_order_acquire) == 0) {
        }
        const auto began = Clock::time_point(Clock::duration(probe.began.load()));
        state.SetIterationTime(std::chrono::duration<double>(began - start).count());
        probe.join(p2ptoolkit::kInfinite);
    }
}

void BM_StdThreadStartToRunning(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<Clock::rep> began{0};
        const auto start = Clock::now();
        std::thread t([&] { began.store(Clock::now().time_since_epoch().count(), std::memory_order_release); });
        while (began.load(std::memory_order_acquire) == 0) {
        }
        state.SetIterationTime(
            std::chrono::duration<double>(Clock::time_point(Clock::duration(began.load())) - start).count());
        t.join();
    }
}

// run (waiting until the thread runs) then join.
void BM_ThreadRunJoin(benchmark::State& state) {
    const bool synchro = state.range(0) != 0;
    for (auto _ : state) {
        Probe probe(synchro);
        probe.run();
        probe.join(p2ptoolkit::kInfinite);
    }
}

void BM_StdThreadRunJoin(benchmark::State& state) {
    for (auto _ : state) {
        std::thread t([] { benchmark::ClobberMemory(); });
        t.join();
    }
}

BENCHMARK(BM_ThreadStartToRunning)->ArgName("synchro")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdThreadStartToRunning)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreadRunJoin)->ArgName("synchro")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdThreadRunJoin)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
