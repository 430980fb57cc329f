// XML parsing throughput against pugixml and tinyxml2, and keyed write and
// read of a document of 10,000 keys.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/keyreader.h"
#include "toolkit/libs/xml/stringparser.h"
#include "toolkit/libs/xml/writerkeywriter.h"
#include "toolkit/libs/xml/xmlparser.h"

using namespace p2ptoolkit;

namespace {

// About 10 MB of small elements with attributes and short texts.
const std::string& bigDocument() {
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\"?>\n<catalog>\n";
        for (int k = 0; t.size() < 10 * 1000 * 1000; ++k) {
            std::string n = std::to_string(k);
            t += " <item id=\"" + n + "\" kind='book'>\n  <name>Item " + n + "</name>\n  <price>" +
                 std::to_string(k % 1000) + ".95</price>\n  <tag/>\n </item>\n";
        }
        t += "</catalog>\n";
        return t;
    }();
    return text;
}

// A settings file as the client writes it.
const std::string& settingsDocument() {
    static const std::string text =
        "<korvel-connect>\r\n"
        " <url>https://gateway.example.com/portal</url>\r\n"
        " <organization>Example</organization>\r\n"
        " <domain>local</domain>\r\n"
        " <login>jdoe</login>\r\n"
        " <password>c2VjcmV0LXBhc3N3b3Jk</password>\r\n"
        " <language>fr</language>\r\n"
        " <win-username>false</win-username>\r\n"
        " <secure-workspace>false</secure-workspace>\r\n"
        " <auto-connect>true</auto-connect>\r\n"
        " <resource-id>42</resource-id>\r\n"
        " <hidden-mode>false</hidden-mode>\r\n"
        " <secure-directory>\r\n"
        "  <element>C:\\Users\\jdoe\\Documents</element>\r\n"
        "  <element>C:\\Users\\jdoe\\Desktop</element>\r\n"
        " </secure-directory>\r\n"
        "</korvel-connect>";
    return text;
}

// The document as a String with a block of its own, as a file read gives it.
String owned(const std::string& text) { return String::copy(text); }

void ours(benchmark::State& state, const std::string& text) {
    String doc = owned(text);
    for (auto _ : state) {
        std::unique_ptr<xml::Element> root = xml::StringParser::parse(doc);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void pugi(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void tinyxml(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLError result = doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Parse10MB_Ours(benchmark::State& state) { ours(state, bigDocument()); }
void BM_Parse10MB_Pugixml(benchmark::State& state) { pugi(state, bigDocument()); }
void BM_Parse10MB_Tinyxml2(benchmark::State& state) { tinyxml(state, bigDocument()); }
void BM_ParseSettings_Ours(benchmark::State& state) { ours(state, settingsDocument()); }
void BM_ParseSettings_Pugixml(benchmark::State& state) { pugi(state, settingsDocument()); }
void BM_ParseSettings_Tinyxml2(benchmark::State& state) { tinyxml(state, settingsDocument()); }

BENCHMARK(BM_Parse10MB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse10MB_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse10MB_Tinyxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSettings_Ours)->Iterations(10000);
BENCHMARK(BM_ParseSettings_Pugixml)->Iterations(10000);
BENCHMARK(BM_ParseSettings_Tinyxml2)->Iterations(10000);

// ---- keyed write and read ----

constexpr int kKeys = 10000;

// 10,000 keys of distinct names, each with a short text.
struct Wide : ISerialize {
    String names[kKeys];
    String values[kKeys];
    Wide() {
        for (int k = 0; k < kKeys; ++k) {
            names[k] = String::copy("key" + std::to_string(k));
            values[k] = String::copy("value number " + std::to_string(k));
        }
    }
    void writeKeyed(IKeyWriter& w) override {
        for (int k = 0; k < kKeys; ++k) w.key(names[k])->write(values[k]);
    }
    void readKeyed(IKeyReader& r) override {
        for (int k = 0; k < kKeys; ++k) r.key(names[k])->read(values[k]);
    }
    void write(IWriter&) override {}
    void read(IReader&) override {}
};

// Takes the text and throws it away, counting the bytes.
struct NullOutput : IWriter {
    uint64_t bytes = 0;
    void write(const void*, unsigned n) override { bytes += n; }
    void write(const Memory&, unsigned n) override { bytes += n; }
    void write(ISerialize&) override {}
    void writeBlob(const Memory& m) override { bytes += m.size(); }
    void write(const String& s) override { bytes += s.length(); }
    void write(char) override { ++bytes; }
    void write(unsigned char) override { ++bytes; }
    void write(bool) override { ++bytes; }
    void write(int) override { bytes += 4; }
    void write(short) override { bytes += 2; }
    void write(unsigned) override { bytes += 4; }
    void write(unsigned short) override { bytes += 2; }
};

std::string scratchPath() { return "/tmp/bench_xml-" + std::to_string(::getpid()) + ".xml"; }

void BM_KeyedWrite10000_Memory(benchmark::State& state) {
    Wide object;
    NullOutput out;
    for (auto _ : state) {
        xml::WriterKeyWriter root(&out, String());
        root.key("wide")->write(object);
        root.close();
    }
    state.SetBytesProcessed(int64_t(out.bytes));
}
BENCHMARK(BM_KeyedWrite10000_Memory)->Unit(benchmark::kMicrosecond);

// A document save: temporary file, write, sync to disk, rename.
void BM_KeyedWrite10000_File(benchmark::State& state) {
    Wide object;
    String path = String::copy(scratchPath());
    for (auto _ : state) xml::Parser::write(path, String("wide"), object);
    std::remove(path.c_str());
}
BENCHMARK(BM_KeyedWrite10000_File)->Unit(benchmark::kMicrosecond);

// A document load: read the file, parse, and read every key.
void BM_KeyedRead10000_File(benchmark::State& state) {
    Wide object;
    String path = String::copy(scratchPath());
    xml::Parser::write(path, String("wide"), object);
    for (auto _ : state) xml::Parser::read(path, String("wide"), object);
    std::remove(path.c_str());
}
BENCHMARK(BM_KeyedRead10000_File)->Unit(benchmark::kMicrosecond);

// Key lookups alone, over a parsed tree whose consumption is reset.
void BM_KeyedRead10000_Tree(benchmark::State& state) {
    Wide object;
    NullOutput sink;
    std::string text;
    {
        struct Collect : NullOutput {
            std::string* text;
            void write(const void* p, unsigned n) override { text->append(static_cast<const char*>(p), n); }
        } out;
        out.text = &text;
        xml::WriterKeyWriter root(&out, String());
        root.key("wide")->write(object);
        root.close();
    }
    std::unique_ptr<xml::Element> tree = xml::StringParser::parse(String::copy(text));
    for (auto _ : state) {
        for (xml::Node* c = tree->firstChild(); c; c = c->next()) c->setConsumed(false);
        xml::KeyReader reader(tree.get());
        object.readKeyed(reader);
    }
}
BENCHMARK(BM_KeyedRead10000_Tree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
