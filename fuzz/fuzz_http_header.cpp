// Header framing under random segmentation: bytes arriving in chunks, with
// extract called after each and searching only the new bytes (and the three
// before them), find the same header as one extract over all the bytes. On
// the header found: attribute lookup, parseContentLength, and the write-back,
// which refuses exactly the texts holding CR or LF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/libs/http/header.h"

using namespace p2ptoolkit;
using namespace p2ptoolkit::http;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_http_header: %s\n", what);
    std::abort();
}

bool hasLineBreak(const String& s) { return s.find('\r') != String::npos || s.find('\n') != String::npos; }

void checkLookups(Header& h) {
    // Every table name, each line found once, ending inside the raw text.
    const HeaderNames& names = HeaderNames::instance();
    for (int k = 0; k < HeaderNames::kCount; ++k) {
        uint32_t position = 0;
        String v;
        uint32_t found = 0;
        for (;;) {
            uint32_t before = position;
            h.getAttribute(v, names[k].lower, position);
            if (position == Header::npos) break;
            if (position <= before || position > h.raw().length()) fail("lookup position out of order");
            // A value ends at its line's "\n" (a lone CR inside it stays).
            if (v.find('\n') != String::npos) fail("a value runs over its line");
            if (++found > h.raw().length()) fail("lookup does not end");
        }
        if (!v.isEmpty()) fail("a missing line gives a value");
    }
    h.parseContentLength();
    switch (h.contentLengthState()) {
        case Header::kAbsent:
        case Header::kRemove:
            if (h.contentLength() != 0) fail("an absent or invalid length is not 0");
            break;
        case Header::kPresent:
            if (h.contentLength() < 0) fail("a negative length");
            break;
        default:
            fail("parseContentLength left no state");
    }
}

void checkWrite(Header h, const String& name, const String& value) {
    const String before = h.raw();
    const bool refuse = hasLineBreak(name) || hasLineBreak(value);
    try {
        h.setAttribute(name, value);
        if (refuse) fail("a line break was written");
    } catch (const EBadHeader&) {
        if (!refuse) fail("a text without line breaks was refused");
        if (h.raw() != before) fail("a refused write changed the header");
        return;
    }
    // The new line is found again, as the last of its name. A name that
    // holds ':' or starts with a blank cannot come back: a line that starts
    // with a blank continues the line before it.
    if (name.isEmpty() || name.find(':') != String::npos || name[0] == ' ' || name[0] == '\t') return;
    const String lower = name.toLower();
    uint32_t position = 0;
    String v, last;
    for (;;) {
        h.getAttribute(v, lower, position);
        if (position == Header::npos) break;
        last = v;
    }
    if (last != value.trim()) fail("a written attribute is not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 16384) return 0;
    // The first byte seeds the chunk sizes.
    uint32_t seed = data[0] | 1u;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

    Header whole;
    String all = String::copy(stream);
    const bool found = whole.extract(all);

    Header pieces;
    String buffer;
    uint32_t checked = 0;
    size_t fed = 0;
    bool piecesFound = false;
    while (fed < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        size_t chunk = 1 + (seed >> 16) % 64;
        if (chunk > stream.size() - fed) chunk = stream.size() - fed;
        buffer.append(stream.data() + fed, static_cast<uint32_t>(chunk));
        fed += chunk;
        if (pieces.extract(buffer, checked)) {
            piecesFound = true;
            break;
        }
        checked = buffer.length() >= 3 ? buffer.length() - 3 : 0;
    }
    if (piecesFound != found) fail("segmentation changes whether a header is found");
    if (!found) {
        if (all.toStdString() != stream) fail("a failed extract changed the buffer");
        return 0;
    }
    if (pieces.raw() != whole.raw() || pieces.crlf() != whole.crlf()) fail("segmentation changes the header");
    if (whole.raw().toStdString() + all.toStdString() != stream) fail("header and rest are not the stream");
    if (buffer.toStdString() != stream.substr(whole.raw().length(), fed - whole.raw().length()))
        fail("the rest after a segmented extract is wrong");

    checkLookups(whole);
    // A name and value from the first line of the rest.
    const std::string rest = all.toStdString();
    const size_t split = rest.size() / 2;
    checkWrite(whole, String::copy(rest.substr(0, split)), String::copy(rest.substr(split)));
    return 0;
}
