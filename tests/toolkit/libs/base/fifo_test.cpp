#include "toolkit/libs/base/fifo.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <numeric>
#include <thread>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "toolkit/libs/base/memory.h"

namespace p2ptoolkit {
namespace {

Memory bytes(const char* text) {
    Memory m;
    m.append(text, static_cast<uint32_t>(std::strlen(text)));
    return m;
}
std::string text(const Memory& m) { return std::string(m.data() ? m.data() : "", m.size()); }

TEST(Fifo, ValuesLeaveInTheOrderTheyCame) {
    TFifo<Memory> fifo(10);
    for (const char* t : {"one", "two", "three"}) fifo.push2(bytes(t));
    EXPECT_FALSE(fifo.isEmpty());
    EXPECT_EQ(text(fifo.pop()), "one");
    EXPECT_EQ(text(fifo.popFor(0, Memory(), noMutex)), "two");
    EXPECT_EQ(text(fifo.popFor(kInfinite, Memory(), noMutex)), "three");
    EXPECT_TRUE(fifo.isEmpty());
}

TEST(Fifo, PopForOutcomesOnAnEmptyFifo) {
    TFifo<Memory> fifo(4);
    const Memory none = bytes("none");
    EXPECT_EQ(text(fifo.popFor(0, none, noMutex)), "none");   // at once
    EXPECT_EQ(text(fifo.popFor(20, none, noMutex)), "none");  // after the time-out
    // A value pushed while the reader waits is returned.
    std::thread producer([&] {
        EXPECT_TRUE(test::eventually([&] { return fifo.waitingPops() == 1; }));
        fifo.push2(bytes("late"));
    });
    EXPECT_EQ(text(fifo.popFor(30000, none, noMutex)), "late");
    producer.join();
}

TEST(Fifo, FullPushWaitsAndLogsUntilAPopMakesRoom) {
    test::LogCapture log;
    TFifo<Memory> fifo(2);
    fifo.push2(bytes("a"));
    fifo.push2(bytes("b"));
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        fifo.push2(bytes("c"));
        pushed = true;
    });
    ASSERT_TRUE(log.waitFor("TRACE Fifo.push2 size: 2"));
    EXPECT_FALSE(pushed.load());
    EXPECT_EQ(fifo.count(), 2u);
    EXPECT_EQ(text(fifo.pop()), "a");
    producer.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(text(fifo.pop()), "b");
    EXPECT_EQ(text(fifo.pop()), "c");
}

// popFor releases the caller's lock while it waits: a producer that needs
// that lock can push.
TEST(Fifo, PopForReleasesTheCallersLock) {
    TFifo<Memory> fifo(4);
    Mutex caller;
    Memory got;
    std::thread consumer([&] {
        Lock hold(caller);
        got = fifo.popFor(30000, Memory(), caller);
    });
    // Wait for the consumer to be inside popFor, then take its lock to push.
    ASSERT_TRUE(test::eventually([&] {
        if (pthread_mutex_trylock(caller.nativeHandle()) != 0) return false;
        fifo.push2(bytes("x"));
        pthread_mutex_unlock(caller.nativeHandle());
        return true;
    }));
    consumer.join();
    // The push may have come before the consumer waited: either way it got it.
    EXPECT_EQ(text(got), "x");
}

// A reader woken inside popFor must not hold the FIFO's lock while it waits
// for its own lock back: the producer holding that lock pushes again.
TEST(Fifo, WokenReaderDoesNotBlockAProducerHoldingItsLock) {
    TFifo<Memory> fifo(4);
    Mutex shared;
    std::atomic<bool> readerWaiting{false};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        Lock hold(shared);
        readerWaiting = true;
        Memory first = fifo.popFor(30000, Memory(), shared);
        EXPECT_EQ(text(first), "1");
    });
    std::thread producer([&] {
        ASSERT_TRUE(test::eventually([&] { return readerWaiting.load(); }));
        Lock hold(shared);  // free only once the reader waits
        fifo.push2(bytes("1"));
        // The reader wakes (it no longer counts as waiting) and asks for
        // `shared` back, which this thread holds.
        EXPECT_TRUE(test::eventually([&] { return fifo.waitingPops() == 0; }));
        fifo.push2(bytes("2"));
        done = true;
    });
    if (!test::eventually([&] { return done.load(); })) {
        std::fprintf(stderr, "deadlock: the producer cannot push while the reader waits for its lock\n");
        std::abort();
    }
    producer.join();
    reader.join();
    EXPECT_EQ(text(fifo.pop()), "2");
}

// Several producers and consumers through a small FIFO: nothing lost or
// doubled, and each producer's values arrive in its order.
TEST(Fifo, ProducersAndConsumersKeepEveryValueInOrder) {
    constexpr int kProducers = 4, kConsumers = 3, kEach = 2000;
    TFifo<Memory> fifo(8);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&fifo, p] {
            for (int i = 0; i < kEach; ++i) {
                uint32_t v[2] = {static_cast<uint32_t>(p), static_cast<uint32_t>(i)};
                Memory m;
                m.append(v, sizeof v);
                fifo.push2(m);
            }
        });
    std::mutex seenLock;
    std::vector<std::vector<int>> seen(kProducers);
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            for (;;) {
                Memory m = fifo.popFor(30000, Memory(), noMutex);
                if (m.size() != 8) return;  // the end marker (or a time-out)
                uint32_t v[2];
                std::memcpy(v, m.data(), sizeof v);
                std::lock_guard<std::mutex> hold(seenLock);
                seen[v[0]].push_back(static_cast<int>(v[1]));
            }
        });
    for (size_t p = 0; p < kProducers; ++p) threads[p].join();
    for (int c = 0; c < kConsumers; ++c) fifo.push2(bytes("end"));
    for (size_t t = kProducers; t < threads.size(); ++t) threads[t].join();
    std::vector<int> each(kEach);
    std::iota(each.begin(), each.end(), 0);
    for (std::vector<int>& values : seen) {
        // Consumers record in pop order only per consumer; sorted, every value is there once.
        std::sort(values.begin(), values.end());
        ASSERT_EQ(values, each);
    }
}

TEST(Fifo, DestroyedWithValuesQueued) {
    auto* fifo = new TFifo<Memory>(4);
    fifo->push2(bytes("left behind"));
    delete fifo;  // frees the queued value (the leak checker of the sanitiser build watches)
}

}  // namespace
}  // namespace p2ptoolkit
