// p2ptoolkit::String against std::string: appending, copying, searching and
// concatenating with `+` (lazy for String: one reservation per chain).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/stringaddition.h"

using p2ptoolkit::String;

namespace {

// Deterministic text of n bytes: words of lower-case letters and blanks.
std::string sampleText(size_t n, uint32_t seed = 1) {
    std::string s;
    s.reserve(n);
    uint32_t x = seed;
    while (s.size() < n) {
        x = x * 1664525u + 1013904223u;
        s.push_back((x >> 24) % 7 == 0 ? ' ' : static_cast<char>('a' + (x >> 16) % 26));
    }
    return s;
}

// --- Appending: 1024 pieces of the given size to an empty text ----------------

constexpr int kPieces = 1024;

void BM_Append_String(benchmark::State& state) {
    std::string piece = sampleText(static_cast<size_t>(state.range(0)));
    String p = String::copy(piece);
    for (auto _ : state) {
        String s;
        for (int i = 0; i < kPieces; ++i) s.append(p.data(), p.length());
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPieces * state.range(0));
}

void BM_Append_StdString(benchmark::State& state) {
    std::string piece = sampleText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kPieces; ++i) s.append(piece.data(), piece.size());
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPieces * state.range(0));
}

// --- Copying a text of the given length --------------------------------------

void BM_Copy_String(benchmark::State& state) {
    String source = String::copy(sampleText(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        String c(source);
        benchmark::DoNotOptimize(c.data());
    }
}

void BM_Copy_StdString(benchmark::State& state) {
    std::string source = sampleText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string c(source);
        benchmark::DoNotOptimize(c.data());
    }
}

// --- Searching: a 12-byte pattern found at the end of a text of the given size,
// and a character that does not occur --------------------------------------

const char kPattern[] = "needle-12345";

std::string haystack(size_t n) {
    std::string text = sampleText(n - (sizeof kPattern - 1));
    return text + kPattern;
}

void BM_Find_String(benchmark::State& state) {
    String text = String::copy(haystack(static_cast<size_t>(state.range(0))));
    String pattern(kPattern);
    for (auto _ : state) benchmark::DoNotOptimize(text.find(pattern));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Find_StdString(benchmark::State& state) {
    std::string text = haystack(static_cast<size_t>(state.range(0)));
    std::string pattern(kPattern);
    for (auto _ : state) benchmark::DoNotOptimize(text.find(pattern));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_FindChar_String(benchmark::State& state) {
    String text = String::copy(sampleText(static_cast<size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(text.find('#'));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_FindChar_StdString(benchmark::State& state) {
    std::string text = sampleText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(text.find('#'));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// --- Concatenation: p0 + p1 + ... + p(N-1) into a new text -------------------

// Parts of 4 to 24 bytes, as in log lines and protocol texts.
template <class S>
std::vector<S> parts(size_t n) {
    std::vector<S> v;
    for (size_t i = 0; i < n; ++i) {
        std::string text = sampleText(4 + (i * 7) % 21, static_cast<uint32_t>(i + 1));
        if constexpr (std::is_same_v<S, String>)
            v.push_back(String::copy(text));
        else
            v.push_back(text);
    }
    return v;
}

size_t textLength(const String& s) { return s.length(); }
size_t textLength(const std::string& s) { return s.size(); }

// The chain written out as one expression: ((p0 + p1) + p2) + ...
template <class S, size_t... I>
S chain(const std::vector<S>& p, std::index_sequence<I...>) {
    return S((p[0] + ... + p[I + 1]));
}

template <class S, size_t N>
void BM_Concat(benchmark::State& state) {
    std::vector<S> p = parts<S>(N);
    int64_t bytes = 0;
    for (const S& s : p) bytes += static_cast<int64_t>(textLength(s));
    for (auto _ : state) {
        S s = chain(p, std::make_index_sequence<N - 1>());
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// The mixed chain of a log line: texts, literals, a number and characters.
void BM_ConcatLogLine_String(benchmark::State& state) {
    String host = String::copy("gateway.example.org");
    String method = String::copy("connect");
    for (auto _ : state) {
        String s = method + ": " + host + ':' + String::fromInt(443) + " (" + String::fromUInt(12345) + " ms)";
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_ConcatLogLine_StdString(benchmark::State& state) {
    std::string host = "gateway.example.org";
    std::string method = "connect";
    for (auto _ : state) {
        std::string s = method + ": " + host + ':' + std::to_string(443) + " (" + std::to_string(12345u) + " ms)";
        benchmark::DoNotOptimize(s.data());
    }
}

}  // namespace

BENCHMARK(BM_Append_String)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(BM_Append_StdString)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(BM_Copy_String)->Arg(12)->Arg(1024);
BENCHMARK(BM_Copy_StdString)->Arg(12)->Arg(1024);
BENCHMARK(BM_Find_String)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_Find_StdString)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_FindChar_String)->Arg(4096);
BENCHMARK(BM_FindChar_StdString)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Concat, String, 3);
BENCHMARK_TEMPLATE(BM_Concat, std::string, 3);
BENCHMARK_TEMPLATE(BM_Concat, String, 8);
BENCHMARK_TEMPLATE(BM_Concat, std::string, 8);
BENCHMARK_TEMPLATE(BM_Concat, String, 20);
BENCHMARK_TEMPLATE(BM_Concat, std::string, 20);
BENCHMARK(BM_ConcatLogLine_String);
BENCHMARK(BM_ConcatLogLine_StdString);

BENCHMARK_MAIN();
