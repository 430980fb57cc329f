// XML parsing against pugixml and tinyxml2, and keyed write and read of a
// document of 10,000 keys.
//
// The parse comparison runs the contenders interleaved, round after round, in
// one process pinned by the caller (taskset), and prints the median time of
// each with its ratio to pugixml: speed as pugixml's time over the
// contender's, memory as the contender's peak growth over pugixml's. The
// allocator is kept warm: nothing is given back to the system between runs,
// so that no contender pays for faulting its memory in again. The memory of
// a parse is measured first, in a child process per contender, as the growth
// of the peak resident size while the 10 MB document is parsed.
//
// Options besides Google Benchmark's: --rounds=N (12 by default).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/entities.h"
#include "toolkit/libs/xml/keyreader.h"
#include "toolkit/libs/xml/stringparser.h"
#include "toolkit/libs/xml/text.h"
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

// About 5 MB of texts of a few kilobytes, each with an entity or a
// character reference every few dozen bytes.
const std::string& textDocument() {
    static const std::string text = [] {
        static const char* const pieces[] = {
            "Fish &amp; chips for two, served at the corner table, ",
            "then a &lt;b&gt; tag written into the text of a note, ",
            "caf&#233; au lait and a slice of bread with butter, ",
            "some &quot;quoted&quot; words from the letter of last week, ",
            "it&apos;s a plain sentence that goes on for a while, ",
            "the price is &#x20AC; 12 or thereabouts this morning, ",
        };
        std::string t = "<?xml version=\"1.0\"?>\n<notes>\n";
        for (int k = 0; t.size() < 5 * 1000 * 1000; ++k) {
            t += " <note id=\"" + std::to_string(k) + "\">";
            size_t size = 2000 + size_t(k % 7) * 1000;
            for (size_t n = 0, i = size_t(k); n < size; ++i) {
                const char* piece = pieces[i % 6];
                t += piece;
                n += std::strlen(piece);
            }
            t += "end</note>\n";
        }
        t += "</notes>\n";
        return t;
    }();
    return text;
}

enum Document { kBig, kSettings, kTexts, kDocuments };
const char* const kDocumentNames[kDocuments] = {"10 MB of small elements", "settings file x10000",
                                                "5 MB of texts, decoded"};
const std::string& documentText(Document d) {
    return d == kBig ? bigDocument() : d == kSettings ? settingsDocument() : textDocument();
}

enum Contender { kOurs, kPugixml, kTinyxml2, kContenders };
const char* const kContenderNames[kContenders] = {"ours", "pugixml", "tinyxml2"};

// Every decoded text of our tree, as a document load reads its values.
size_t decodeTexts(const xml::Element* element) {
    size_t bytes = 0;
    for (xml::Node* c = element->firstChild(); c; c = c->next()) {
        if (c->type() == xml::Node::kText)
            bytes += xml::decodeValue(static_cast<xml::Text*>(c)->content()).length();
        else if (c->type() == xml::Node::kElement)
            bytes += decodeTexts(static_cast<xml::Element*>(c));
    }
    return bytes;
}

size_t decodeTexts(pugi::xml_node node) {
    size_t bytes = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata)
            bytes += std::strlen(c.value());
        else if (c.type() == pugi::node_element)
            bytes += decodeTexts(c);
    }
    return bytes;
}

size_t decodeTexts(const tinyxml2::XMLNode* node) {
    size_t bytes = 0;
    for (const tinyxml2::XMLNode* c = node->FirstChild(); c; c = c->NextSibling()) {
        if (c->ToText())
            bytes += std::strlen(c->Value());
        else if (c->ToElement())
            bytes += decodeTexts(c);
    }
    return bytes;
}

// One parse of the document by the contender; `decode` also reads every text.
// The tree is freed before returning unless `keep` takes it.
struct Parsed {
    std::unique_ptr<xml::Element> ours;
    std::unique_ptr<pugi::xml_document> pugi;
    std::unique_ptr<tinyxml2::XMLDocument> tiny;
};

size_t parseOnce(Contender c, const String& ourText, const std::string& text, bool decode, Parsed* keep = nullptr) {
    Parsed parsed;
    size_t result = 0;
    switch (c) {
        case kOurs:
            parsed.ours = xml::StringParser::parse(ourText);
            result = decode ? decodeTexts(parsed.ours.get()) : parsed.ours->childCount();
            break;
        case kPugixml:
            parsed.pugi = std::make_unique<pugi::xml_document>();
            result = parsed.pugi->load_buffer(text.data(), text.size()) ? 1 : 0;
            if (decode) result += decodeTexts(parsed.pugi->document_element());
            break;
        case kTinyxml2:
            parsed.tiny = std::make_unique<tinyxml2::XMLDocument>();
            result = parsed.tiny->Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS ? 1 : 0;
            if (decode) result += decodeTexts(parsed.tiny->RootElement());
            break;
        default:
            break;
    }
    if (keep) *keep = std::move(parsed);
    return result;
}

