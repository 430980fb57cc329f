// p2ptoolkit::xmlrpc::Client: one XML-RPC call per connection over HTTP/1.1.
// Every failure but a failed IO creation comes back as a fault Value: 2
// ("network timeout") when the server cannot be reached or does not answer in
// time, 4 ("bad configuration") for an answer that cannot be read.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {

class Client {
public:
    // The largest response header and body a client reads.
    static constexpr uint32_t kMaxResponseHeader = 64 * 1024;
    static constexpr uint32_t kMaxResponseBody = 16 * 1024 * 1024;

    // `host` is "host:port" (":80" is added when it has no ":"); an empty
    // `path` becomes "/rpc"; `protocol` is the IO protocol (0 TCP).
    Client(const String& host, const String& path, int protocol = IO::TCP);

    // Connects, sends the call and reads the whole answer, all within
    // `timeLimitMs` however the server trickles its bytes; the connection is
    // closed hard afterwards. `params` that are invalid send no parameters;
    // an array sends one per element.
    void execute(Value& result, uint32_t timeLimitMs, const String& method, const Value& params,
                 const String& encoding);
    void execute(Value& result, uint32_t timeLimitMs, const String& method, const Value& params);

    // The exchange on a connected IO: the request written and the whole
    // answer read within `timeLimitMs`.
    void call(Value& result, uint32_t timeLimitMs, IO& io, const String& method, const Value& params,
              const String& encoding);
    String buildRequest(const String& method, const Value& params, const String& encoding) const;
    String buildHttpHeader(uint32_t bodyLength) const;
    // Reads and decodes the answer; waits for each read at most `timeLimitMs`
    // and reads nothing after `deadline` (monotonic milliseconds, 0 for none).
    void readResponse(Value& result, IO& io, uint32_t timeLimitMs = 0xFFFFFFFFu, int64_t deadline = 0);

    const String& host() const noexcept { return m_host; }
    const String& path() const noexcept { return m_path; }
    int protocol() const noexcept { return m_protocol; }

private:
    // The exchange, ending by `deadline` (monotonic milliseconds).
    void callUntil(Value& result, int64_t deadline, uint32_t timeLimitMs, IO& io, const String& method,
                   const Value& params, const String& encoding);

    String m_host;
    String m_path;
    int m_protocol;
};

}  // namespace p2ptoolkit::xmlrpc
