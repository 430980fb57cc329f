// p2ptoolkit::String: the text and byte-string value of the toolkit.
// A length, an optional shared MemoryBlock and a pointer to the first byte.
// Literals are wrapped without copying, copies and substrings share the block,
// and bytes are copied only when a shared String is written to.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/memoryblock.h"

namespace p2ptoolkit {

class Memory;
class StringAddition;

class String {
public:
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    String() noexcept : m_length(0), m_terminated(true), m_data(const_cast<char*>(kEmptyText)) {}
    // Wraps n bytes at p without copying. A null p gives the empty String.
    String(const char* p, uint32_t n) noexcept : m_length(n), m_terminated(false), m_data(const_cast<char*>(p)) {
        if (!p || n == 0) wrapNothing(p);
    }
    // Wraps a NUL-terminated text without copying. A null p gives the empty String.
    String(const char* p) noexcept;
    // A value sharing block b, with data p and length n.
    String(const char* p, uint32_t n, const gc::Ptr<MemoryBlock>& b) noexcept;
    // An owned, NUL-terminated copy of the bytes of m.
    explicit String(const Memory& m);
    String(const StringAddition& s);
    String(const String& other) noexcept;
    String(String&& other) noexcept
        : m_length(other.m_length),
          m_terminated(other.m_terminated),
          m_block(std::move(other.m_block)),
          m_data(other.m_data) {
        other.m_length = 0;
        other.m_terminated = true;
        other.m_data = const_cast<char*>(kEmptyText);
    }
    ~String() = default;

    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept {
        if (this != &other) {
            m_block = std::move(other.m_block);
            m_length = other.m_length;
            m_terminated = other.m_terminated;
            m_data = other.m_data;
            other.m_length = 0;
            other.m_terminated = true;
            other.m_data = const_cast<char*>(kEmptyText);
        }
        return *this;
    }
    String& operator=(const StringAddition& s);

    static String copy(const char* p);
    static String copy(const char* p, uint32_t n);
    static String copy(std::string_view v) { return copy(v.data(), static_cast<uint32_t>(v.size())); }
    // A one-character String from the static table (no allocation).
    static String fromChar(char c) noexcept;
    // The process-wide empty String.
    static const String& empty() noexcept;

    void clear() noexcept;
    String detach() const;
    void setLength(uint32_t n);

    // Appending: copy on write, one reservation per call.
    void append(const void* p, uint32_t n);
    void append(const char* p);
    void append(const String& s);
    String& operator+=(const String& s) {
        append(s);
        return *this;
    }
    String& operator+=(const char* p) {
        append(p);
        return *this;
    }
    String& operator+=(char c) {
        append(&c, 1);
        return *this;
    }
    String& operator+=(const StringAddition& s);
    void append(const String& a, const String& b);
    void append(const String& a, const String& b, const String& c);
    void append(const String& a, const String& b, const String& c, const String& d);
    void append(const String& a, const String& b, const String& c, const String& d, const String& e);
    void append(const String& a, char c);
    void append(char c1, const String& a, char c2);
    void append(char c1, const String& a, char c2, const String& b);
    void append(const String& a, const String& b, char c);
    void append(const String& a, const String& b, const String& c, const String& d, char e);
    void append(char c, const String& a, const String& b);
    void append(const String& a, char c, const String& b);
    // Copies consecutive parts until `total` bytes were copied, with one reservation.
    void appendAll(const String* parts, uint32_t total);
    // Returns where n more bytes are to be written (at data + length); the
    // length is unchanged. Raises NullException, changing nothing, when the
    // room cannot be had.
    char* reserveAppend(uint32_t n);

    uint32_t length() const noexcept { return m_length; }
    const char* data() const noexcept { return m_data; }
    bool isEmpty() const noexcept { return m_length == 0; }
    const gc::Ptr<MemoryBlock>& block() const noexcept { return m_block; }
    char operator[](uint32_t i) const noexcept { return m_data[i]; }
    std::string_view view() const noexcept { return {m_data, m_length}; }
    std::string toStdString() const { return std::string(m_data, m_length); }

