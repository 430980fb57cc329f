/*
 * Implements SocketAddress, which holds a host, a port and an optional trailing extra field parsed
 * from "host:port[:extra]" or "[v6]:port[:extra]" text. The host is classified as a loopback name,
 * a dotted IPv4 quad, a bracketed IPv6 literal or another host name. parseHost does the host split
 * for both constructors, and toString rebuilds the text. Equality compares IPv6 hosts by their
 * parsed bytes. The static helpers convert between numeric text and sockaddr structures with
 * inet_ntop and inet_pton; fromSockaddr builds an address from a system result.
 */
#include "toolkit/libs/net/socketaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "toolkit/libs/base/ascii.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit {

namespace {

// One decimal integer as the C library's "%d" conversion reads it: blanks
// skipped, an optional sign, at least one digit. Magnitudes beyond 255 are
// held at 256, which is out of range whatever follows.
bool scanDecimal(const char*& p, const char* end, int& value) {
    while (p < end && isCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || *p < '0' || *p > '9') return false;
    int magnitude = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Digits keep being consumed after saturation without growing the value, so no overflow.
        // Example: "0300" reaches 300 and becomes 256; a longer digit run also ends at 256.
        if (magnitude <= 255) magnitude = magnitude * 10 + (*p - '0');
        ++p;
    }
    if (magnitude > 255) magnitude = 256;
    // "-0" gives 0 and passes the range check; "-1" fails it.
    value = negative ? -magnitude : magnitude;
    return true;
}

// Four integers separated by '.', as "%d.%d.%d.%d" reads them (text after the
// fourth is ignored), each within 0..255.
bool isDottedQuad(const String& host) {
    const char* p = host.data();
    const char* end = p + host.length();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p >= end || *p != '.') return false;
            ++p;
        }
        int value = 0;
        if (!scanDecimal(p, end, value)) return false;
        if (value < 0 || value > 255) return false;
    }
    return true;
}

int classify(const String& host) {
    // Only exact spellings match, so "LOCALHOST" becomes a HostName.
    if (host == "localhost" || host == "localhost.localdomain" || host == "127.0.0.1") return SocketAddress::Loopback4;
    if (host == "ip6-localhost" || host == "ip6-loopback" || host == "::1") return SocketAddress::Loopback6;
    if (isDottedQuad(host)) return SocketAddress::IPv4;
    return SocketAddress::HostName;
}

uint32_t countColons(const String& s) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < s.length(); ++i)
        if (s[i] == ':') ++n;
    return n;
}

}  // namespace

SocketAddress::SocketAddress() noexcept : m_kind(Unset) {}

void SocketAddress::setInvalid() noexcept {
    m_kind = Invalid;
    m_host.clear();
    m_port.clear();
    m_extra.clear();
}

int SocketAddress::parseHost(const String& text, String& host, uint32_t& end) {
    end = String::npos;
    host.clear();
    const uint32_t length = text.length();
    if (length > 0 && text[0] == '[') {
        // Example: "[::1]:80" gives host "::1" and end 5, the index of ':'. Even a loopback
        // literal is classified IPv6 here. "[]" is invalid. Text after ']' is not checked here;
        // the constructor requires it to start with ':'.
        uint32_t close = text.find(']', 1);
        if (close == String::npos || close == 1) return Invalid;
        host = text.slice(1, close - 1);
        if (close + 1 < length) end = close + 1;
        return IPv6;
    }
    if (text.find('[') != String::npos) return Invalid;
    uint32_t colon = text.find(':');
    // Without brackets, the host ends at the first colon, so a bare IPv6 literal cannot be read as
    // a host.
    host = colon == String::npos ? text : text.slice(0, colon);
    end = colon;
    return classify(host);
}

SocketAddress::SocketAddress(const String& text) : m_kind(Invalid) {
    uint32_t end = String::npos;
    m_kind = parseHost(text, m_host, end);
    const uint32_t length = text.length();
    // A port of at least one character is required. "host:" and "host" become Invalid with every
    // field cleared.
    if (m_kind == Invalid || end == String::npos || end + 1 >= length || text[end] != ':') {
        setInvalid();
        return;
    }
    uint32_t second = text.find(':', end + 1);
    if (second == String::npos) {
        m_port = text.slice(end + 1);
        return;
    }
    // An empty port before the extra field, as in "host::x", is rejected. "host:80:" is accepted
    // with an empty extra.
    if (second == end + 1) {
        setInvalid();
        return;
    }
    m_port = text.slice(end + 1, second - end - 1);
    m_extra = text.mid(second + 1);
}

SocketAddress::SocketAddress(const String& host, const String& port) : m_kind(Invalid) {
    uint32_t end = String::npos;
    m_kind = parseHost(host, m_host, end);
    // The host text must be the host alone, so "a:80" is rejected; the port is taken unchecked.
    if (m_kind == Invalid || end != String::npos) {
        setInvalid();
        return;
    }
    m_port = port;
}

String SocketAddress::toString() const {
    String text;
    switch (m_kind) {
        case Loopback6:
        case IPv6:
            text = '[' + m_host + "]:" + m_port;
            break;
        case Loopback4:
        case HostName:
        case IPv4:
            text = m_host + ':' + m_port;
            break;
        default:
            return String("<invalid address>");
    }
    if (!m_extra.isEmpty()) text += ':' + m_extra;
    return text;
}