void parseBenchmark(benchmark::State& state, Document d, Contender c) {
    const std::string& text = documentText(d);
    // A String with a block of its own, as a file read gives it.
    const String ourText = String::copy(text);
    for (auto _ : state) benchmark::DoNotOptimize(parseOnce(c, ourText, text, d == kTexts));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// ---- memory ----

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// The growth of the peak resident size, in KiB, while a child process parses
// the 10 MB document with the contender and holds the tree; -1 on failure.
long peakGrowthKiB(Contender c) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string& text = bigDocument();
        String ourText = String::copy(text);
        long before = -1;
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";  // the peak restarts from the current size
        }
        before = statusKiB("VmHWM:");
        Parsed parsed;
        parseOnce(c, ourText, text, false, &parsed);
        long after = statusKiB("VmHWM:");
        long growth = before < 0 || after < 0 ? -1 : after - before;
        ssize_t ignored = ::write(fds[1], &growth, sizeof growth);
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    if (pid < 0 || ::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return growth;
}

// ---- the comparison table ----

struct Key {
    Document d;
    Contender c;
};

// Collects the seconds per iteration of every comparison run.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Key> keys;
    std::vector<double> seconds[kDocuments][kContenders];

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The name carries the run's settings after the registered one.
            std::string name = run.benchmark_name();
            auto it = keys.upper_bound(name);
            if (it == keys.begin()) continue;
            --it;
            if (name.compare(0, it->first.size(), it->first) != 0 || run.iterations == 0 || run.error_occurred)
                continue;
            seconds[it->second.d][it->second.c].push_back(run.real_accumulated_time / double(run.iterations));
        }
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printTable(const Collector& collected, const long memory[kContenders]) {
    std::printf("\nXML parse, median of the rounds (ratio: pugixml's time / the contender's)\n");
    for (int d = 0; d < kDocuments; ++d)
        std::printf("%s: %zu bytes\n", kDocumentNames[d], documentText(Document(d)).size());
    std::printf("%-28s %-9s %12s %10s %7s %7s\n", "document", "parser", "time", "MB/s", "rounds", "ratio");
    for (int d = 0; d < kDocuments; ++d) {
        double pugi = median(collected.seconds[d][kPugixml]);
        double bytes = double(documentText(Document(d)).size());
        for (int c = 0; c < kContenders; ++c) {
            double t = median(collected.seconds[d][c]);
            if (t <= 0) continue;
            std::printf("%-28s %-9s %10.3f%s %10.0f %7zu %6.2fx\n", kDocumentNames[d], kContenderNames[c],
                        d == kSettings ? t * 1e6 : t * 1e3, d == kSettings ? "us" : "ms", bytes / t / 1e6,
                        collected.seconds[d][c].size(), pugi > 0 ? pugi / t : 0);
        }
    }
    std::printf("\nPeak memory growth while parsing the 10 MB document (ratio to pugixml)\n");
    for (int c = 0; c < kContenders; ++c) {
        if (memory[c] < 0) {
            std::printf("%-9s unknown\n", kContenderNames[c]);
            continue;
        }
        std::printf("%-9s %+8.1f MB %6.2fx\n", kContenderNames[c], double(memory[c]) * 1024 / 1e6,
                    memory[kPugixml] > 0 ? double(memory[c]) / double(memory[kPugixml]) : 0);
    }
}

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
            using NullOutput::write;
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

int main(int argc, char** argv) {
    int rounds = 12;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    // Memory first, in fresh children, before anything warms the heap.
    for (int d = 0; d < kDocuments; ++d) documentText(Document(d));
    long memory[kContenders];
    for (int c = 0; c < kContenders; ++c) memory[c] = peakGrowthKiB(Contender(c));

    // Freed memory stays with the process: no trimming, no per-request maps.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);

    Collector collector;
    for (int r = 0; r < rounds; ++r) {
        for (int d = 0; d < kDocuments; ++d) {
            for (int c = 0; c < kContenders; ++c) {
                std::string name = std::string("Parse/") +
                                   (d == kBig        ? "10MB"
                                    : d == kSettings ? "Settings"
                                                     : "Texts5MB") +
                                   "/" + kContenderNames[c] + "/round:" + std::to_string(r);
                auto* b = benchmark::RegisterBenchmark(name.c_str(), parseBenchmark, Document(d), Contender(c));
                if (d == kSettings)
                    b->Iterations(10000)->Unit(benchmark::kMicrosecond);
                else
                    b->MinTime(0.3)->Unit(benchmark::kMillisecond);
                collector.keys[name] = Key{Document(d), Contender(c)};
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks(&collector);
    printTable(collector, memory);
    benchmark::Shutdown();
    return 0;
}
