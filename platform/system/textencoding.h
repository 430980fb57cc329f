// Text in the client is UTF-8. Files carried over from a Windows installation
// (the settings file, the registry export) may hold Windows-1252 bytes instead,
// and registry exports of the newer format are UTF-16LE: these helpers turn
// such texts into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace p2ptoolkit::platform {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). Plain ASCII is.
bool isValidUtf8(std::string_view bytes) noexcept;

// Every byte read as a Windows-1252 character. The five bytes that code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control
// characters of the same number, as Windows converts them.
std::string windows1252ToUtf8(std::string_view bytes);

// The text as UTF-8: well-formed UTF-8 stays as it is, anything else is taken
// as Windows-1252.
std::string textToUtf8(std::string_view bytes);

// UTF-16 little-endian units (an odd last byte is ignored) as UTF-8; a lone
// surrogate becomes U+FFFD.
std::string utf16LeToUtf8(std::string_view bytes);

// The UTF-8 text with the capital letters of Windows-1252 turned into small
// ones, as the ANSI lower-casing of Windows does: A-Z, the Latin-1 capitals
// U+00C0 to U+00DE (but U+00D7) and Š, Œ, Ž, Ÿ. Every other character, and
// any byte that is not part of well-formed UTF-8, is left as it is.
std::string lowerCaseText(std::string_view text);

}  // namespace p2ptoolkit::platform