    // The bytes followed by a NUL; may move the String to a block of its own.
    const char* c_str() const;
    // The text converted to 16-bit units (UTF-8 in, UTF-16 out), zero-terminated;
    // free with delete[].
    char16_t* toWide() const;
    static char16_t* toWide(const char* p, uint32_t n);

    // Substrings share the block.
    String slice(uint32_t pos, uint32_t n) const noexcept;
    String slice(uint32_t pos) const noexcept;
    String mid(uint32_t pos, uint32_t n) const noexcept;
    String mid(uint32_t pos) const noexcept;
    String afterLast(char c) const noexcept;
    String trim() const noexcept;
    void assignTrimmed(const String& s) noexcept { *this = s.trim(); }

    uint32_t find(char c, uint32_t from = 0) const noexcept;
    uint32_t rfind(char c) const noexcept;
    uint32_t find(const char* p, uint32_t n, uint32_t from, uint32_t to) const noexcept;
    uint32_t find(const String& s, uint32_t from = 0) const noexcept {
        return find(s.data(), s.length(), from, m_length);
    }
    uint32_t findIgnoreCase(const char* p, uint32_t n, uint32_t from, uint32_t to) const noexcept;
    uint32_t findFirstOf(const char* set, uint32_t from) const noexcept;
    uint32_t findFirstOf(const char* set, uint32_t setLen, uint32_t from) const noexcept;
    uint32_t skipBlanks(uint32_t from, uint32_t to = npos) const noexcept;

    bool operator==(const String& other) const noexcept;
    bool operator!=(const String& other) const noexcept { return !(*this == other); }
    bool operator==(const char* p) const noexcept;
    bool operator!=(const char* p) const noexcept { return !(*this == p); }
    bool equalsIgnoreCase(const char* p, uint32_t n) const noexcept;
    bool equalsIgnoreCase(const char* p) const noexcept {
        return equalsIgnoreCase(p, static_cast<uint32_t>(std::strlen(p)));
    }
    // Length first, then the bytes as unsigned values: -1, 0 or 1.
    static int compareItems(const String& a, const String& b) noexcept;

    String toLower() const;
    String replace(char from, char to) const;
    String replace(const String& pattern, const String& by) const;

    static String fromUInt(uint32_t v);
    static String fromUInt64(uint64_t v);
    static String fromUShort(uint16_t v);
    static String fromByte(uint8_t v);
    static String fromInt(int32_t v);
    static String fromShort(int16_t v);

    static uint32_t parseDecimal(const char* p, uint32_t n, uint32_t* used = nullptr) noexcept;
    static uint64_t parseDecimal64(const char* p, uint32_t n) noexcept;
    static uint16_t parseDecimal16(const char* p, uint32_t n) noexcept;
    int32_t toInt() const noexcept;
    int64_t toInt64() const noexcept;
    uint16_t toUShort() const noexcept;
    static int32_t toInt(const char* p) noexcept;
    // Like the C library's atol, within 32 bits: leading blanks skipped, sign,
    // digits; values beyond the 32-bit range are clamped.
    int32_t toLong() const noexcept;

private:
    // The bytes of an empty String (the constructors and moves above are in
    // line: they are on every path that builds a text).
    static constexpr char kEmptyText[1] = {0};

    // The empty String, for a wrap of no bytes; a null pointer is logged.
    void wrapNothing(const char* p) noexcept;
    // Drops the block and points at the static empty text.
    void setEmpty() noexcept;
    static String fromNumberText(const char* text, uint32_t n);

    // c_str may move a logically constant String to a terminated block of its own.
    uint32_t m_length;
    // Set when the String has no block and a NUL is known to follow its bytes
    // (a wrapped C text, a table character, the empty text).
    mutable bool m_terminated;
    mutable gc::Ptr<MemoryBlock> m_block;
    mutable char* m_data;
};

// Splits a text at a separator: "a,b" gives "a", "b"; "a," gives "a" and "".
class StringTokenizer {
public:
    StringTokenizer(const String& text, char separator) noexcept
        : m_separator(separator), m_text(text), m_position(String::npos) {}
    bool hasMoreTokens() const noexcept { return m_position == String::npos || m_position < m_text.length(); }
    String nextToken() noexcept;

private:
    char m_separator;
    String m_text;
    uint32_t m_position;
};

}  // namespace p2ptoolkit
