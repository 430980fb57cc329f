// http::Header: the header block of one HTTP message kept as its raw text.
// It finds where a header ends in a stream of received bytes (extract), looks
// attribute values up by name without regard to case, and writes changed,
// added or removed attributes back into the raw text (toString).
//
// HeaderNames is the process-wide table of the known attribute names, in
// canonical and lower-case form.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/strings.h"

namespace p2ptoolkit::http {

P2P_DECLARE_EXCEPTION(HttpException, Exception);
P2P_DECLARE_EXCEPTION(HeaderException, HttpException);
P2P_DECLARE_EXCEPTION(EBadHeader, HeaderException);

class HeaderNames {
public:
    static constexpr int kCount = 63;
    // 0 to 55 general attributes, 56 and 57 multi-value, 58 to 62 special.
    static constexpr int kGeneralCount = 56;
    static constexpr int kProxyAuthenticate = 56;
    static constexpr int kWwwAuthenticate = 57;
    static constexpr int kContentLength = 58;
    static constexpr int kCookie = 59;
    static constexpr int kETag = 60;
    static constexpr int kSetCookie = 61;
    static constexpr int kSetCookie2 = 62;
    // A few general ones by name.
    static constexpr int kConnection = 8;
    static constexpr int kContentType = 12;
    static constexpr int kHost = 16;
    static constexpr int kLocation = 20;
    static constexpr int kTransferEncoding = 30;
    static constexpr int kUserAgent = 32;

    struct Entry {
        String name;   // canonical: "Content-Length"
        String lower;  // "content-length"
    };

    // The one table. Entry 5 is empty and matches nothing.
    static const HeaderNames& instance();

    const Entry& operator[](int index) const { return m_entries[index]; }
    // The index of a name in any case, or -1.
    int indexOf(const String& name) const;

private:
    HeaderNames();
    Entry m_entries[kCount];
};

class Header {
public:
    // Attribute states.
    static constexpr int kNotLooked = 0;  // not looked up yet
    static constexpr int kPresent = 1;    // the stored value matches the raw text
    static constexpr int kAbsent = 2;     // not in the raw text
    static constexpr int kChanged = 3;    // to be written into the raw text
    static constexpr int kRemove = 4;     // to be removed (for Content-Length also: present but invalid)
    // The no-position mark of getAttribute.
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    Header();
    virtual ~Header();
    Header(const Header&) = default;
    Header& operator=(const Header&) = default;

    // Writes the pending changes into the raw text and returns it.
    virtual String toString();
    // Empties the raw text and forgets every state (the line-end style stays).
    virtual void reset();

    // Finds the end of a header ("\r\n\r\n", or "\n\n" for LF style) in the
    // buffer from `start` on. Found: the header is reset, takes the bytes up
    // to and including that end, and they leave the front of the buffer (the
    // rest, the start of the body, stays). Not found: false, nothing changed.
    // A caller that receives more bytes may pass as start the old length
    // minus 3, since an end seen in part is found again from there.
    bool extract(String& buffer, uint32_t start = 0);

    // The value of the next line at or after `position` whose name, in any
    // case, is `lowerName`, blanks trimmed; `position` moves past that line,
    // so repeated calls give the values of repeated lines. None: the empty
    // value and `position` becomes npos. A matching line without an end
    // raises EBadHeader.
    void getAttribute(String& value, const String& lowerName, uint32_t& position) const;
    // Content-Length: 2 and 0 when it is missing or empty, 1 and the number
    // when the value starts with a digit, else 4 and 0 (also when the number
    // does not fit 63 bits).
    void parseContentLength();

    // Edits of the raw text. Names and values holding CR or LF are refused
    // with EBadHeader before anything changes.
    // Adds "name: value" as the last line.
    void setAttribute(const String& name, const String& value);
    // Removes every line of that name.
    void removeAttribute(const String& lowerName);
    void replaceAttribute(const String& lowerName, const String& name, const String& value);
    // Replaces the lines of that name by one line per value.
    void setAttributeValues(const String& lowerName, const String& name, const Strings& values);

    const String& raw() const noexcept { return m_raw; }
    // True for CR LF line ends, false for LF alone.
    bool crlf() const noexcept { return m_crlf; }
    void setCrlf(bool crlf) noexcept { m_crlf = crlf; }

    // General attributes by table index (0 to 55), looked up on first use.
    const String& value(int index);
    int state(int index) const { return m_general[index].state; }
    // To be written by toString (state 3), or removed (state 4).
    void setValue(int index, const String& value);
    void removeValue(int index);

    // The multi-value attributes (HeaderNames::kProxyAuthenticate,
    // kWwwAuthenticate), every line's value in order.
    const Strings& values(int index);
    int valuesState(int index) const { return m_multi[index - HeaderNames::kGeneralCount].state; }
    void setValues(int index, const Strings& values);
    void removeValues(int index);

    // Content-Length as parseContentLength left it, or as set.
    int contentLengthState() const noexcept { return m_contentLengthState; }
    int64_t contentLength() const noexcept { return m_contentLength; }
    void setContentLength(int64_t length) noexcept;
    void removeContentLength() noexcept;

protected:
    // Raises EBadHeader when the text holds CR or LF.
    static void checkText(const String& text);
    // The line end of the header's style, and the end of the header.
    const char* lineEnd() const noexcept { return m_crlf ? "\r\n" : "\n"; }
    uint32_t lineEndLength() const noexcept { return m_crlf ? 2 : 1; }
    void dropLastLineEnd();
    // Logs "bad header: " and the raw text (TRACE), before an EBadHeader.
    void logBadHeader(const char* category, const char* method) const noexcept;

    String m_raw;

private:
    struct Entry {
        int state = kNotLooked;
        String value;
    };
    struct MultiEntry {
        int state = kNotLooked;
        Strings values;
    };

    // The line of that name at or after `from`: where it starts, where its
    // value starts (after the ":") and where its "\n" is. False when there
    // is none; a line without "\n" logs for `method` and raises.
    bool findLine(const String& lowerName, uint32_t from, uint32_t& lineStart, uint32_t& valueStart,
                  uint32_t& lineEndAt, const char* method) const;

    Entry m_general[HeaderNames::kGeneralCount];
    MultiEntry m_multi[2];
    int m_contentLengthState;
    int64_t m_contentLength;
    bool m_crlf;
};

}  // namespace p2ptoolkit::http
