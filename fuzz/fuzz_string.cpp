// String operations driven by the input, each checked against a std::string
// model. Four Strings are worked on side by side; copies share blocks, so a
// write that leaks into a sharing String shows as a difference in another
// slot. Foreign buffers are wrapped in heap copies of exactly their size, so
// a look past their end is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/stringaddition.h"

using p2ptoolkit::String;

namespace {

constexpr uint32_t npos = String::npos;
constexpr size_t kSlots = 4;
constexpr size_t kMaxLength = 1 << 16;

[[noreturn]] void fail(const char* what, int op) {
    std::fprintf(stderr, "fuzz_string: %s (operation %d)\n", what, op);
    std::abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    // A position or count: small, relative to a length, npos, near npos or any.
    uint32_t position(size_t length) {
        switch (byte() % 6) {
            case 0:
            case 1:
                return byte();
            case 2:
                return static_cast<uint32_t>(length) - (byte() % 4);
            case 3:
                return npos;
            case 4:
                return npos - byte();
            default:
                return u32();
        }
    }
    // Up to 255 bytes taken from the input.
    std::string bytes() {
        size_t n = byte();
        n = std::min(n, m_size - m_pos);
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// --- The model -----------------------------------------------------------------

bool isTrimmed(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == 0; }
bool isBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string modelMid(const std::string& s, uint32_t pos, uint32_t n) {
    if (pos >= s.size() || n == 0) return {};
    if (n != npos && uint64_t(pos) + n < s.size()) return s.substr(pos, n);
    return s.substr(pos);
}

uint32_t modelFind(const std::string& s, const std::string& p, uint32_t from, uint32_t to, bool ignoreCase) {
    if (from == npos) return npos;
    uint64_t end = std::min<uint64_t>(to, s.size());
    for (uint64_t q = from; q + p.size() <= end; ++q) {
        size_t k = 0;
        while (k < p.size() && (ignoreCase ? lower(s[q + k]) : s[q + k]) == p[k]) ++k;
        if (k == p.size()) return static_cast<uint32_t>(q);
    }
    return npos;
}

std::string modelTrim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isTrimmed(s[b])) ++b;
    while (e > b && isTrimmed(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string modelReplace(const std::string& s, const std::string& pattern, const std::string& by) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t hit = s.find(pattern, start);
        if (hit == std::string::npos) break;
        out += s.substr(start, hit - start) + by;
        start = hit + pattern.size();
    }
    return out + s.substr(start);
}

int32_t modelToLong(const std::string& s) {
    long long v = std::strtoll(s.c_str(), nullptr, 10);  // C locale: the fuzzer never sets one
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool equal(const String& s, const std::string& m) {
    return s.length() == m.size() && (m.empty() || std::memcmp(s.data(), m.data(), m.size()) == 0);
}

// --- The run -------------------------------------------------------------------

struct Run {
    String slot[kSlots];
    std::string model[kSlots];
    // Wrapped foreign buffers live until the end of the run.
    std::vector<std::unique_ptr<char[]>> buffers;
    int op = 0;

    void check(bool ok, const char* what) const {
        if (!ok) fail(what, op);
    }

    // A String wrapping an exact-size heap copy of `text`: no NUL behind it.
    String wrap(const std::string& text) {
        if (text.empty()) return String();
        buffers.emplace_back(new char[text.size()]);
        std::memcpy(buffers.back().get(), text.data(), text.size());
        return String(buffers.back().get(), static_cast<uint32_t>(text.size()));
    }

    void verifyAll() const {
        static const bool trace = std::getenv("FUZZ_STRING_TRACE") != nullptr;
        if (trace)
            for (size_t k = 0; k < kSlots; ++k)
                std::fprintf(stderr, "  slot %zu: %zu bytes, block %p, data %p\n", k, model[k].size(),
                             static_cast<void*>(slot[k].block().get()), static_cast<const void*>(slot[k].data()));
        for (size_t k = 0; k < kSlots; ++k) check(equal(slot[k], model[k]), "a String differs from its model");
    }
};

const char* const kLiterals[] = {"", "a", "Content-Length", "  padded text \r\n", "abcabcab", "x=1&y=2"};

void step(Run& r, Input& in) {
    uint8_t code = in.byte();
    size_t a = in.byte() % kSlots;
    size_t b = in.byte() % kSlots;
    String& s = r.slot[a];
    std::string& m = r.model[a];
    auto room = [&](size_t more) { return m.size() + more <= kMaxLength; };

    static const bool trace = std::getenv("FUZZ_STRING_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "operation %d: kind %d, slots %zu %zu\n", r.op, code % 24, a, b);

    switch (code % 24) {
        case 0: {  // append bytes
            std::string t = in.bytes();
            if (!room(t.size())) break;
            s.append(t.data(), static_cast<uint32_t>(t.size()));
            m += t;
            if (!t.empty()) r.check(s.data()[s.length()] == 0, "no NUL after appended bytes");
            break;
        }
        case 1:  // append a String, possibly itself
            if (!room(r.model[b].size())) break;
            s.append(r.slot[b]);
            m += r.model[b];
            break;
        case 2: {  // append a piece of its own bytes
            uint32_t pos = in.position(m.size());
            if (pos >= m.size() || !room(m.size())) break;
            uint32_t n = static_cast<uint32_t>(m.size() - pos);
            s.append(s.data() + pos, n);
            m += m.substr(pos, n);
            break;
        }
        case 3: {  // multi-part appends, with aliasing
            if (!room(r.model[b].size() * 2 + m.size() + 2)) break;
            std::string mb = r.model[b], ma = m;
            char c = static_cast<char>(in.byte());
            switch (in.byte() % 4) {
                case 0:
                    s.append(r.slot[b], s);
                    m += mb + ma;
                    break;
                case 1:
                    s.append(c, r.slot[b], c);
                    m += c + mb + c;
                    break;
                case 2:
                    s.append(s, r.slot[b], s, r.slot[b], c);
                    m += ma + mb + ma + mb + c;
                    break;
                default:
                    s.append(r.slot[b], c, s);
                    m += mb + c + ma;
                    break;
            }
            break;
        }
        case 4:  // share
            s = r.slot[b];
            m = r.model[b];
            break;
        case 5:  // wrap a foreign buffer
            s = r.wrap(in.bytes());
            m = std::string(s.data(), s.length());
            break;
        case 6: {  // wrap a literal
            const char* lit = kLiterals[in.byte() % (sizeof kLiterals / sizeof *kLiterals)];
            s = String(lit);
            m = lit;
            break;
        }
        case 7: {  // mid with any position and count
            uint32_t pos = in.position(m.size());
            uint32_t n = in.position(m.size());
            String t = r.slot[b].mid(pos, n);
            r.check(equal(t, modelMid(r.model[b], pos, n)), "mid(pos, n)");
            s = t;
            m = modelMid(r.model[b], pos, n);
            break;
        }
        case 8: {  // mid to the end, slice within range
            uint32_t pos = in.position(m.size());
            r.check(equal(s.mid(pos), pos >= m.size() ? std::string() : m.substr(pos)), "mid(pos)");
            if (m.empty()) break;
            uint32_t start = in.u32() % m.size();
            uint32_t n = in.u32() % (m.size() - start + 1);
            String t = s.slice(start, n);
            r.check(equal(t, m.substr(start, n)), "slice");
            r.slot[b] = t;
            r.model[b] = m.substr(start, n);
            break;
        }
        case 9: {  // find a pattern from the input or from the text
            std::string p;
            if (in.byte() & 1) {
                p = in.bytes();
            } else if (!m.empty()) {
                uint32_t start = in.u32() % m.size();
                p = m.substr(start, in.byte() % 16);
            }
            uint32_t from = in.position(m.size());
            uint32_t to = in.position(m.size());
            r.check(s.find(p.data(), static_cast<uint32_t>(p.size()), from, to) == modelFind(m, p, from, to, false),
                    "find(p, n, from, to)");
            String ps = String::copy(p);
            r.check(s.find(ps, from) == modelFind(m, p, from, npos, false), "find(String, from)");
            break;
        }
        case 10: {  // findIgnoreCase with a lower-case pattern, mostly from the text
            std::string p;
            if (in.byte() & 1) {
                p = in.bytes();
            } else if (!m.empty()) {
                uint32_t start = in.u32() % m.size();
                p = m.substr(start, in.byte() % 16);
            }
            for (char& c : p) c = lower(c);
            uint32_t from = in.position(m.size());
            uint32_t to = in.position(m.size());
            r.check(s.findIgnoreCase(p.data(), static_cast<uint32_t>(p.size()), from, to) ==
                        modelFind(m, p, from, to, true),
                    "findIgnoreCase");
            r.check(s.equalsIgnoreCase(p.data(), static_cast<uint32_t>(p.size())) ==
                        (p.size() == m.size() && modelFind(m, p, 0, npos, true) == 0),
                    "equalsIgnoreCase");
            break;
        }
        case 11: {  // character searches
            char c = static_cast<char>(in.byte());
            uint32_t from = in.position(m.size());
            size_t hit = from == npos ? std::string::npos : m.find(c, from);
            r.check(s.find(c, from) == (hit == std::string::npos ? npos : hit), "find(char, from)");
            size_t last = m.rfind(c);
            r.check(s.rfind(c) == (last == std::string::npos ? npos : last), "rfind");
            r.check(equal(s.afterLast(c), last == std::string::npos ? std::string() : m.substr(last + 1)), "afterLast");
            std::string set = in.bytes();
            size_t first = from == npos ? std::string::npos : m.find_first_of(set, from);
            r.check(s.findFirstOf(set.data(), static_cast<uint32_t>(set.size()), from) ==
                        (first == std::string::npos ? npos : first),
                    "findFirstOf");
            uint32_t to = in.position(m.size());
            uint32_t expected = npos;
            if (from != npos) {
                uint64_t end = (to == npos || to > m.size()) ? m.size() : to;
                for (uint64_t i = from; i < end; ++i)
                    if (!isBlank(m[i])) {
                        expected = static_cast<uint32_t>(i);
                        break;
                    }
            }
            r.check(s.skipBlanks(from, to) == expected, "skipBlanks");
            break;
        }
        case 12:  // trim
            s = r.slot[b].trim();
            m = modelTrim(r.model[b]);
            break;
        case 13:  // toLower
            s = r.slot[b].toLower();
            m = r.model[b];
            for (char& c : m) c = lower(c);
            break;
        case 14: {  // replace one character by another
            char from = static_cast<char>(in.byte());
            char to = static_cast<char>(in.byte());
            s = r.slot[b].replace(from, to);
            m = r.model[b];
            for (char& c : m)
                if (c == from) c = to;
            break;
        }
        case 15: {  // replace a pattern
            std::string p = in.bytes();
            if (p.empty() && !m.empty()) p = m.substr(in.u32() % m.size(), 1 + in.byte() % 4);
            if (p.empty()) break;
            std::string by = in.bytes();
            std::string expected = modelReplace(r.model[b], p, by);
            if (expected.size() > kMaxLength) break;
            s = r.slot[b].replace(String::copy(p), r.wrap(by));
            m = expected;
            break;
        }
        case 16: {  // c_str on any String, wrapped buffers and substrings included
            const char* p = s.c_str();
            r.check(p[m.size()] == 0 && (m.empty() || std::memcmp(p, m.data(), m.size()) == 0), "c_str");
            r.check(s.data() == p || m.empty(), "c_str does not leave the String on its result");
            break;
        }
        case 17: {  // lazy concatenation of up to 24 parts: Strings, C texts, characters
            size_t parts = 2 + in.byte() % 23;
            std::string expected;
            auto part = [&](std::string& text) -> String {
                switch (in.byte() % 3) {
                    case 0: {
                        size_t k = in.byte() % kSlots;
                        text = r.model[k];
                        return r.slot[k];
                    }
                    case 1: {
                        const char* lit = kLiterals[in.byte() % (sizeof kLiterals / sizeof *kLiterals)];
                        text = lit;
                        return String(lit);
                    }
                    default: {
                        char c = static_cast<char>(in.byte());
                        text = std::string(1, c);
                        return String::fromChar(c);
                    }
                }
            };
            std::string t0, t1;
            String p0 = part(t0), p1 = part(t1);
            p2ptoolkit::StringAddition chain = p0 + p1;
            expected = t0 + t1;
            for (size_t i = 2; i < parts && expected.size() <= kMaxLength; ++i) {
                std::string ti;
                uint8_t kind = in.byte() % 3;
                if (kind == 0) {
                    String pi = part(ti);
                    chain = chain + pi;
                } else if (kind == 1) {
                    const char* lit = kLiterals[in.byte() % (sizeof kLiterals / sizeof *kLiterals)];
                    chain = chain + lit;
                    ti = lit;
                } else {
                    char c = static_cast<char>(in.byte());
                    chain = chain + c;
                    ti = std::string(1, c);
                }
                expected += ti;
            }
            if (expected.size() + m.size() > kMaxLength) break;
            if (in.byte() & 1) {
                s += chain;  // the String itself may be one of the parts
                m += expected;
            } else {
                s = chain;
                m = expected;
            }
            break;
        }
        case 18: {  // `+` with a C text on the left and a character on either side
            std::string t = in.bytes();
            char c = static_cast<char>(in.byte());
            if (!room(t.size() + r.model[b].size() + 2)) break;
            String out = t.c_str() + r.slot[b] + c;
            std::string expected = std::string(t.c_str()) + r.model[b] + c;
            r.check(equal(out, expected), "C text + String + char");
            String out2 = c + r.slot[b];
            r.check(equal(out2, c + r.model[b]), "char + String");
            s = out;
            m = expected;
            break;
        }
        case 19:  // copies and detaching
            if (in.byte() & 1) {
                String source = r.slot[b];
                s = source.detach();
                r.check(source.isEmpty() || s.data() != source.data(), "detach shares the bytes");
            } else {
                s = String::copy(r.slot[b].data(), r.slot[b].length());
            }
            m = r.model[b];
            break;
        case 20:  // clear, shorten, lengthen and fill
            if (in.byte() & 1) {
                s.clear();
                m.clear();
            } else {
                uint32_t n = in.byte();
                if (n <= m.size()) {
                    s.setLength(n);
                    m.resize(n);
                } else {
                    s.setLength(n);  // new bytes are unspecified: write them
                    char* p = const_cast<char*>(s.data());
                    for (uint32_t i = static_cast<uint32_t>(m.size()); i < n; ++i) p[i] = 'z';
                    m.resize(n, 'z');
                }
            }
            break;
        case 21: {  // comparisons
            const std::string& o = r.model[b];
            r.check((s == r.slot[b]) == (m == o), "operator==");
            int expected = m.size() != o.size() ? (m.size() < o.size() ? -1 : 1)
                                                : (m.empty() ? 0 : std::memcmp(m.data(), o.data(), m.size()));
            expected = expected < 0 ? -1 : (expected > 0 ? 1 : 0);
            r.check(String::compareItems(s, r.slot[b]) == expected, "compareItems");
            r.check(s.toLong() == modelToLong(m), "toLong");
            break;
        }
        case 22: {  // the tokenizer
            char sep = static_cast<char>(in.byte());
            p2ptoolkit::StringTokenizer tok(s, sep);
            size_t start = 0;
            for (;;) {
                r.check(tok.hasMoreTokens(), "tokenizer ends early");
                String token = tok.nextToken();
                size_t hit = m.find(sep, start);
                if (hit == std::string::npos) {
                    r.check(equal(token, m.substr(start)), "last token");
                    break;
                }
                r.check(equal(token, m.substr(start, hit - start)), "token");
                start = hit + 1;
            }
            r.check(!tok.hasMoreTokens(), "tokenizer does not end");
            break;
        }
        default: {  // a String from a Memory, and one from a single character
            if (in.byte() & 1) {
                p2ptoolkit::Memory mem(r.slot[b]);
                s = String(mem);
                m = r.model[b];
                r.check(s.data()[s.length()] == 0, "a String from a Memory is not terminated");
            } else {
                char c = static_cast<char>(in.byte());
                s = String::fromChar(c);
                m = std::string(1, c);
            }
            break;
        }
    }
    r.verifyAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Run r;
    while (!in.done() && r.op < 4096) {
        step(r, in);
        ++r.op;
    }
    return 0;
}
