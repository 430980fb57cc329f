// XML-RPC value text: encoding (Value to text) and decoding (text to Value)
// against xmlrpc-c's xmlrpc_serialize_value and xmlrpc_parse_value_xml, when
// that library was found at configuration time.
//
// Four values: an array of 1,000 integers, a struct of 1,000 members, a
// 1 MiB string full of markup characters and 1 MiB of bytes as base64.
// Every figure is in bytes of value text per second: our own text for our
// rows, xmlrpc-c's text for its rows (the two differ by a few tags).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "toolkit/libs/xmlrpc/value.h"

#if P2P_BENCH_XMLRPC_C
#include <xmlrpc-c/base.h>
#include <xmlrpc-c/util.h>
#endif

using p2ptoolkit::Memory;
using p2ptoolkit::String;
using p2ptoolkit::xmlrpc::Value;

namespace {

// Builds each of four value shapes twice, as our Value and as an xmlrpc-c value, and times turning
// it into value text and reading that text back. Each benchmark takes its shape from its argument,
// which shapes() registers as 0 to 3. The decode benchmarks make the text once, outside the timed
// loop, from a freshly built value, so only the parse is timed. Every xmlrpc-c call reports faults
// through an env that check() inspects, and every xmlrpc-c value is reference counted and released
// with xmlrpc_DECREF once it is no longer needed.
enum Shape { kIntegers, kMembers, kMarkupString, kBase64 };

// The number of array items and the number of struct members.
constexpr int kCount = 1000;
constexpr size_t kMiB = 1 << 20;

// The 12-byte pattern is repeated until the string holds at least 1 MiB, then cut back: 1,048,576
// / 12 is 87,381.33, so 87,382 copies give 1,048,584 bytes and the resize drops the last 8.
std::string markupText() {
    static const char pattern[] = "a<b>&'\"text ";
    std::string s;
    s.reserve(kMiB);
    while (s.size() < kMiB) s += pattern;
    s.resize(kMiB);
    return s;
}

// The fixed seed gives the same bytes on every run; the cast keeps only the low byte of each
// 32-bit draw.
std::vector<unsigned char> randomBytes() {
    std::mt19937 rng(12345);
    std::vector<unsigned char> v(kMiB);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

std::string memberName(int k) { return "member" + std::to_string(k); }

// A default Value is filled by append for the array and by set for the struct. The integers k *
// 7919 - 300000 run from -300,000 to 7,611,081, a mix of signs and digit counts.
Value ourValue(Shape shape) {
    Value v;
    switch (shape) {
        case kIntegers:
            for (int k = 0; k < kCount; ++k) v.append(Value(k * 7919 - 300000));
            break;
        case kMembers:
            for (int k = 0; k < kCount; ++k) v.set(String::copy(memberName(k)), Value(k));
            break;
        case kMarkupString:
            v = Value(String::copy(markupText()));
            break;
        case kBase64: {
            const std::vector<unsigned char> bytes = randomBytes();
            // The length is passed explicitly, so zero bytes among the random data stay part of
            // the value.
            v = Value(
                Memory(String::copy(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()))));
            break;
        }
    }
    return v;
}

void ourEncode(benchmark::State& state) {
    const Value v = ourValue(static_cast<Shape>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        // Each iteration's text length is added, so the bytes count what was actually produced.
        String xml = v.toXml();
        bytes += xml.length();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void ourDecode(benchmark::State& state) {
    const Value v = ourValue(static_cast<Shape>(state.range(0)));
    const String xml = v.toXml();
    {
        // The round trip is checked once before timing; a text that reads back as a different
        // value aborts the run rather than timing a wrong decode.
        int pos = 0;
        Value check(xml, pos);
        if (check != v) {
            std::fprintf(stderr, "the value text does not read back\n");
            std::abort();
        }
    }
    for (auto _ : state) {
        // pos is the offset the constructor starts reading at, so it is reset to 0 for every
        // parse.
        int pos = 0;
        Value read(xml, pos);
        benchmark::DoNotOptimize(read.body());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * xml.length());
}

#if P2P_BENCH_XMLRPC_C

// Any fault left in the env ends the program with xmlrpc-c's fault text.
void check(xmlrpc_env& env) {
    if (env.fault_occurred) {
        std::fprintf(stderr, "xmlrpc-c: %s\n", env.fault_string);
        std::abort();
    }
}

xmlrpc_value* theirValue(Shape shape) {
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    xmlrpc_value* v = nullptr;
    switch (shape) {
        case kIntegers:
            v = xmlrpc_array_new(&env);
            for (int k = 0; k < kCount; ++k) {
                xmlrpc_value* item = xmlrpc_int_new(&env, k * 7919 - 300000);
                // After the append, dropping our reference leaves the array holding the item; the
                // same holds for the struct member below.
                xmlrpc_array_append_item(&env, v, item);
                xmlrpc_DECREF(item);
            }
            break;
        case kMembers:
            v = xmlrpc_struct_new(&env);
            for (int k = 0; k < kCount; ++k) {
                xmlrpc_value* item = xmlrpc_int_new(&env, k);
                xmlrpc_struct_set_value(&env, v, memberName(k).c_str(), item);
                xmlrpc_DECREF(item);
            }
            break;
        case kMarkupString: {
            const std::string text = markupText();
            v = xmlrpc_string_new_lp(&env, text.size(), text.data());
            break;
        }
        case kBase64: {
            const std::vector<unsigned char> bytes = randomBytes();
            v = xmlrpc_base64_new(&env, bytes.size(), bytes.data());
            break;
        }
    }
    check(env);
    xmlrpc_env_clean(&env);
    return v;
}

std::string theirText(xmlrpc_value* v) {
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    xmlrpc_mem_block* out = xmlrpc_mem_block_new(&env, 0);
    xmlrpc_serialize_value(&env, out, v);
    check(env);
    std::string text(static_cast<const char*>(xmlrpc_mem_block_contents(out)), xmlrpc_mem_block_size(out));
    xmlrpc_mem_block_free(out);
    xmlrpc_env_clean(&env);
    return text;
}

void theirEncode(benchmark::State& state) {
    xmlrpc_value* v = theirValue(static_cast<Shape>(state.range(0)));
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    size_t bytes = 0;
    // One env serves every iteration and is checked only after the loop.
    for (auto _ : state) {
        xmlrpc_mem_block* out = xmlrpc_mem_block_new(&env, 0);
        xmlrpc_serialize_value(&env, out, v);
        bytes += xmlrpc_mem_block_size(out);
        benchmark::DoNotOptimize(xmlrpc_mem_block_contents(out));
        xmlrpc_mem_block_free(out);
    }
    check(env);
    xmlrpc_env_clean(&env);
    xmlrpc_DECREF(v);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void theirDecode(benchmark::State& state) {
    xmlrpc_value* v = theirValue(static_cast<Shape>(state.range(0)));
    const std::string text = theirText(v);
    xmlrpc_DECREF(v);
    // The limit is raised to 64 MiB so that the texts of the 1 MiB values, which grow further
    // through base64 and escaping, stay under it.
    xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 64 * kMiB);
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    for (auto _ : state) {
        // Each parsed value is released at once, so memory does not build up across iterations.
        xmlrpc_value* read = nullptr;
        xmlrpc_parse_value_xml(&env, text.data(), text.size(), &read);
        check(env);
        xmlrpc_DECREF(read);
    }
    xmlrpc_env_clean(&env);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

#endif

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgName("shape");  // 0 integers, 1 members, 2 markup string, 3 base64
    for (int shape : {kIntegers, kMembers, kMarkupString, kBase64}) b->Arg(shape);
}

}  // namespace

BENCHMARK(ourEncode)->Apply(shapes);
BENCHMARK(ourDecode)->Apply(shapes);
#if P2P_BENCH_XMLRPC_C
BENCHMARK(theirEncode)->Apply(shapes);
BENCHMARK(theirDecode)->Apply(shapes);
#endif

BENCHMARK_MAIN();
