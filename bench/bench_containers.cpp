// Dictionary insert and lookup: the toolkit's Dict (unsigned keys) and
// StringDict against std::map and a sorted std::vector with the same key
// order (String keys by length, then bytes). Keys arrive in random order, as
// members received from the network do. Each iteration builds a dictionary of
// N keys, or looks every key up once in one built beforehand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/stringaddition.h"

namespace {

using p2ptoolkit::Dict;
using p2ptoolkit::String;
using p2ptoolkit::StringDict;

struct StringLess {
    bool operator()(const String& a, const String& b) const { return String::compareItems(a, b) < 0; }
};

std::vector<String> stringKeys(size_t n) {
    std::mt19937 random(7);
    std::vector<String> keys;
    for (size_t k = 0; k < n; ++k)
        keys.push_back(String(String("member-") + String::fromUInt(static_cast<uint32_t>(k * 7919))));
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

std::vector<unsigned> numberKeys(size_t n) {
    std::mt19937 random(7);
    std::vector<unsigned> keys;
    for (size_t k = 0; k < n; ++k) keys.push_back(static_cast<unsigned>(k * 2654435761u));
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

template <class K>
const std::vector<K>& keysFor(size_t n);
template <>
const std::vector<String>& keysFor<String>(size_t n) {
    static std::map<size_t, std::vector<String>> cache;
    auto& keys = cache[n];
    if (keys.empty()) keys = stringKeys(n);
    return keys;
}
template <>
const std::vector<unsigned>& keysFor<unsigned>(size_t n) {
    static std::map<size_t, std::vector<unsigned>> cache;
    auto& keys = cache[n];
    if (keys.empty()) keys = numberKeys(n);
    return keys;
}

template <class K>
using Less = std::conditional_t<std::is_same_v<K, String>, StringLess, std::less<unsigned>>;

// The three contenders behind one small interface.
template <class K>
struct ToolkitDict {
    Dict<K, int> d;
    void insert(const K& key, int v) { d[key] = v; }
    bool has(const K& key) const { return d.contains(key); }
};

template <class K>
struct StdMap {
    std::map<K, int, Less<K>> d;
    void insert(const K& key, int v) { d[key] = v; }
    bool has(const K& key) const { return d.find(key) != d.end(); }
};

template <class K>
struct SortedVector {
    std::vector<std::pair<K, int>> d;
    static bool below(const std::pair<K, int>& item, const K& key) { return Less<K>()(item.first, key); }
    void insert(const K& key, int v) {
        auto at = std::lower_bound(d.begin(), d.end(), key, below);
        if (at != d.end() && !Less<K>()(key, at->first))
            at->second = v;
        else
            d.insert(at, {key, v});
    }
    bool has(const K& key) const {
        auto at = std::lower_bound(d.begin(), d.end(), key, below);
        return at != d.end() && !Less<K>()(key, at->first);
    }
};

template <class C, class K>
void Insert(benchmark::State& state) {
    const auto& keys = keysFor<K>(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        C c;
        int v = 0;
        for (const K& key : keys) c.insert(key, ++v);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

template <class C, class K>
void Lookup(benchmark::State& state) {
    const auto& keys = keysFor<K>(static_cast<size_t>(state.range(0)));
    C c;
    int v = 0;
    for (const K& key : keys) c.insert(key, ++v);
    std::vector<K> order(keys.rbegin(), keys.rend());
    for (auto _ : state) {
        int found = 0;
        for (const K& key : order) found += c.has(key);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Filling a StringDict in bulk: append everything, then order it once.
void StringDictBulkInsert(benchmark::State& state) {
    const auto& keys = keysFor<String>(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        StringDict<int> d;
        int v = 0;
        for (const String& key : keys) d.append({key, ++v});
        d.sortUnique();
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

#define SIZES RangeMultiplier(16)->Range(16, 4096)

BENCHMARK(Insert<ToolkitDict<String>, String>)->Name("StringDict/insert")->SIZES;
BENCHMARK(Insert<StdMap<String>, String>)->Name("std::map<String>/insert")->SIZES;
BENCHMARK(Insert<SortedVector<String>, String>)->Name("sorted vector<String>/insert")->SIZES;
BENCHMARK(StringDictBulkInsert)->Name("StringDict/append+sortUnique")->SIZES;
BENCHMARK(Lookup<ToolkitDict<String>, String>)->Name("StringDict/lookup")->SIZES;
BENCHMARK(Lookup<StdMap<String>, String>)->Name("std::map<String>/lookup")->SIZES;
BENCHMARK(Lookup<SortedVector<String>, String>)->Name("sorted vector<String>/lookup")->SIZES;

BENCHMARK(Insert<ToolkitDict<unsigned>, unsigned>)->Name("Dict<unsigned>/insert")->SIZES;
BENCHMARK(Insert<StdMap<unsigned>, unsigned>)->Name("std::map<unsigned>/insert")->SIZES;
BENCHMARK(Insert<SortedVector<unsigned>, unsigned>)->Name("sorted vector<unsigned>/insert")->SIZES;
BENCHMARK(Lookup<ToolkitDict<unsigned>, unsigned>)->Name("Dict<unsigned>/lookup")->SIZES;
BENCHMARK(Lookup<StdMap<unsigned>, unsigned>)->Name("std::map<unsigned>/lookup")->SIZES;
BENCHMARK(Lookup<SortedVector<unsigned>, unsigned>)->Name("sorted vector<unsigned>/lookup")->SIZES;

}  // namespace

BENCHMARK_MAIN();
