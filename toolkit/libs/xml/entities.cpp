#include "toolkit/libs/xml/entities.h"

#include <cstring>
#include <string>

#include "toolkit/libs/base/charreference.h"
#include "toolkit/libs/base/utf8.h"

namespace p2ptoolkit::xml {

namespace detail {
const char* endReference(char c) noexcept {
    switch (c) {
        case ' ':
            return "&#32;";
        case '\t':
            return "&#9;";
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        case '\0':
            return "&#0;";
        default:
            return nullptr;
    }
}
}  // namespace detail

bool isPlainValue(const char* p, uint32_t n, bool attribute) noexcept {
    if (n == 0) return true;
    if (detail::endReference(p[0]) || detail::endReference(p[n - 1])) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (detail::innerEntity(p[i], attribute)) return false;
    return true;
}

String escapeValue(const String& value, bool attribute) {
    if (isPlainValue(value.data(), value.length(), attribute)) return value;
    String out;
    escapeValue(value.data(), value.length(), attribute, [&out](const char* p, uint32_t n) { out.append(p, n); });
    return out;
}

namespace {

// Whether the n bytes at p start with the literal.
template <uint32_t N>
bool startsWith(const char* p, uint32_t n, const char (&literal)[N]) {
    return n >= N - 1 && std::memcmp(p, literal, N - 1) == 0;
}

// The entity or character reference at p (an "&", n bytes available): writes
// what it stands for at out, sets `written` to its length and returns the
// bytes it takes, or 0 when there is none (out may then have been written).
uint32_t decodeOne(const char* p, uint32_t n, char* out, uint32_t& written) {
    written = 1;
    switch (n >= 2 ? p[1] : 0) {
        case '#': {
            char32_t cp = 0;
            const auto used = static_cast<uint32_t>(readCharacterReference(p, n, cp));
            if (used) written = static_cast<uint32_t>(putUtf8(out, cp));
            return used;
        }
        case 'a':
            if (startsWith(p, n, "&amp;")) {
                *out = '&';
                return 5;
            }
            *out = '\'';
            return startsWith(p, n, "&apos;") ? 6 : 0;
        case 'l':
            *out = '<';
            return startsWith(p, n, "&lt;") ? 4 : 0;
        case 'g':
            *out = '>';
            return startsWith(p, n, "&gt;") ? 4 : 0;
        case 'q':
            *out = '"';
            return startsWith(p, n, "&quot;") ? 6 : 0;
        default:
            return 0;
    }
}

}  // namespace

String decodeValue(const String& text) {
    const char* p = text.data();
    uint32_t n = text.length();
    const char* amp = n ? static_cast<const char*>(std::memchr(p, '&', n)) : nullptr;
    if (!amp) return text;
    // Nothing decodes to more bytes than it takes, so the text's length is
    // room enough. The runs between entities are copied whole.
    String out;
    char* const start = out.reserveAppend(n);
    char* dst = start;
    const char* const end = p + n;
    const char* run = p;
    while (amp) {
        uint32_t written = 0;
        uint32_t used = decodeOne(amp, static_cast<uint32_t>(end - amp), dst + (amp - run), written);
        if (used == 0) {  // not an entity: the "&" stays
            amp = static_cast<const char*>(std::memchr(amp + 1, '&', static_cast<size_t>(end - amp - 1)));
            continue;
        }
        std::memcpy(dst, run, static_cast<size_t>(amp - run));
        dst += (amp - run) + written;
        run = amp + used;
        amp = static_cast<const char*>(std::memchr(run, '&', static_cast<size_t>(end - run)));
    }
    std::memcpy(dst, run, static_cast<size_t>(end - run));
    dst += end - run;
    out.setLength(static_cast<uint32_t>(dst - start));
    return out;
}

}  // namespace p2ptoolkit::xml
