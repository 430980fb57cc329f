// p2ptoolkit::SocketAddress: an endpoint as host, port and optional extra
// texts, with the kind that records how the host was classified.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class SocketAddress {
public:
    enum Kind : int {
        Invalid = 0,
        Loopback4 = 1,  // "localhost", "localhost.localdomain", "127.0.0.1"
        Loopback6 = 2,  // "ip6-localhost", "ip6-loopback", "::1"
        HostName = 3,   // any other host text, the empty one included
        IPv4 = 4,       // a dotted quad
        IPv6 = 5,       // a bracketed literal, or an IPv6 address from the network
        Unset = 14,
    };

    // The unset address (prints "<invalid address>").
    SocketAddress() noexcept;
    // Parses "host:port" or "host:port:extra"; "[v6]:port" for IPv6 literals.
    explicit SocketAddress(const String& text);
    // A single host text (a bracketed one for IPv6) and a port taken as given.
    SocketAddress(const String& host, const String& port);

    int kind() const noexcept { return m_kind; }
    const String& host() const noexcept { return m_host; }
    const String& port() const noexcept { return m_port; }
    const String& extra() const noexcept { return m_extra; }
    bool isValid() const noexcept { return m_kind != Invalid && m_kind != Unset; }

    String toString() const;
    bool operator==(const SocketAddress& other) const;
    bool operator!=(const SocketAddress& other) const { return !(*this == other); }

    // Classifies the host at the start of `text` and stores it in `host`.
    // `end` receives the index just after the host ("]" included) or
    // String::npos when the host runs to the end of the text.
    static int parseHost(const String& text, String& host, uint32_t& end);

    // The address of a system socket address (IPv4 or IPv6), else the unset one.
    static SocketAddress fromSockaddr(const sockaddr* address, socklen_t length);
    // The numeric text of an address: IPv4 dotted, IPv6 with "%scope" when
    // the scope is set. `bytes` points at the sockaddr_in/sockaddr_in6.
    static bool numericText(const sockaddr* address, String& out);
    // Parses a numeric address of family AF_INET or AF_INET6 (IPv6 with an
    // optional numeric "%scope") into `out`; false when it is not one.
    static bool parseNumeric(int family, const String& text, sockaddr_storage& out);

private:
    void setInvalid() noexcept;

    int m_kind;
    String m_host;
    String m_port;
    String m_extra;
};

}  // namespace p2ptoolkit
