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

    AttributeValue() noexcept : m_quoteStyle(kDoubleQuotes), m_position(String::npos) {}
    explicit AttributeValue(const String& text, int32_t quoteStyle = kDoubleQuotes) noexcept
        : m_text(text), m_quoteStyle(quoteStyle), m_position(String::npos) {}

    const String& text() const noexcept { return m_text; }
    void setText(const String& text) noexcept { m_text = text; }
    int32_t quoteStyle() const noexcept { return m_quoteStyle; }
    void setQuoteStyle(int32_t style) noexcept { m_quoteStyle = style; }
    // The offset of the value in the parsed document.
    uint32_t position() const noexcept { return m_position; }

    // Parses the value at the first non-blank at or after pos and returns the
    // position after it (npos for an unquoted value that runs to the end of
    // the text, or when nothing but blanks follow). The text is trimmed, and
    // "&quot;" and "&#39;" in it are decoded. An unterminated quoted value
    // raises EXmlAttributeValue.
    uint32_t parse(const String& text, uint32_t pos);

    // The text in its quotes, its own quote written as a character reference.
    String toXml() const;

private:
    String m_text;
    int32_t m_quoteStyle;
    uint32_t m_position;
};

}  // namespace p2ptoolkit::xml
