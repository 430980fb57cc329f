#include "toolkit/libs/base/array.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace p2ptoolkit {
namespace {

String text(int v) { return String::fromInt(v); }

std::vector<std::string> items(const Array<String>& a) {
    std::vector<std::string> out;
    for (const String& s : a) out.push_back(s.toStdString());
    return out;
}

uint32_t capacityOf(const Array<String>& a) {
    auto block = a.sharedBlock();
    return block ? block->capacity : 0;
}

TEST(Array, GrowsByAFifth) {
    Array<String> a;
    std::vector<uint32_t> capacities;
    for (int k = 0; k < 17; ++k) {
        a.append(text(k));
        if (capacities.empty() || capacities.back() != capacityOf(a)) capacities.push_back(capacityOf(a));
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 3, 4, 6, 8, 10, 13, 16, 20}));
    EXPECT_EQ(a.size(), 17u);
    EXPECT_STREQ(a.sharedBlock()->className(), "ArrayBlock");
}

TEST(Array, ReserveTable) {
    const struct { uint32_t asked, capacity; } cases[] = {{1, 1}, {5, 6}, {10, 12}, {100, 120}};
    for (const auto& c : cases) {
        ArrayBlock<String> block;
        block.reserve(c.asked);
        EXPECT_EQ(block.capacity, c.capacity) << c.asked;
        block.reserve(c.asked);  // enough room already: unchanged
        EXPECT_EQ(block.capacity, c.capacity) << c.asked;
    }
}

TEST(Array, CopiesShareUntilOneChanges) {
    Array<String> source;
    for (int k = 0; k < 3; ++k) source.append(text(k));
    Array<String> copy = source;
    EXPECT_EQ(copy.sharedBlock(), source.sharedBlock());

    copy.append(String("3"));
    EXPECT_EQ(items(source), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(items(copy), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_NE(copy.sharedBlock(), source.sharedBlock());

    // Every kind of change separates the arrays, in either direction.
    Array<String> second = source;
    second.at(1) = String("changed");
    second.remove(0);
    second.set(5, String("far"));
    EXPECT_EQ(items(source), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(items(second), (std::vector<std::string>{"changed", "2", "", "", "", "far"}));

    Array<String> third = source;
    for (String& s : third) s = String("x");
    EXPECT_EQ(items(source), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(items(third), (std::vector<std::string>{"x", "x", "x"}));

    source.clear();
    EXPECT_EQ(third.size(), 3u);
    EXPECT_EQ(copy.size(), 4u);
}

TEST(Array, AccessBeyondTheCountGrows) {
    Array<String> a;
    a.append(String("a"));
    a.append(String("b"));
    EXPECT_TRUE(a.at(5).isEmpty());
    EXPECT_EQ(a.size(), 6u);

    // A read through a const array grows that array only.
    Array<String> copy = a;
    const Array<String>& view = copy;
    EXPECT_TRUE(view.at(7).isEmpty());
    EXPECT_EQ(copy.size(), 8u);
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(view[0], "a");

    // Iterator access past the end grows too.
    Array<String>::iterator it(9, &a);
    EXPECT_TRUE(it->isEmpty());
    EXPECT_EQ(a.size(), 10u);
}

TEST(Array, WithoutABlock) {
    Array<String> a;
    EXPECT_EQ(a.size(), 0u);
    EXPECT_FALSE(a.hasBlock());
    EXPECT_TRUE(a.begin() == a.end());
    EXPECT_THROW(a.at(0), EBadItem);
    EXPECT_THROW(static_cast<const Array<String>&>(a).at(0), EBadItem);
    EXPECT_THROW(*a.begin(), NullException);
    String out("kept");
    EXPECT_FALSE(a.get(0, out));
    EXPECT_EQ(out, "kept");
    a.remove(0);
    EXPECT_FALSE(a.hasBlock());

    a.reserve(4);
    EXPECT_TRUE(a.hasBlock());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(a.begin() == a.end());
}

TEST(Array, RemoveMovesLaterItemsDown) {
    Array<String> a;
    for (int k = 0; k < 4; ++k) a.append(text(k));
    a.remove(1);
    EXPECT_EQ(items(a), (std::vector<std::string>{"0", "2", "3"}));
    a.remove(7);  // beyond the count: nothing
    EXPECT_EQ(a.size(), 3u);
    a.remove(a.begin());
    EXPECT_EQ(items(a), (std::vector<std::string>{"2", "3"}));
    a.remove(1);
    a.remove(0);
    EXPECT_FALSE(a.hasBlock());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(items(a).empty());
}

TEST(Array, ItemsReleaseWhatTheyHold) {
    // A String with a block of its own counts its holders.
    String value = String::copy("a value with its own block");
    ASSERT_TRUE(value.block());
    {
        Array<String> a;
        for (int k = 0; k < 50; ++k) a.append(value);
        EXPECT_EQ(value.block()->refCount(), 51);
        Array<String> copy = a;
        copy.append(value);  // clones: 50 more holders, plus this one
        EXPECT_EQ(value.block()->refCount(), 102);
        for (int k = 0; k < 25; ++k) a.remove(0);
        EXPECT_EQ(value.block()->refCount(), 77);
        copy.clear();
        EXPECT_EQ(value.block()->refCount(), 26);
    }
    EXPECT_EQ(value.block()->refCount(), 1);
}

TEST(Array, AppendingAnItemOfTheSameArray) {
    Array<String> a;
    a.append(String::copy("first"));
    for (int k = 0; k < 20; ++k) a.append(a.at(0));  // the storage moves while the item is read
    EXPECT_EQ(a.size(), 21u);
    for (const String& s : a) EXPECT_EQ(s, "first");

    Array<String> shared = a;
    shared.append(shared.at(20));  // the clone is made while the item is read
    EXPECT_EQ(shared.at(21), "first");
}

TEST(Array, ConcurrentAppendsAreNeverLost) {
    // Copies taken meanwhile keep the block shared, so appends go through
    // the clone path as often as through the in-place one.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    Array<String, InternalMutex> shared;
    std::atomic<bool> done{false};
    std::thread copier([&] {
        while (!done.load()) {
            Array<String, InternalMutex> snapshot = shared;
            uint32_t n = snapshot.size();
            for (uint32_t k = 0; k < n; ++k) EXPECT_FALSE(std::as_const(snapshot).at(k).isEmpty());
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < kPerThread; ++k) shared.append(text(t * kPerThread + k));
        });
    for (auto& w : writers) w.join();
    done = true;
    copier.join();

    ASSERT_EQ(shared.size(), uint32_t(kThreads * kPerThread));
    std::set<std::string> seen;
    for (const String& s : std::as_const(shared)) seen.insert(s.toStdString());
    EXPECT_EQ(seen.size(), size_t(kThreads * kPerThread));
}

}  // namespace
}  // namespace p2ptoolkit
