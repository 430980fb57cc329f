// Peer parsing, printing and the plain form on arbitrary bytes.
// Invariants: a fresh Peer parsed from a text prints the text trimmed; what
// the plain read takes, the plain write gives back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolkit/libs/net/peer.h"

using p2ptoolkit::IReader;
using p2ptoolkit::ISerialize;
using p2ptoolkit::IWriter;
using p2ptoolkit::Memory;
using p2ptoolkit::Peer;
using p2ptoolkit::String;

namespace {

// Serves two Strings, then empty ones.
class TwoStrings : public IReader {
public:
    TwoStrings(const String& a, const String& b) : m_strings{a, b} {}
    void read(String& s) override { s = m_next < 2 ? m_strings[m_next++] : String(); }
    void read(void* data, unsigned n) override { std::memset(data, 0, n); }
    void read(Memory&, unsigned) override {}
    void read(ISerialize& object) override { object.read(*this); }
    void readBlob(Memory&) override {}
    void read(char& c) override { c = 0; }
    void read(unsigned char& c) override { c = 0; }
    void read(bool& b) override { b = false; }
    void read(int& v) override { v = 0; }
    void read(short& v) override { v = 0; }
    void read(unsigned& v) override { v = 0; }
    void read(unsigned short& v) override { v = 0; }
    unsigned remaining() override { return 0; }
    unsigned tell() override { return 0; }
    void seek(unsigned) override {}

private:
    String m_strings[2];
    int m_next = 0;
};

// Keeps the Strings written.
class Recorder : public IWriter {
public:
    void write(const String& s) override {
        if (count < 2) strings[count] = s;
        ++count;
    }
    void write(const void*, unsigned) override {}
    void write(const Memory&, unsigned) override {}
    void write(ISerialize& object) override { object.write(*this); }
    void writeBlob(const Memory&) override {}
    void write(char) override {}
    void write(unsigned char) override {}
    void write(bool) override {}
    void write(int) override {}
    void write(short) override {}
    void write(unsigned) override {}
    void write(unsigned short) override {}

    String strings[2];
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // A copy of exactly `size` bytes, so that reading one past the end is caught.
    char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);
    {
        const String text(bytes, static_cast<uint32_t>(size));

        Peer peer;
        peer.parse(text);
        if (peer.toString() != text.trim()) std::abort();
        Peer again;
        again.parse(peer.toString());
        if (again.address() != peer.address() || again.items().size() != peer.items().size()) std::abort();

        // The plain form: the bytes before the first NUL are the address,
        // those after it the joined items.
        const void* nul = size ? std::memchr(bytes, 0, size) : nullptr;
        const uint32_t cut =
            nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - bytes) : static_cast<uint32_t>(size);
        const String address = text.slice(0, cut);
        const String joined = cut < size ? text.slice(cut + 1) : String();
        Peer plain;
        TwoStrings reader(address, joined);
        plain.read(reader);
        Recorder writer;
        plain.write(writer);
        if (writer.count != 2 || writer.strings[0] != address || writer.strings[1] != joined) std::abort();
    }
    std::free(bytes);
    return 0;
}
