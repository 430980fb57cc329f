#include "toolkit/libs/base/dict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace p2ptoolkit {
namespace {

template <class D>
std::vector<std::string> keys(const D& d) {
    std::vector<std::string> out;
    for (const auto& item : d) out.push_back(item.key.toStdString());
    return out;
}

TEST(Dict, StringKeysOrderByLengthThenBytes) {
    const struct {
        std::vector<const char*> inserted;
        std::vector<std::string> order;
    } cases[] = {
        {{"aaa", "zz"}, {"zz", "aaa"}},
        {{"b", "a", "c", "bb"}, {"a", "b", "c", "bb"}},
        {{"bb", "a", "c"}, {"a", "c", "bb"}},
        {{"", "x", ""}, {"", "x"}},
        {{"\xff", "\x01", "A"}, {"\x01", "A", "\xff"}},  // bytes compare unsigned
    };
    for (const auto& c : cases) {
        StringDict<int> d;
        for (const char* k : c.inserted) d[String(k)] += 1;
        EXPECT_EQ(keys(d), c.order) << c.inserted.size();
    }
}

TEST(Dict, UnsignedKeysCompareNumerically) {
    Dict<unsigned, int> d;
    for (unsigned k : {0xFFFFFFFFu, 1u, 0x80000000u, 0u, 7u}) d[k] = 1;
    std::vector<unsigned> order;
    for (const auto& item : d) order.push_back(item.key);
    EXPECT_EQ(order, (std::vector<unsigned>{0u, 1u, 7u, 0x80000000u, 0xFFFFFFFFu}));
    EXPECT_TRUE(d.remove(7u));  // by key, not by index
    EXPECT_FALSE(d.remove(2u));
    EXPECT_EQ(d.size(), 4u);
    EXPECT_TRUE(d.contains(0x80000000u));
    EXPECT_EQ(compareUnsigned(0xFFFFFFFFu, 1u), 1);
    EXPECT_EQ(compareUnsigned(1u, 1u), 0);
    EXPECT_EQ(compareUnsigned(0u, 1u), -1);
}

TEST(Dict, IndexInsertsExactlyOnce) {
    StringDict<int> d;
    d[String("b")] = 2;
    d[String("d")] = 4;
    EXPECT_EQ(d[String("c")], 0);  // a missing key: one default item, in order
    EXPECT_EQ(keys(d), (std::vector<std::string>{"b", "c", "d"}));
    d[String("c")] = 3;
    EXPECT_EQ(d.size(), 3u);
    EXPECT_EQ(d.get(String("c")), 3);
    d.set(String("a"), 1);
    d.set(String("a"), 10);
    EXPECT_EQ(keys(d), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(d.get(String("a")), 10);
}

TEST(Dict, FindAndMissingKeys) {
    StringDict<int> d;
    EXPECT_TRUE(d.find(String("x")) == d.end());
    EXPECT_TRUE(d.begin() == d.end());
    d[String("x")] = 5;
    d[String("yy")] = 6;
    auto it = d.find(String("yy"));
    ASSERT_FALSE(it == d.end());
    EXPECT_EQ(it->value, 6);
    EXPECT_TRUE(d.find(String("y")) == d.end());
    EXPECT_TRUE(std::as_const(d).find(String("zz")) == std::as_const(d).end());
    EXPECT_TRUE(d.contains(String("x")));
    EXPECT_FALSE(d.contains(String("xx")));
    EXPECT_THROW(d.get(String("missing")), EBadItem);
    int out = -1;
    EXPECT_FALSE(d.lookup(String("missing"), out));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(d.lookup(String("x"), out));
    EXPECT_EQ(out, 5);
}

TEST(Dict, RemoveKeepsTheOrder) {
    StringDict<int> d;
    for (const char* k : {"a", "b", "c"}) d[String(k)] = 1;
    EXPECT_TRUE(d.remove(String("b")));
    EXPECT_FALSE(d.remove(String("b")));
    EXPECT_EQ(keys(d), (std::vector<std::string>{"a", "c"}));
    d.remove(d.find(String("a")));
    d.remove(d.find(String("c")));
    EXPECT_EQ(d.size(), 0u);
    EXPECT_FALSE(d.hasBlock());
    EXPECT_TRUE(d.begin() == d.end());
}

TEST(Dict, CopyOnWrite) {
    StringDict<String> source;
    source[String("k")] = String("v");
    StringDict<String> copy = source;
    copy[String("new")] = String("n");
    copy[String("k")] = String("changed");
    EXPECT_EQ(keys(source), (std::vector<std::string>{"k"}));
    EXPECT_EQ(source.get(String("k")), "v");
    EXPECT_EQ(keys(copy), (std::vector<std::string>{"k", "new"}));
    EXPECT_EQ(copy.get(String("k")), "changed");
}

TEST(Dict, AppendThenSort) {
    StringDict<int> d;
    for (const char* k : {"ccc", "a", "bb", "a"}) d.append({String(k), int(std::strlen(k))});
    d.sort();
    EXPECT_EQ(keys(d), (std::vector<std::string>{"a", "a", "bb", "ccc"}));

    StringDict<int> u;
    int n = 0;
    for (const char* k : {"b", "a", "b", "c", "a"}) u.append({String(k), ++n});
    u.sortUnique();  // the last of each key wins
    EXPECT_EQ(keys(u), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(u.get(String("a")), 5);
    EXPECT_EQ(u.get(String("b")), 3);
    EXPECT_EQ(u.get(String("c")), 4);
}

TEST(Dict, SortedArrayInsertsInPlace) {
    SortedArray<String> s;
    for (const char* k : {"bb", "a", "ccc", "b", "a"}) s.insert(String(k));
    std::vector<std::string> order;
    for (const String& v : s) order.push_back(v.toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a", "b", "bb", "ccc"}));
    EXPECT_EQ(s.indexOf(String("bb")), 3u);
    EXPECT_EQ(s.indexOf(String("dd")), SortedArray<String>::npos);
}

// Keys from the network arrive in any order: the dictionary agrees with a
// reference map over random inserts, overwrites and removals, and the values'
// reference counts stay exact (items are never moved as raw bytes).
TEST(Dict, AgreesWithAReferenceMap) {
    struct Order {
        bool operator()(const std::string& a, const std::string& b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };
    std::mt19937 random(12345);
    String shared = String::copy("a shared value");
    StringDict<String> d;
    std::map<std::string, int, Order> model;
    for (int step = 0; step < 5000; ++step) {
        std::string key(1 + random() % 3, 'a');
        for (char& c : key) c = static_cast<char>('a' + random() % 6);
        if (random() % 4 == 0) {
            EXPECT_EQ(d.remove(String::copy(key)), model.erase(key) == 1);
        } else {
            d[String::copy(key)] = shared;
            model[key] = 1;
        }
    }
    std::vector<std::string> expected;
    for (const auto& [key, unused] : model) expected.push_back(key);
    EXPECT_EQ(keys(d), expected);
    EXPECT_EQ(shared.block()->refCount(), int32_t(1 + model.size()));
    d.clear();
    EXPECT_EQ(shared.block()->refCount(), 1);
}

TEST(Dict, ConcurrentInsertsUnderTheInternalLock) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    Dict<unsigned, String, InternalMutex> d;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kPerThread; ++k) {
                unsigned key = unsigned(k * kThreads + t);
                d.set(key, String::fromUInt(key));
                Dict<unsigned, String, InternalMutex> snapshot = d;  // forces copy on write
                String value;
                EXPECT_TRUE(snapshot.lookup(key, value));
            }
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(d.size(), uint32_t(kThreads * kPerThread));
    unsigned expected = 0;
    for (const auto& item : std::as_const(d)) {
        EXPECT_EQ(item.key, expected);
        EXPECT_EQ(item.value, String::fromUInt(expected));
        ++expected;
    }
}

}  // namespace
}  // namespace p2ptoolkit