bool SocketAddress::operator==(const SocketAddress& other) const {
    if (m_port != other.m_port) return false;
    // Hosts with fewer than two colons are compared as text. The kind and extra fields take no
    // part in equality.
    if (countColons(m_host) < 2) return m_host == other.m_host;
    if (countColons(other.m_host) < 2) return false;
    auto split = [](const String& host, String& address, String& scope) {
        uint32_t percent = host.find('%');
        address = percent == String::npos ? host : host.slice(0, percent);
        scope = percent == String::npos ? String() : host.mid(percent + 1);
    };
    String a, aScope, b, bScope;
    split(m_host, a, aScope);
    split(other.m_host, b, bScope);
    sockaddr_storage aBytes{}, bBytes{};
    // Byte comparison makes "::1" equal "0:0::1". Two identical texts that fail to parse compare
    // unequal.
    if (!parseNumeric(AF_INET6, a, aBytes) || !parseNumeric(AF_INET6, b, bBytes)) return false;
    // Scopes are compared as text, so "%1" and "%01" differ.
    if (aScope != bScope) return false;
    const auto* x = reinterpret_cast<const sockaddr_in6*>(&aBytes);
    const auto* y = reinterpret_cast<const sockaddr_in6*>(&bBytes);
    return std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
}

bool SocketAddress::numericText(const sockaddr* address, String& out) {
    // There is room for the longest IPv6 text plus slack; only the IPv4 and IPv6 families are
    // handled.
    char buffer[INET6_ADDRSTRLEN + 16];
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (!inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer)) return false;
        out = String::copy(buffer);
        return true;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (!inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer)) return false;
        out = String::copy(buffer);
        // The scope is always printed as its number, never as an interface name.
        if (v6->sin6_scope_id != 0) out = out + '%' + String::fromUInt(v6->sin6_scope_id);
        return true;
    }
    return false;
}

bool SocketAddress::parseNumeric(int family, const String& text, sockaddr_storage& out) {
    // out is zeroed first, so on failure it holds zeros and on success the port and other fields
    // are 0.
    std::memset(&out, 0, sizeof out);
    // The limit of INET6_ADDRSTRLEN + 11 characters keeps the text and its terminating NUL within
    // the buffer below.
    if (text.length() == 0 || text.length() > INET6_ADDRSTRLEN + 11) return false;
    // An embedded NUL would silently cut the text short for inet_pton, so it is rejected.
    if (std::memchr(text.data(), 0, text.length())) return false;
    char buffer[INET6_ADDRSTRLEN + 12];
    std::memcpy(buffer, text.data(), text.length());
    buffer[text.length()] = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
        if (inet_pton(AF_INET, buffer, &v4->sin_addr) != 1) return false;
        v4->sin_family = AF_INET;
        return true;
    }
    if (family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
        // The scope must be a decimal number up to 0xFFFFFFFF: "fe80::1%2" parses, while
        // "fe80::1%eth0" and a bare trailing "%" fail.
        char* percent = std::strchr(buffer, '%');
        uint32_t scope = 0;
        if (percent) {
            *percent = 0;
            const char* digits = percent + 1;
            if (!*digits) return false;
            uint64_t value = 0;
            for (const char* p = digits; *p; ++p) {
                if (*p < '0' || *p > '9') return false;
                value = value * 10 + uint64_t(*p - '0');
                if (value > 0xFFFFFFFFu) return false;
            }
            scope = static_cast<uint32_t>(value);
        }
        if (inet_pton(AF_INET6, buffer, &v6->sin6_addr) != 1) return false;
        v6->sin6_family = AF_INET6;
        v6->sin6_scope_id = scope;
        return true;
    }
    return false;
}

SocketAddress SocketAddress::fromSockaddr(const sockaddr* address, socklen_t length) {
    if (!address) return SocketAddress();
    // A length shorter than the family's structure yields an unset address instead of a partial
    // read.
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        SocketAddress result;
        if (!numericText(address, result.m_host)) return SocketAddress();
        result.m_port = String::fromUShort(ntohs(v4->sin_port));
        result.m_kind = IPv4;
        return result;
    }
    if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        const uint8_t* bytes = v6->sin6_addr.s6_addr;
        static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        String port = String::fromUShort(ntohs(v6->sin6_port));
        // For the ::ffff:0:0/96 prefix, the last four bytes are printed as a dotted quad and
        // stored directly, bypassing classification.
        if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
            char buffer[INET_ADDRSTRLEN];
            if (!inet_ntop(AF_INET, bytes + 12, buffer, sizeof buffer)) return SocketAddress();
            SocketAddress result;
            result.m_kind = IPv6;
            result.m_host = String::copy(buffer);
            result.m_port = port;
            return result;
        }
        String text;
        if (!numericText(address, text)) return SocketAddress();
        // Other IPv6 addresses go through the bracketed text constructor, so the kind is IPv6 and
        // a nonzero scope stays in the host as "%n".
        return SocketAddress('[' + text + ']', port);
    }
    return SocketAddress();
}

}  // namespace p2ptoolkit
