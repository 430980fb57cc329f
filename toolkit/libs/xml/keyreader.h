// KeyReader: the keyed reader over a parsed element tree. An object's
// readKeyed asks it for named children one after the other; each child found
// is marked consumed in the tree, so asking twice for a key reads the first
// and then the second element of that name. Values are read from the text of
// the element's first text child, with entities decoded (see entities.h).
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {
// The failures of keyed readers.
P2P_DECLARE_EXCEPTION(EKeyReader, Exception);
}  // namespace p2ptoolkit

namespace p2ptoolkit::xml {

class Element;
class Node;

P2P_DECLARE_EXCEPTION(EKeyReader, ::p2ptoolkit::EKeyReader);

class KeyReader : public IKeyReader {
public:
    // A reader of `element` (not owned: the tree outlives its readers).
    explicit KeyReader(Element* element) noexcept;
    ~KeyReader() override;
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    using IReader::read;

    // The reader of the first child element not yet consumed whose name in
    // lower case equals `name`; it is marked consumed. One child reader serves
    // every call: a reader returned earlier by this one must not be used after
    // the next call. No such child raises EKeyReader.
    IKeyReader* key(const String& name) override;
    IKeyReader* key(const char* name) override;
    unsigned count(const String& name) override;
    unsigned count(const char* name) override;
    bool has(const String& name) override;
    bool has(const char* name) override;
    // Attributes by exact name; the value of a missing one is empty.
    bool hasAttribute(const char* name) override;
    String attributeValue(const char* name) override;

    void read(ISerialize& object) override;
    // The text of the first text child, empty when there is none.
    void read(String& s) override;
    // The first byte of the text, 0 for an empty text.
    void read(char& c) override;
    // The text as a decimal number, as the writer puts it, cut to 8 bits.
    void read(unsigned char& c) override;
    // "true", "yes" (any case) or "1"; "false", "no" or "0"; anything else
    // logs and raises EKeyReader.
    void read(bool& b) override;
    // Leading blanks, an optional sign and the digits; 0 without digits.
    void read(int& v) override;
    void read(short& v) override;
    // An optional sign and the leading digits, in 32 or 16 bits.
    void read(unsigned& v) override;
    void read(unsigned short& v) override;
    // The Base64 decoding of the text.
    void readBlob(Memory& m) override;

    // Not supported by a keyed reader: each raises EKeyReader.
    void read(void* data, unsigned n) override;
    void read(Memory& m, unsigned n) override;
    unsigned remaining() override;
    unsigned tell() override;
    void seek(unsigned position) override;

    Element* element() const noexcept { return m_element; }

private:
    // The child reader pointed at the child, created on first use.
    KeyReader* childReader(Element* child);
    // The first child that may still be unread: the ones before it are
    // consumed elements, texts or comments, none of which a key can match.
    // Consumption only grows while readers walk a tree, so searches start
    // here and a document read in order costs one step per key.
    Node* unread();
    Element* find(const char* name, uint32_t n);
    // The decoded text of the first text child; false when there is none.
    bool valueText(String& text) const;
    String valueText() const;

    std::unique_ptr<KeyReader> m_child;
    Element* m_element;
    // The last node of the read prefix, null while it is empty.
    Node* m_readTo;
};

}  // namespace p2ptoolkit::xml
