// The value of an attribute: its text and how it was quoted.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/xmlexception.h"

namespace p2ptoolkit::xml {

class AttributeValue {
public:
    static constexpr int32_t kSingleQuotes = 0;
    static constexpr int32_t kDoubleQuotes = 1;
    static constexpr int32_t kNoQuotes = 2;

    AttributeValue() noexcept : m_position(String::npos), m_quoteStyle(kDoubleQuotes), m_view(false) {}
    explicit AttributeValue(const String& text, int32_t quoteStyle = kDoubleQuotes) noexcept
        : m_text(text), m_position(String::npos), m_quoteStyle(toStored(quoteStyle)), m_view(false) {}

    // The text; a copy of its bytes when it is a view of the document of its
    // attribute (Attribute::value() gives a counted String of them instead).
    String text() const { return m_view ? String::copy(m_text.data(), m_text.length()) : m_text; }
    void setText(const String& text) noexcept {
        m_text = text;
        m_view = false;
    }
    int32_t quoteStyle() const noexcept { return m_quoteStyle; }
    // A style other than these three is kept as kNoQuotes, which is how toXml
    // writes it anyway.
    void setQuoteStyle(int32_t style) noexcept { m_quoteStyle = toStored(style); }
    // The offset of the value in the parsed document.
    uint32_t position() const noexcept { return m_position; }

    // Parses the value at the first non-blank at or after pos and returns the
    // position after it (npos for an unquoted value that runs to the end of
    // the text, or when nothing but blanks follow). The text is trimmed, and
    // "&quot;" and "&#39;" in it are decoded. An unterminated quoted value
    // raises EXmlAttributeValue.
    uint32_t parse(const String& text, uint32_t pos) { return parse(text, pos, false); }

    // The text in its quotes, its own quote written as a character reference.
    String toXml() const;

private:
    friend class Attribute;
    friend class Element;

    // The same; the text is a view of the bytes when `view` (see arena.h).
    uint32_t parse(const String& text, uint32_t pos, bool view);

    String m_text;
    static int8_t toStored(int32_t style) noexcept {
        return static_cast<int8_t>(style >= kSingleQuotes && style <= kNoQuotes ? style : kNoQuotes);
    }

    uint32_t m_position;
    // One byte, so that the flags here and those of an attribute holding the
    // value fit in the padding at its end.
    int8_t m_quoteStyle;
    // m_text views the document of the attribute that holds this value.
    bool m_view;
};

}  // namespace p2ptoolkit::xml
