// Helpers of the XML tests: an in-memory output that can be made to fail, and
// a small settings-like record with every kind of keyed value.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/file.h"
#include "toolkit/libs/base/list.h"
#include "toolkit/libs/base/serialize.h"

namespace p2ptoolkit::test {

// Collects everything written; counts the writes; raises EFile once more than
// `failAfter` bytes would have been taken.
class MemoryOutput : public IWriter {
public:
    std::string bytes;
    unsigned calls = 0;
    size_t failAfter = SIZE_MAX;

    void write(const void* data, unsigned n) override {
        ++calls;
        if (bytes.size() + n > failAfter) P2P_THROW(EFile);
        bytes.append(static_cast<const char*>(data), n);
    }
    void write(const Memory& m, unsigned n) override { write(static_cast<const void*>(m.data()), n); }
    void write(ISerialize& object) override { object.write(*this); }
    void writeBlob(const Memory& m) override { write(static_cast<const void*>(m.data()), m.size()); }
    void write(const String& s) override { write(static_cast<const void*>(s.data()), s.length()); }
    void write(char c) override { write(static_cast<const void*>(&c), 1); }
    void write(unsigned char c) override { write(static_cast<const void*>(&c), 1); }
    void write(bool b) override { write(static_cast<unsigned char>(b)); }
    void write(int v) override { write(static_cast<const void*>(&v), 4); }
    void write(short v) override { write(static_cast<const void*>(&v), 2); }
    void write(unsigned v) override { write(static_cast<const void*>(&v), 4); }
    void write(unsigned short v) override { write(static_cast<const void*>(&v), 2); }
};

struct Peer : ISerialize {
    String host;
    unsigned short port = 0;

    void writeKeyed(IKeyWriter& w) override {
        w.key("host")->write(host);
        w.key("port")->write(port);
    }
    void readKeyed(IKeyReader& r) override {
        r.key("host")->read(host);
        r.key("port")->read(port);
    }
    void write(IWriter&) override {}
    void read(IReader&) override {}
};

// Every kind of value that a keyed archive carries.
struct Record : ISerialize {
    String url;
    String password;
    int count = 0;
    short delta = 0;
    unsigned size = 0;
    bool enabled = false;
    char letter = 0;
    unsigned char level = 0;
    Memory blob;
    List<String> items{String("element")};
    Peer peer;

    void writeKeyed(IKeyWriter& w) override {
        w.key("url")->write(url);
        w.key("password")->write(password);
        w.key("count")->write(count);
        w.key("delta")->write(delta);
        w.key("size")->write(size);
        w.key("enabled")->write(enabled);
        w.key("letter")->write(letter);
        w.key("level")->write(level);
        w.key("blob")->writeBlob(blob);
        w.key("items")->write(items);
        w.key("peer")->write(peer);
    }
    void readKeyed(IKeyReader& r) override {
        r.key("url")->read(url);
        r.key("password")->read(password);
        r.key("count")->read(count);
        r.key("delta")->read(delta);
        r.key("size")->read(size);
        r.key("enabled")->read(enabled);
        r.key("letter")->read(letter);
        r.key("level")->read(level);
        r.key("blob")->readBlob(blob);
        r.key("items")->read(items);
        r.key("peer")->read(peer);
    }
    void write(IWriter&) override {}
    void read(IReader&) override {}

    bool operator==(const Record& o) const {
        return url == o.url && password == o.password && count == o.count && delta == o.delta && size == o.size &&
               enabled == o.enabled && letter == o.letter && level == o.level && blob == o.blob && items == o.items &&
               peer.host == o.peer.host && peer.port == o.peer.port;
    }
};

}  // namespace p2ptoolkit::test
