// Base64 encode and decode speed against OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock, on 64 B, 4 KiB and 1 MiB of binary data.
//
// Every figure is in bytes of binary data per second: for decoding, the
// bytes the text decodes to, so that both directions and both libraries
// read on the same scale. The core functions write into buffers reserved
// before the timing loop, as the OpenSSL calls do; the *_Api rows add the
// allocation of the String or Memory that the convenience calls return.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "toolkit/libs/base/base64.h"

using p2ptoolkit::Memory;
using p2ptoolkit::String;

namespace {

std::vector<unsigned char> randomBytes(size_t n) {
    std::mt19937 rng(static_cast<uint32_t>(n) * 2654435761u);
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

uint32_t encodedLength(size_t n) { return static_cast<uint32_t>((n + 2) / 3 * 4); }

// The input of a benchmark: the bytes and their Base64 text, checked once
// against OpenSSL so that both sides are timed on the same, correct work.
struct Input {
    std::vector<unsigned char> bytes;
    std::vector<char> text;

    explicit Input(size_t n) : bytes(randomBytes(n)), text(encodedLength(n) + 1) {
        uint32_t length = p2ptoolkit::base64EncodeBlock(bytes.data(), text.data(), static_cast<uint32_t>(n));
        std::vector<unsigned char> reference(encodedLength(n) + 1);
        int ref = EVP_EncodeBlock(reference.data(), bytes.data(), static_cast<int>(n));
        if (length != encodedLength(n) || ref != static_cast<int>(length) ||
            std::memcmp(reference.data(), text.data(), length) != 0) {
            std::fprintf(stderr, "Base64 encodings differ for %zu bytes\n", n);
            std::abort();
        }
        text.resize(length);
        Memory decoded = p2ptoolkit::base64Decode(String(text.data(), length));
        if (decoded.size() != n || std::memcmp(decoded.data(), bytes.data(), n) != 0) {
            std::fprintf(stderr, "Base64 round trip fails for %zu bytes\n", n);
            std::abort();
        }
    }
};

const Input& input(int64_t n) {
    static const Input small(64), medium(4096), large(1 << 20);
    return n == 64 ? small : n == 4096 ? medium : large;
}

void BM_Encode_Toolkit(benchmark::State& state) {
    const Input& in = input(state.range(0));
    std::vector<char> out(in.text.size() + 1);
    auto n = static_cast<uint32_t>(in.bytes.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(p2ptoolkit::base64EncodeBlock(in.bytes.data(), out.data(), n));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_Encode_OpenSSL(benchmark::State& state) {
    const Input& in = input(state.range(0));
    std::vector<unsigned char> out(in.text.size() + 1);
    auto n = static_cast<int>(in.bytes.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.bytes.data(), n));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_Decode_Toolkit(benchmark::State& state) {
    const Input& in = input(state.range(0));
    auto n = static_cast<uint32_t>(in.text.size());
    Memory out;
    out.reserveAppend(n);  // the buffer is reused: resize(0) keeps the block
    for (auto _ : state) {
        out.resize(0);
        p2ptoolkit::base64DecodeBlock(out, in.text.data(), n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out.size() != in.bytes.size()) state.SkipWithError("wrong decoded size");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.bytes.size()));
}

void BM_Decode_OpenSSL(benchmark::State& state) {
    const Input& in = input(state.range(0));
    std::vector<unsigned char> out(in.text.size());
    auto n = static_cast<int>(in.text.size());
    const auto* text = reinterpret_cast<const unsigned char*>(in.text.data());
    int produced = 0;
    for (auto _ : state) {
        produced = EVP_DecodeBlock(out.data(), text, n);
        benchmark::DoNotOptimize(produced);
        benchmark::ClobberMemory();
    }
    // OpenSSL counts the padding bytes too: a multiple of three.
    if (produced < static_cast<int>(in.bytes.size())) state.SkipWithError("OpenSSL decoding failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.bytes.size()));
}

void BM_Encode_ToolkitApi(benchmark::State& state) {
    const Input& in = input(state.range(0));
    auto n = static_cast<uint32_t>(in.bytes.size());
    for (auto _ : state) {
        String s = p2ptoolkit::base64Encode(in.bytes.data(), n);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_Decode_ToolkitApi(benchmark::State& state) {
    const Input& in = input(state.range(0));
    String text(in.text.data(), static_cast<uint32_t>(in.text.size()));
    for (auto _ : state) {
        Memory m = p2ptoolkit::base64Decode(text);
        benchmark::DoNotOptimize(m.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.bytes.size()));
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(4096)->Arg(1 << 20); }

}  // namespace

BENCHMARK(BM_Encode_Toolkit)->Apply(sizes);
BENCHMARK(BM_Encode_OpenSSL)->Apply(sizes);
BENCHMARK(BM_Decode_Toolkit)->Apply(sizes);
BENCHMARK(BM_Decode_OpenSSL)->Apply(sizes);
BENCHMARK(BM_Encode_ToolkitApi)->Apply(sizes);
BENCHMARK(BM_Decode_ToolkitApi)->Apply(sizes);

BENCHMARK_MAIN();
