// Throughput of the bounded FIFO of Memory values against a std::deque guarded
// by a std::mutex and two std::condition_variables, with the same capacity:
// P producer threads push, one consumer pops, per iteration 20000 values.
// A push into a full FIFO logs a TRACE record ("Fifo.push2 size: 100"); the
// runs named "quiet" have no console installed, so they time the queue alone.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/libs/base/console.h"
#include "toolkit/libs/base/fifo.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/memory.h"

namespace {

using p2ptoolkit::Memory;

constexpr uint32_t kCapacity = 100;
constexpr int kValues = 20000;

// The comparison: a bounded queue in the standard library's terms.
class StdFifo {
public:
    explicit StdFifo(size_t capacity) : m_capacity(capacity) {}
    void push(Memory value) {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_notFull.wait(hold, [&] { return m_queue.size() < m_capacity; });
        m_queue.push_back(std::move(value));
        m_notEmpty.notify_one();
    }
    Memory pop() {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_notEmpty.wait(hold, [&] { return !m_queue.empty(); });
        Memory value = std::move(m_queue.front());
        m_queue.pop_front();
        m_notFull.notify_one();
        return value;
    }

private:
    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_notFull, m_notEmpty;
    std::deque<Memory> m_queue;
};

Memory datagram() {
    Memory m;
    m.fill(512, 0x5A);
    return m;
}

template <class Queue, class Push, class Pop>
void transfer(benchmark::State& state, Push push, Pop pop) {
    const int producers = static_cast<int>(state.range(0));
    const Memory payload = datagram();
    for (auto _ : state) {
        Queue queue(kCapacity);
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&, p] {
                const int share = kValues / producers + (p < kValues % producers ? 1 : 0);
                for (int i = 0; i < share; ++i) push(queue, payload);
            });
        uint64_t bytes = 0;
        for (int i = 0; i < kValues; ++i) bytes += pop(queue).size();
        for (auto& t : threads) t.join();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

// Removes the console for the time of a benchmark and puts it back after.
class Quiet {
public:
    Quiet() : m_console(p2ptoolkit::currentConsole()) { p2ptoolkit::installConsole(nullptr); }
    ~Quiet() { p2ptoolkit::installConsole(m_console); }

private:
    p2ptoolkit::gc::Ptr<p2ptoolkit::Console> m_console;
};

void BM_TFifoQuiet(benchmark::State& state) {
    Quiet quiet;
    transfer<p2ptoolkit::TFifo<Memory>>(
        state, [](p2ptoolkit::TFifo<Memory>& q, const Memory& m) { q.push2(m); },
        [](p2ptoolkit::TFifo<Memory>& q) { return q.pop(); });
}

void BM_TFifo(benchmark::State& state) {
    transfer<p2ptoolkit::TFifo<Memory>>(
        state, [](p2ptoolkit::TFifo<Memory>& q, const Memory& m) { q.push2(m); },
        [](p2ptoolkit::TFifo<Memory>& q) { return q.pop(); });
}

void BM_TFifoPopFor(benchmark::State& state) {
    transfer<p2ptoolkit::TFifo<Memory>>(
        state, [](p2ptoolkit::TFifo<Memory>& q, const Memory& m) { q.push2(m); },
        [](p2ptoolkit::TFifo<Memory>& q) { return q.popFor(10000, Memory(), p2ptoolkit::noMutex); });
}

void BM_StdDequeConditionVariable(benchmark::State& state) {
    transfer<StdFifo>(
        state, [](StdFifo& q, const Memory& m) { q.push(m); }, [](StdFifo& q) { return q.pop(); });
}

BENCHMARK(BM_TFifo)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TFifoQuiet)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TFifoPopFor)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdDequeConditionVariable)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
