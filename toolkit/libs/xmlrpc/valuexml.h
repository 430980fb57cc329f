// The XML-RPC text helpers: the tag constants, entity escaping, and the
// position-based scanners that read values and the request and response
// envelopes around them. `pos` is an index into the text that each function
// advances; a function that fails leaves it unchanged. These are not a
// general XML parser: they look only for the tags they are asked for.
//
// Numbers are written and read in the C locale whatever the process locale,
// and nothing here reads past the end of a String.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

namespace tags {
extern const String value;        // "<value>"
extern const String valueEnd;     // "</value>"
extern const String i4;           // "<i4>"
extern const String i4End;        // "</i4>"
extern const String int_;         // "<int>" (read only)
extern const String boolean;      // "<boolean>"
extern const String booleanEnd;   // "</boolean>"
extern const String double_;      // "<double>"
extern const String doubleEnd;    // "</double>"
extern const String string;       // "<string>" (read only)
extern const String stringEnd;    // "</string>"
extern const String dateTime;     // "<dateTime.iso8601>"
extern const String dateTimeEnd;  // "</dateTime.iso8601>"
extern const String base64;       // "<base64>"
extern const String base64End;    // "</base64>"
extern const String array;        // "<array>"
extern const String data;         // "<data>"
extern const String dataEnd;      // "</data>"
extern const String arrayEnd;     // "</array>"
extern const String struct_;      // "<struct>"
extern const String member;       // "<member>"
extern const String name;         // "<name>"
extern const String nameEnd;      // "</name>"
extern const String memberEnd;    // "</member>"
extern const String structEnd;    // "</struct>"
extern const String faultCode;    // "faultCode"
extern const String faultString;  // "faultString"
extern const String methodName;   // "<methodName>"
extern const String params;       // "<params>"
extern const String paramsEnd;    // "</params>"
extern const String param;        // "<param>"
extern const String paramEnd;     // "</param>"
}  // namespace tags

inline void appendText(std::string& out, const String& s) { out.append(s.data(), s.length()); }

// Each of < > & ' " replaced by "&lt;", "&gt;", "&amp;", "&apos;", "&quot;".
String escapeXml(const String& text);
void appendEscapedXml(std::string& out, const char* p, uint32_t n);
// The five entities above and numeric references ("&#39;", "&#x27;", written
// out in UTF-8) replaced by their characters; any other "&" stays as it is.
String unescapeXml(const String& text);

// After optional white space at pos, `tag` byte for byte: pos moves past it.
bool expectTag(const String& tag, const String& xml, int& pos);
// After optional white space at pos, the text from "<" to the next ">"
// inclusive, pos past it; the empty text when there is none.
String nextTag(const String& xml, int& pos);
// The next `tag` at or after pos, anywhere: pos moves past it.
bool findTag(const String& tag, const String& xml, int& pos);
// The text between the next `tag` and its closing tag ("</" and the tag
// without its "<"), verbatim; pos past the closing tag. Empty, pos unchanged,
// when either is missing.
String readElementText(const String& tag, const String& xml, int& pos);

// Number and date texts in the C locale.
void appendInt(std::string& out, int32_t v);
// The shortest decimal that reads back as the same double, in plain notation
// (no exponent, which the double form has not), in the C locale.
void appendDouble(std::string& out, double v);
// "YYYYMMDDTHH:MM:SS", each number zero padded ("%04d%02d%02dT%02d:%02d:%02d").
void appendDateTime(std::string& out, const DateTime& t);
// The shortest text that reads back as the same double.
String doubleText(double v);

// The readers work on [begin, end) of a text and never look past end. Each
// returns where its number ended, or nullptr when there is none.
// As the C library's strtol in base 10 (white space, sign, digits), the
// result clamped to 32 bits.
const char* scanInt(const char* begin, const char* end, int32_t& v) noexcept;
// As strtod (white space, sign, decimal number, "inf", "nan"); a number
// beyond the range of a double is refused.
const char* scanDouble(const char* begin, const char* end, double& v) noexcept;
// As scanf's "%4d%2d%2dT%2d:%2d:%2d" into year, month, day, hour, minute
// and second; nullptr unless all six are converted.
const char* scanDateTime(const char* begin, const char* end, DateTime& t) noexcept;

// Whether only white space (space, TAB, LF, VT, FF, CR) stands in [p, end).
bool onlySpace(const char* p, const char* end) noexcept;
// Whether only white space stands between p and the next "<" (or end): a
// number or date must be all the content of its element.
bool onlySpaceToTag(const char* p, const char* end) noexcept;

}  // namespace p2ptoolkit::xmlrpc
