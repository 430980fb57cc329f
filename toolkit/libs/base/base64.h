// Base64 with the standard alphabet and '=' padding, no line breaks.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

String base64Encode(const void* p, uint32_t n);
String base64Encode(const String& s);
String base64Encode(const Memory& m);

// Blanks (space, tab, CR, LF) between characters are skipped; decoding stops
// at the first '=' and at the end of the text, even in the middle of a group
// (a lone last character gives nothing). Bytes outside the alphabet are not
// rejected: they count as 0xFF.
Memory base64Decode(const String& s);
Memory base64Decode(const char* text);

// Writes the (n - 1) / 3 * 4 + 4 characters of n >= 1 bytes; returns that length.
uint32_t base64EncodeBlock(const void* source, char* output, uint32_t n) noexcept;
// Appends the bytes that `n` characters of `text` decode to.
void base64DecodeBlock(Memory& output, const char* text, uint32_t n);

}  // namespace p2ptoolkit
