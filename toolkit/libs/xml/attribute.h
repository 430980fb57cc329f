// An attribute of an element: a name, whether it was given a value, and the
// value. The attributes of an element form a chain that the first one owns.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/arena.h"
#include "toolkit/libs/xml/attributevalue.h"
#include "toolkit/libs/xml/xmlexception.h"

namespace p2ptoolkit::xml {

class Attribute : public ISerialize, public ArenaAllocated {
public:
    // An empty name, no value, double quotes.
    Attribute() noexcept : m_value(), m_hasValue(false), m_inDocument(false), m_next(nullptr), m_prev(nullptr) {}
    Attribute(const String& name, const String& value, int32_t quoteStyle = AttributeValue::kDoubleQuotes) noexcept
        : m_name(name),
          m_value(value, quoteStyle),
          m_hasValue(true),
          m_inDocument(false),
          m_next(nullptr),
          m_prev(nullptr) {}
    // Deletes the rest of the chain too.
    ~Attribute() override;
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;

    // Binary form: the name and the value text. Reading trims the value, sets
    // double quotes, and takes an attribute with an empty value for a bare one.
    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    String name() const noexcept { return counted(m_name); }
    void setName(const String& name) noexcept {
        noteChange();
        m_name = name;
    }
    String value() const noexcept { return counted(m_value.m_text); }
    void setValue(const String& value) noexcept {
        noteChange();
        m_value.setText(value);
    }
    bool hasValue() const noexcept { return m_hasValue; }
    void setHasValue(bool hasValue) noexcept { m_hasValue = hasValue; }
    const AttributeValue& attributeValue() const noexcept { return m_value; }
    AttributeValue& attributeValue() noexcept {
        noteChange();
        return m_value;
    }
    Attribute* next() const noexcept { return m_next; }
    // The first attribute's link goes to the last one, whose next is null.
    Attribute* prev() const noexcept { return m_prev && m_prev->m_next ? m_prev : nullptr; }

    // name, or name="value" in the value's quote style; see the rules in the
    // source.
    String toXml() const;

    // Parses one attribute from the first non-blank at or after pos. Returns
    // where the next attribute may start, or npos when the start tag holds no
    // more attributes. "=" followed by nothing but blanks raises EXmlAttribute,
    // and so does a bad value.
    uint32_t parse(const String& text, uint32_t pos);

private:
    friend class Element;

    // parse, the texts viewing the document when `view` (see arena.h).
    uint32_t parseIn(const String& text, uint32_t pos, bool view);

    // A text of the attribute as it leaves the tree: views become counted.
    String counted(const String& s) const noexcept { return m_inDocument ? ArenaAllocated::counted(this, s) : s; }
    // See Node::noteChange.
    void noteChange() const noexcept {
        if (m_inDocument) ArenaAllocated::markChanged(this);
    }

    String m_name;
    // Its padding holds the flags.
    [[no_unique_address]] AttributeValue m_value;
    bool m_hasValue;
    // Made with `new` in the arena of a document's parse.
    bool m_inDocument;
    Attribute* m_next;  // owned
    // The previous attribute; for the first one of an element, the last one.
    Attribute* m_prev;
};

}  // namespace p2ptoolkit::xml
