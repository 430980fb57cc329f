// The start of a TLS server stream may be an HTTP "CONNECT" request, which
// the server answers itself before the handshake. This examines the bytes
// received so far.
#pragma once

#include <cstdint>

namespace p2ptoolkit::tls {

class ConnectPreamble {
public:
    enum Outcome {
        Wait,        // too few bytes to tell, or a request without its blank line yet
        NoPreamble,  // the stream does not start with "CONNECT": TLS starts at once
        Request,     // a whole request: `consumed` bytes up to and including the blank line
        TooLong,     // a request that grew past kMaxRequest bytes without its blank line
    };

    // The longest request accepted, blank line included.
    static constexpr uint32_t kMaxRequest = 16384;
    // The answer sent, outside TLS, for a whole request.
    static constexpr const char* kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    static constexpr uint32_t kAnswerLength = 38;

    static Outcome examine(const char* data, uint32_t size, uint32_t& consumed) noexcept;
};

}  // namespace p2ptoolkit::tls
