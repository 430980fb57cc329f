// A keyed archive in memory for tests: a tree of named nodes holding text.
// The writer records what an object writes; the reader serves a tree back,
// each child once, in order.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/libs/base/serialize.h"

namespace p2ptoolkit::test {

// A node of the in-memory tree. `used` is set once FakeKeyReader::key has handed the node out, and
// from then on count, has and key skip it; this is how each child is served once and in insertion
// order.
struct KeyNode {
    String name;
    String text;
    std::vector<std::unique_ptr<KeyNode>> children;
    bool used = false;

    // The child is owned by this node through a unique_ptr, so the returned pointer stays valid
    // even when the vector grows.
    KeyNode* add(const String& childName, const String& childText = String()) {
        children.push_back(std::make_unique<KeyNode>());
        children.back()->name = childName;
        children.back()->text = childText;
        return children.back().get();
    }
};

// Each writer writes into one node. Scalar and String writes replace the node's text, so only the
// last one is kept. Raw, Memory and blob writes append instead.
class FakeKeyWriter : public IKeyWriter {
public:
    explicit FakeKeyWriter(KeyNode& node) : m_node(node) {}
    void write(const void* data, unsigned n) override { m_node.text.append(data, n); }
    void write(const Memory& m, unsigned n) override { m_node.text.append(m.data(), n); }
    // The nested object writes its keys into this same node rather than into a new child.
    void write(ISerialize& object) override { object.writeKeyed(*this); }
    void writeBlob(const Memory& m) override { m_node.text.append(m.data(), m.size()); }
    void write(const String& s) override { m_node.text = s; }
    void write(char c) override { m_node.text = String::copy(&c, 1); }
    void write(unsigned char c) override { m_node.text = String::fromByte(c); }
    void write(bool b) override { m_node.text = b ? "true" : "false"; }
    void write(int v) override { m_node.text = String::fromInt(v); }
    void write(short v) override { m_node.text = String::fromShort(v); }
    void write(unsigned v) override { m_node.text = String::fromUInt(v); }
    void write(unsigned short v) override { m_node.text = String::fromUShort(v); }
    // Every call adds a new child, even when the name repeats, so key("a") twice gives two "a"
    // children. The child writer lives in m_children, so the returned pointer is valid as long as
    // this writer is.
    IKeyWriter* key(const String& name) override {
        m_children.push_back(std::make_unique<FakeKeyWriter>(*m_node.add(name)));
        return m_children.back().get();
    }
    IKeyWriter* key(const char* name) override { return key(String(name)); }
    // The attribute is dropped; returning this lets calls chain.
    IKeyWriter* addAttribute(const String&, const String&) override { return this; }

private:
    KeyNode& m_node;
    std::vector<std::unique_ptr<FakeKeyWriter>> m_children;
};

class FakeKeyReader : public IKeyReader {
public:
    explicit FakeKeyReader(KeyNode& node) : m_node(node) {}
    void read(void*, unsigned) override {}
    void read(Memory& m, unsigned) override { m = Memory(m_node.text); }
    void read(ISerialize& object) override { object.readKeyed(*this); }
    void readBlob(Memory& m) override { m = Memory(m_node.text); }
    void read(String& s) override { s = m_node.text; }
    void read(char& c) override { c = m_node.text.isEmpty() ? 0 : m_node.text[0]; }
    // The text is parsed as an int and cut to its low byte, so "300" reads as 44.
    void read(unsigned char& c) override { c = static_cast<unsigned char>(m_node.text.toInt()); }
    void read(bool& b) override { b = m_node.text == "true"; }
    void read(int& v) override { v = m_node.text.toInt(); }
    void read(short& v) override { v = static_cast<short>(m_node.text.toInt()); }
    // Parsing through toInt64 keeps values above the int range before the cast.
    void read(unsigned& v) override { v = static_cast<unsigned>(m_node.text.toInt64()); }
    void read(unsigned short& v) override { v = m_node.text.toUShort(); }
    // Positions are not modelled: nothing remains, tell is always 0 and seek does nothing.
    unsigned remaining() override { return 0; }
    unsigned tell() override { return 0; }
    void seek(unsigned) override {}
    // Only children not yet taken are counted. With three "x" children, one of them taken by
    // key("x"), this returns 2.
    unsigned count(const String& name) override {
        unsigned n = 0;
        for (auto& child : m_node.children)
            if (!child->used && child->name == name) ++n;
        return n;
    }
    unsigned count(const char* name) override { return count(String(name)); }
    bool has(const String& name) override { return count(name) > 0; }
    bool has(const char* name) override { return has(String(name)); }
    // The `used` mark is stored on the shared tree node, so it also holds for any other reader
    // over the same tree. Returns nullptr when no unused child has this name.
    IKeyReader* key(const String& name) override {
        for (auto& child : m_node.children) {
            if (!child->used && child->name == name) {
                child->used = true;
                m_children.push_back(std::make_unique<FakeKeyReader>(*child));
                return m_children.back().get();
            }
        }
        return nullptr;
    }
    IKeyReader* key(const char* name) override { return key(String(name)); }
    bool hasAttribute(const char*) override { return false; }
    String attributeValue(const char*) override { return String(); }

private:
    KeyNode& m_node;
    std::vector<std::unique_ptr<FakeKeyReader>> m_children;
};

}  // namespace p2ptoolkit::test
