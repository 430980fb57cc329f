#include "toolkit/libs/xmlrpc/client.h"

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/http/response.h"
#include "toolkit/libs/net/socketaddress.h"
#include "toolkit/libs/xmlrpc/httpmessage.h"
#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

namespace {

const char* const kReadCategory = "xmlrpc.Client";

// Closes the connection hard (linger 0) however the call ends.
class HardClose {
public:
    explicit HardClose(IO& io) noexcept : m_io(io) {}
    ~HardClose() {
        try {
            m_io.setHardClose();
            m_io.close();
        } catch (const Exception& e) {
            P2P_LOG_CAUGHT(e);
        } catch (...) {
        }
    }
    HardClose(const HardClose&) = delete;
    HardClose& operator=(const HardClose&) = delete;

private:
    IO& m_io;
};

}  // namespace

Client::Client(const String& host, const String& path, int protocol)
    : m_host(host), m_path(path.isEmpty() ? String("/rpc") : path), m_protocol(protocol) {
    if (m_host.find(':') == String::npos) m_host = m_host + ":80";
}

void Client::execute(Value& result, uint32_t timeLimitMs, const String& method, const Value& params) {
    execute(result, timeLimitMs, method, params, String());
}

void Client::execute(Value& result, uint32_t timeLimitMs, const String& method, const Value& params,
                     const String& encoding) {
    const int64_t deadline = monotonicMs() + timeLimitMs;
    IO* created = IO::create(IO::Client, m_protocol);
    if (!created) gc::throwNullException();
    const gc::Ptr<IO> io(created);
    HardClose closer(*io);
    result = Value::faultNetworkTimeout;
    try {
        io->init();
        io->setRecvTimeout(intTimeoutMs(timeLimitMs));
        io->setSendTimeout(intTimeoutMs(timeLimitMs));
        io->connect(SocketAddress(m_host), intTimeoutMs(timeLimitMs), noMutex, String());
        callUntil(result, deadline, timeLimitMs, *io, method, params, encoding);
    } catch (const Exception& e) {
        log(kLogTrace, "Client", "execute", String("bad xmlrpc call to '") + method + "' e=" + e.toString());
        result = Value::faultNetworkTimeout;
    }
}

void Client::call(Value& result, uint32_t timeLimitMs, IO& io, const String& method, const Value& params,
                  const String& encoding) {
    callUntil(result, monotonicMs() + timeLimitMs, timeLimitMs, io, method, params, encoding);
}

void Client::callUntil(Value& result, int64_t deadline, uint32_t timeLimitMs, IO& io, const String& method,
                       const Value& params, const String& encoding) {
    result = Value::faultNetworkTimeout;
    try {
        const String body = buildRequest(method, params, encoding);
        const String request = buildHttpHeader(body.length()) + body;
        MessageLimits limits;
        limits.ioTimeoutMs = timeLimitMs;
        // A deadline of 0 would mean none: one already due is kept due.
        limits.deadline = deadline == 0 ? -1 : deadline;
        if (!writeHttpMessage(io, request, limits)) return;
        const uint32_t wait = timeLeftAtMost(limits.deadline, timeLimitMs);
        if (wait > 0 && io.select(intTimeoutMs(wait), noMutex)) readResponse(result, io, timeLimitMs, limits.deadline);
    } catch (const Exception&) {
        log(kLogTrace, "Client", "execute", String("bad xmlrpc call to '") + method + "'");
        result = Value::faultNetworkTimeout;
    }
}

String Client::buildRequest(const String& method, const Value& params, const String& encoding) const {
    String body("<?xml version=\"1.0\"");
    if (!encoding.isEmpty()) body += String(" encoding=\"") + encoding + "\"";
    body += String("?>\r\n<methodCall><methodName>") + method + "</methodName>\r\n";
    if (params.isValid()) body += tags::params + params.toParamXml() + "</params>";
    body += "</methodCall>\r\n";
    return body;
}

String Client::buildHttpHeader(uint32_t bodyLength) const {
    return String("POST ") + m_path + " HTTP/1.1\r\nUser-Agent: Korvel-RPC v1.0\r\nHost: " + m_host +
           "\r\nContent-Type: text/xml\r\nContent-length: " + String::fromUInt(bodyLength) + "\r\n\r\n";
}

void Client::readResponse(Value& result, IO& io, uint32_t timeLimitMs, int64_t deadline) {
    MessageLimits limits;
    limits.maxHeader = kMaxResponseHeader;
    limits.maxBody = kMaxResponseBody;
    limits.ioTimeoutMs = timeLimitMs;
    limits.deadline = deadline;

    String buffer;
    http::ResponseHeader header;
    switch (readHttpMessage(io, header, buffer, limits, true)) {
        case MessageStatus::Complete:
            break;
        case MessageStatus::NoData:
            log(kLogTrace, kReadCategory, "readResponse", String("Bad connection: ") + m_host);
            result = Value::faultBadConfiguration;
            return;
        case MessageStatus::InvalidLength:
        case MessageStatus::HeaderTooLong:
            log(kLogTrace, kReadCategory, "readResponse", String("Invalid Content-length specified: ") + m_host);
            result = Value::faultBadConfiguration;
            return;
        case MessageStatus::DeadlinePassed:
            result = Value::faultNetworkTimeout;
            return;
    }

    int position = 0;
    if (!findTag(String("<methodResponse>"), buffer, position)) {
        log(kLogTrace, kReadCategory, "readResponse",
            String("Invalid response - no methodResponse. Response: ") + logEscape(buffer) + ": " + m_host);
        result = Value::faultBadConfiguration;
        return;
    }
    const int afterResponse = position;
    if (expectTag(tags::params, buffer, position) && expectTag(tags::param, buffer, position)) {
        Value value;
        bool decoded = false;
        try {
            decoded = value.fromXml(buffer, position);
        } catch (const Exception& e) {
            P2P_LOG_CAUGHT(e);
        }
        result = decoded ? value : Value();
        return;
    }
    position = afterResponse;
    if (expectTag(String("<fault>"), buffer, position)) {
        Value fault;
        bool decoded = false;
        try {
            // A struct without the two members, or with members of other
            // kinds, raises from the reader: that is an unreadable fault too.
            decoded = fault.fromFaultXml(buffer, position);
        } catch (const Exception& e) {
            P2P_LOG_CAUGHT(e);
        }
        if (decoded) {
            result = fault;
        } else {
            log(kLogTrace, kReadCategory, "readResponse",
                String("Invalid response value. Response: ") + logEscape(buffer) + ": " + m_host);
            result = Value::faultBadConfiguration;
        }
        return;
    }
    log(kLogTrace, kReadCategory, "readResponse",
        String("Invalid response - no param or fault tag. Response: ") + logEscape(buffer) + ": " + m_host);
    result = Value::faultBadConfiguration;
}

}  // namespace p2ptoolkit::xmlrpc
