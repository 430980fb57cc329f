// The clock tick's reason to be: reading the shared word against asking the
// system for the time (monotonic and wall clock), from one thread and from
// several at once. Also the cost of one event through a queue, and one event
// through a running manager (post to run).
#include <benchmark/benchmark.h>

#include <atomic>

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/event.h"

namespace {

using p2ptoolkit::CosmicTick;
using p2ptoolkit::Event;
using p2ptoolkit::EventManager;
using p2ptoolkit::EventQueue;

void BM_TickClock(benchmark::State& state) {
    static p2ptoolkit::gc::Ptr<CosmicTick> tick;
    if (state.thread_index() == 0) tick = CosmicTick::get();
    // Threads begin together after thread 0's set-up.
    for (auto _ : state) benchmark::DoNotOptimize(tick->clock());
    if (state.thread_index() == 0) tick = nullptr;
}
BENCHMARK(BM_TickClock)->ThreadRange(1, 4)->UseRealTime();

void BM_MonotonicMs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(p2ptoolkit::monotonicMs());
}
BENCHMARK(BM_MonotonicMs)->ThreadRange(1, 4)->UseRealTime();

void BM_CurrentTimeMs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(p2ptoolkit::currentTimeMs());
}
BENCHMARK(BM_CurrentTimeMs)->ThreadRange(1, 4)->UseRealTime();

// A reference per call, as the TLS layer takes one on each select.
void BM_TickGet(benchmark::State& state) {
    p2ptoolkit::gc::Ptr<CosmicTick> keep = CosmicTick::get();
    for (auto _ : state) benchmark::DoNotOptimize(CosmicTick::get());
}
BENCHMARK(BM_TickGet);

class Nothing : public Event {
public:
    void execute() override {}
    void release() override {}
};

void BM_QueuePushPop(benchmark::State& state) {
    EventQueue queue(1000);
    Nothing event;
    for (auto _ : state) {
        queue.push(&event, 0);
        benchmark::DoNotOptimize(queue.pop(0, nullptr, p2ptoolkit::noMutex));
    }
}
BENCHMARK(BM_QueuePushPop);

class Counted : public Event {
public:
    explicit Counted(std::atomic<uint64_t>& runs) : m_runs(runs) {}
    void execute() override { m_runs.fetch_add(1, std::memory_order_release); }
    void release() override {}

private:
    std::atomic<uint64_t>& m_runs;
};

// From post to the end of its run on the manager's thread.
void BM_ManagerRoundTrip(benchmark::State& state) {
    std::atomic<uint64_t> runs{0};
    Counted event(runs);
    EventManager manager(false, "bench", 1000, 0);
    manager.run();
    uint64_t expected = 0;
    for (auto _ : state) {
        manager.post(&event);
        ++expected;
        while (runs.load(std::memory_order_acquire) != expected) {
        }
    }
    manager.stop(p2ptoolkit::kInfinite);
}
BENCHMARK(BM_ManagerRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
