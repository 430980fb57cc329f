#include "toolkit/libs/base/string.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <initializer_list>

#include "toolkit/libs/base/ascii.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/base/utf8.h"

namespace p2ptoolkit {

namespace {

// Entry c is {c, 0}: a one-character String points into it and needs no allocation.
struct CharTable {
    char entries[256][2];
};
constexpr CharTable makeCharTable() {
    CharTable t{};
    for (int c = 0; c < 256; ++c) {
        t.entries[c][0] = static_cast<char>(c);
        t.entries[c][1] = 0;
    }
    return t;
}
constexpr CharTable g_chars = makeCharTable();
constexpr char g_emptyText[1] = {0};

char* emptyData() { return const_cast<char*>(g_emptyText); }

bool isTrimmed(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == 0; }

void assertNotNull(const char* p) {
    if (!p) log(kLogAssert, "String", "String", "m_string");
}

// One piece of a multi-part append: a String or a single character.
struct Piece {
    const String* s;
    char c;
    uint32_t length() const { return s ? s->length() : 1; }
};

}  // namespace

void String::wrapNothing(const char* p) noexcept {
    assertNotNull(p);
    setEmpty();
}

String::String(const char* p) noexcept
    : m_length(p ? static_cast<uint32_t>(std::strlen(p)) : 0),
      m_terminated(true),
      m_data(p ? const_cast<char*>(p) : emptyData()) {
    assertNotNull(p);
}

String::String(const char* p, uint32_t n, const gc::Ptr<MemoryBlock>& b) noexcept
    : m_length(n), m_terminated(false), m_block(b), m_data(const_cast<char*>(p)) {
    if (!m_data) setEmpty();
}

String::String(const Memory& m) : String() {
    if (m.size() == 0) return;
    uint64_t need = uint64_t(m.size()) + 1;
    if (need > UINT32_MAX - MemoryBlock::kGranule) gc::throwNullException();
    gc::Ptr<MemoryBlock> b(MemoryBlock::allocateOrThrow(static_cast<uint32_t>(need)));
    std::memcpy(b->buffer(), m.data(), m.size());
    b->buffer()[m.size()] = 0;
    m_data = b->buffer();
    m_length = m.size();
    m_terminated = false;
    m_block = std::move(b);
}

String::String(const StringAddition& s) : String() { s.flattenInto(*this); }

String::String(const String& other) noexcept
    : m_length(other.m_length), m_terminated(other.m_terminated), m_block(other.m_block), m_data(other.m_data) {}

String& String::operator=(const String& other) noexcept {
    if (this != &other) {
        m_block = other.m_block;
        m_length = other.m_length;
        m_terminated = other.m_terminated;
        m_data = other.m_data;
    }
    return *this;
}

String& String::operator=(const StringAddition& s) {
    String built(s);
    return *this = std::move(built);
}

String& String::operator+=(const StringAddition& s) {
    s.flattenInto(*this);
    return *this;
}

void String::setEmpty() noexcept {
    m_length = 0;
    m_terminated = true;
    m_data = emptyData();
    m_block.release();
}

String String::copy(const char* p) {
    String s;
    if (p) s.append(p, static_cast<uint32_t>(std::strlen(p)));
    return s;
}

String String::copy(const char* p, uint32_t n) {
    String s;
    if (p) s.append(p, n);
    return s;
}

String String::fromChar(char c) noexcept {
    String s(g_chars.entries[static_cast<unsigned char>(c)], 1);
    s.m_terminated = true;
    return s;
}

const String& String::empty() noexcept {
    static const String e;
    return e;
}

void String::clear() noexcept {
    if (m_length != 0 || m_block) setEmpty();
}

String String::detach() const {
    String s;
    if (m_length) s.append(m_data, m_length);
    return s;
}

void String::setLength(uint32_t n) {
    if (n > m_length)
        reserveAppend(n - m_length);
    else if (n < m_length)
        m_terminated = false;  // a shortened wrapped text has no NUL behind it
    m_length = n;
}

char* String::reserveAppend(uint32_t n) {
    uint32_t m = n ? n : 1;
    uint64_t need = uint64_t(m_length) + m + 1;
    if (need > UINT32_MAX - (MemoryBlock::kGranule - 1)) gc::throwNullException();
    if (m_block && m_block->refCount() < 2 && m_data == m_block->buffer()) {
        uint32_t capacity = m_block->capacity();
        if (!(m_length < capacity && capacity - m_length > m)) {
            m_block->reserve(need);
            m_data = m_block->buffer();
        }
    } else {
        gc::Ptr<MemoryBlock> fresh(MemoryBlock::allocateOrThrow(static_cast<uint32_t>(need)));
        if (m_length) std::memcpy(fresh->buffer(), m_data, m_length);
        fresh->buffer()[m_length] = 0;
        m_data = fresh->buffer();
        m_block = std::move(fresh);
        m_terminated = false;
    }
    m_data[m_length + m] = 0;
    return m_data + m_length;
}

void String::append(const void* p, uint32_t n) {
    if (n == 0) return;
    const char* src = static_cast<const char*>(p);
    // The source may lie in our own buffer, which the reservation can move.
    if (m_block && src >= m_block->buffer() && src < m_block->buffer() + m_block->capacity()) {
        gc::Ptr<MemoryBlock> keep = m_block;  // shared now: the reservation copies, the source stays
        char* dst = reserveAppend(n);
        std::memmove(dst, src, n);
        m_length += n;
        return;
    }
    char* dst = reserveAppend(n);
    std::memcpy(dst, src, n);
    m_length += n;
}

void String::append(const char* p) {
    if (p) append(p, static_cast<uint32_t>(std::strlen(p)));
}

void String::append(const String& s) {
    if (s.m_length == 0) return;
    if (m_length == 0) {
        *this = s;
        return;
    }
    String keep(s);  // s may be this String; keep its bytes alive and stable
    append(keep.m_data, keep.m_length);
}

namespace {
// Multi-part appends: one reservation of the summed length, the parts copied
// in order. The parts are held as copies, since one may be the target itself.
void appendPieces(String& target, std::initializer_list<Piece> pieces) {
    String held[5];
    uint64_t total = 0;
    size_t n = 0;
    for (const Piece& piece : pieces) {
        held[n] = piece.s ? *piece.s : String::fromChar(piece.c);
        total += held[n++].length();
    }
    if (total > UINT32_MAX) gc::throwNullException();
    target.appendAll(held, static_cast<uint32_t>(total));
}
}  // namespace

void String::append(const String& a, const String& b) { appendPieces(*this, {{&a, 0}, {&b, 0}}); }
void String::append(const String& a, const String& b, const String& c) {
    appendPieces(*this, {{&a, 0}, {&b, 0}, {&c, 0}});
}
void String::append(const String& a, const String& b, const String& c, const String& d) {
    appendPieces(*this, {{&a, 0}, {&b, 0}, {&c, 0}, {&d, 0}});
}
void String::append(const String& a, const String& b, const String& c, const String& d, const String& e) {
    appendPieces(*this, {{&a, 0}, {&b, 0}, {&c, 0}, {&d, 0}, {&e, 0}});
}
void String::append(const String& a, char c) { appendPieces(*this, {{&a, 0}, {nullptr, c}}); }
void String::append(char c1, const String& a, char c2) { appendPieces(*this, {{nullptr, c1}, {&a, 0}, {nullptr, c2}}); }
void String::append(char c1, const String& a, char c2, const String& b) {
    appendPieces(*this, {{nullptr, c1}, {&a, 0}, {nullptr, c2}, {&b, 0}});
}
void String::append(const String& a, const String& b, char c) { appendPieces(*this, {{&a, 0}, {&b, 0}, {nullptr, c}}); }
void String::append(const String& a, const String& b, const String& c, const String& d, char e) {
    appendPieces(*this, {{&a, 0}, {&b, 0}, {&c, 0}, {&d, 0}, {nullptr, e}});
}
void String::append(char c, const String& a, const String& b) { appendPieces(*this, {{nullptr, c}, {&a, 0}, {&b, 0}}); }
void String::append(const String& a, char c, const String& b) { appendPieces(*this, {{&a, 0}, {nullptr, c}, {&b, 0}}); }

void String::appendAll(const String* parts, uint32_t total) {
    if (total == 0) return;
    char* dst = reserveAppend(total);
    uint32_t copied = 0;
    for (const String* part = parts; copied < total; ++part) {
        uint32_t n = part->m_length;
        if (n > total - copied) n = total - copied;
        if (n) std::memcpy(dst + copied, part->m_data, n);
        copied += n;
    }
    m_length += total;
}

const char* String::c_str() const {
    if (m_length == 0) return g_emptyText;
    if (m_block) {
        const char* end = m_block->buffer() + m_block->capacity();
        if (m_data + m_length < end && m_data[m_length] == 0) return m_data;
    } else if (m_terminated) {
        return m_data;
    }
    gc::Ptr<MemoryBlock> fresh(MemoryBlock::allocateOrThrow(m_length + 1));
    std::memcpy(fresh->buffer(), m_data, m_length);
    fresh->buffer()[m_length] = 0;
    m_data = fresh->buffer();
    m_block = std::move(fresh);
    m_terminated = false;
    return m_data;
}

char16_t* String::toWide() const { return toWide(m_data, m_length); }

char16_t* String::toWide(const char* p, uint32_t n) {
    // UTF-8 to UTF-16; a byte that does not start a valid sequence becomes U+FFFD.
    std::u16string out;
    out.reserve(n);
    uint32_t i = 0;
    while (i < n) {
        char32_t cp;
        const size_t len = readUtf8(p + i, n - i, cp);
        if (len == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<uint32_t>(len);
    }
    auto* w = new char16_t[out.size() + 1]();
    std::memcpy(w, out.data(), out.size() * sizeof(char16_t));
    return w;
}

String String::slice(uint32_t pos, uint32_t n) const noexcept {
    if (n == 0) return String();
    String s(m_data + pos, n, m_block);
    // Wrapped text: only the whole tail of a terminated text stays terminated.
    if (!m_block) s.m_terminated = m_terminated && pos + n == m_length;
    return s;
}

String String::slice(uint32_t pos) const noexcept { return slice(pos, m_length - pos); }

String String::mid(uint32_t pos, uint32_t n) const noexcept {
    if (pos >= m_length || n == 0) return String();
    if (n != npos && n < m_length - pos) return slice(pos, n);
    return slice(pos);
}

String String::mid(uint32_t pos) const noexcept {
    if (pos >= m_length) return String();
    return slice(pos);
}

String String::afterLast(char c) const noexcept {
    uint32_t p = rfind(c);
    if (p == npos) return String();
    return mid(p + 1);
}

String String::trim() const noexcept {
    uint32_t b = 0;
    uint32_t e = m_length;
    while (b < e && isTrimmed(m_data[b])) ++b;
    while (e > b && isTrimmed(m_data[e - 1])) --e;
    if (b == 0 && e == m_length) return *this;
    return slice(b, e - b);
}

uint32_t String::find(char c, uint32_t from) const noexcept {
    if (from == npos || from >= m_length) return npos;
    const void* hit = std::memchr(m_data + from, c, m_length - from);
    return hit ? static_cast<uint32_t>(static_cast<const char*>(hit) - m_data) : npos;
}

uint32_t String::rfind(char c) const noexcept {
    for (uint32_t i = m_length; i > 0; --i)
        if (m_data[i - 1] == c) return i - 1;
    return npos;
}

uint32_t String::find(const char* p, uint32_t n, uint32_t from, uint32_t to) const noexcept {
    if (from == npos) return npos;
    if (to > m_length) to = m_length;
    if (from > to || n > to - from) return npos;
    if (n == 0) return from;
    for (uint32_t q = from; q + n <= to; ++q) {
        const void* hit = std::memchr(m_data + q, p[0], to - n + 1 - q);
        if (!hit) return npos;
        q = static_cast<uint32_t>(static_cast<const char*>(hit) - m_data);
        if (std::memcmp(m_data + q, p, n) == 0) return q;
    }
    return npos;
}

uint32_t String::findIgnoreCase(const char* p, uint32_t n, uint32_t from, uint32_t to) const noexcept {
    if (from == npos) return npos;
    if (to > m_length) to = m_length;
    if (from > to || n > to - from) return npos;
    for (uint32_t q = from; q + n <= to; ++q) {
        uint32_t k = 0;
        while (k < n && lowerAscii(m_data[q + k]) == p[k]) ++k;
        if (k == n) return q;
    }
    return npos;
}

uint32_t String::findFirstOf(const char* set, uint32_t from) const noexcept {
    return findFirstOf(set, static_cast<uint32_t>(std::strlen(set)), from);
}

uint32_t String::findFirstOf(const char* set, uint32_t setLen, uint32_t from) const noexcept {
    if (from == npos) return npos;
    for (uint32_t i = from; i < m_length; ++i)
        if (std::memchr(set, m_data[i], setLen)) return i;
    return npos;
}

uint32_t String::skipBlanks(uint32_t from, uint32_t to) const noexcept {
    if (from == npos) return npos;
    if (to == npos || to > m_length) to = m_length;
    for (uint32_t i = from; i < to; ++i)
        if (!isBlank(m_data[i])) return i;
    return npos;
}

bool String::operator==(const String& other) const noexcept {
    if (this == &other) return true;
    if (m_length != other.m_length) return false;
    return m_data == other.m_data || std::memcmp(m_data, other.m_data, m_length) == 0;
}

bool String::operator==(const char* p) const noexcept {
    if (!p) return m_length == 0;
    size_t n = std::strlen(p);
    return n == m_length && std::memcmp(m_data, p, n) == 0;
}

bool String::equalsIgnoreCase(const char* p, uint32_t n) const noexcept {
    if (n != m_length) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (lowerAscii(m_data[i]) != p[i]) return false;
    return true;
}

int String::compareItems(const String& a, const String& b) noexcept {
    if (a.m_length != b.m_length) return a.m_length < b.m_length ? -1 : 1;
    int c = a.m_length ? std::memcmp(a.m_data, b.m_data, a.m_length) : 0;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

String String::toLower() const {
    if (m_length == 0) return String();
    uint32_t i = 0;
    while (i < m_length && !(m_data[i] >= 'A' && m_data[i] <= 'Z')) ++i;
    if (i == m_length) return *this;
    String out;
    char* dst = out.reserveAppend(m_length);
    for (uint32_t k = 0; k < m_length; ++k) dst[k] = lowerAscii(m_data[k]);
    out.m_length = m_length;
    return out;
}

String String::replace(char from, char to) const {
    if (m_length == 0 || find(from) == npos) return *this;
    String out = detach();
    for (uint32_t k = 0; k < out.m_length; ++k)
        if (out.m_data[k] == from) out.m_data[k] = to;
    return out;
}

String String::replace(const String& pattern, const String& by) const {
    if (pattern.isEmpty()) return *this;
    uint32_t hit = find(pattern.data(), pattern.length(), 0, m_length);
    if (hit == npos) return *this;
    String out;
    uint32_t start = 0;
    while (hit != npos) {
        out.append(m_data + start, hit - start);
        out.append(by.data(), by.length());
        start = hit + pattern.length();
        hit = find(pattern.data(), pattern.length(), start, m_length);
    }
    out.append(m_data + start, m_length - start);
    return out;
}

String String::fromNumberText(const char* text, uint32_t n) {
    gc::Ptr<MemoryBlock> b(MemoryBlock::allocateOrThrow(64));
    std::memcpy(b->buffer(), text, n);
    b->buffer()[n] = 0;
    String s(b->buffer(), n, b);
    return s;
}

namespace {
template <class T>
String formatNumber(T v, String (*make)(const char*, uint32_t)) {
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, v);
    return make(text, static_cast<uint32_t>(r.ptr - text));
}
}  // namespace

String String::fromUInt(uint32_t v) { return formatNumber(v, &String::fromNumberText); }
String String::fromUInt64(uint64_t v) { return formatNumber(v, &String::fromNumberText); }
String String::fromUShort(uint16_t v) { return formatNumber(v, &String::fromNumberText); }
String String::fromByte(uint8_t v) { return formatNumber(static_cast<unsigned>(v), &String::fromNumberText); }
String String::fromInt(int32_t v) { return formatNumber(v, &String::fromNumberText); }
String String::fromShort(int16_t v) { return formatNumber(static_cast<int>(v), &String::fromNumberText); }

uint32_t String::parseDecimal(const char* p, uint32_t n, uint32_t* used) noexcept {
    uint32_t v = 0;
    uint32_t i = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(p[i] - '0');
    if (used) *used = i;
    return v;
}

uint64_t String::parseDecimal64(const char* p, uint32_t n) noexcept {
    uint64_t v = 0;
    for (uint32_t i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10u + static_cast<uint64_t>(p[i] - '0');
    return v;
}

uint16_t String::parseDecimal16(const char* p, uint32_t n) noexcept {
    uint16_t v = 0;
    for (uint32_t i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(p[i] - '0'));
    return v;
}

namespace {
// One leading '+' is skipped, one leading '-' negates (two's complement).
template <class U, U (*parse)(const char*, uint32_t)>
U parseSigned(const char* p, uint32_t n) {
    if (n == 0) return 0;
    if (p[0] == '+') return parse(p + 1, n - 1);
    if (p[0] == '-') return static_cast<U>(U(0) - parse(p + 1, n - 1));
    return parse(p, n);
}
uint32_t parse32(const char* p, uint32_t n) { return String::parseDecimal(p, n); }
}  // namespace

int32_t String::toInt() const noexcept {
    return static_cast<int32_t>(parseSigned<uint32_t, parse32>(m_data, m_length));
}
int64_t String::toInt64() const noexcept {
    return static_cast<int64_t>(parseSigned<uint64_t, &String::parseDecimal64>(m_data, m_length));
}
uint16_t String::toUShort() const noexcept { return parseSigned<uint16_t, &String::parseDecimal16>(m_data, m_length); }
int32_t String::toInt(const char* p) noexcept {
    if (!p) return 0;
    return static_cast<int32_t>(parseSigned<uint32_t, parse32>(p, static_cast<uint32_t>(std::strlen(p))));
}

int32_t String::toLong() const noexcept { return atoiClamped(view()); }

String StringTokenizer::nextToken() noexcept {
    if (m_position != String::npos && m_position >= m_text.length()) return String();
    uint32_t start = m_position == String::npos ? 0 : m_position + 1;
    uint32_t sep = start < m_text.length() ? m_text.find(m_separator, start) : String::npos;
    if (sep != String::npos) {
        m_position = sep;
        return m_text.slice(start, sep - start);
    }
    m_position = m_text.length();
    return m_text.mid(start);
}

}  // namespace p2ptoolkit
