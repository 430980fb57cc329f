#include "toolkit/libs/xmlrpc/httpmessage.h"

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/net/errors.h"

namespace p2ptoolkit::xmlrpc {

namespace {

// True when the IO became readable. False when the deadline came first. A wait
// that ran its full ioTimeoutMs raises the socket time-out.
bool waitReadable(IO& io, const MessageLimits& limits) {
    const uint32_t wait = timeLeftAtMost(limits.deadline, limits.ioTimeoutMs);
    if (wait == 0) return false;
    if (io.select(intTimeoutMs(wait), noMutex)) return true;
    if (wait < limits.ioTimeoutMs) return false;
    socketerrors::raise(socketerrors::kTimedOut);
}

}  // namespace

bool announcedLength(http::Header& header, uint64_t& length) {
    length = 0;
    if (header.contentLengthState() == http::Header::kNotLooked) header.parseContentLength();
    if (header.contentLengthState() != http::Header::kPresent || header.contentLength() < 0) return false;
    length = static_cast<uint64_t>(header.contentLength());
    return true;
}

MessageStatus readHttpMessage(IO& io, http::Header& header, String& buffer, const MessageLimits& limits,
                              bool firstReady) {
    // The header: the blank line is looked for only where it can end in the
    // bytes just read.
    uint32_t scanFrom = 0;
    bool ready = firstReady;
    auto isDropped = [&limits] { return limits.dropped != nullptr && limits.dropped->load(); };
    for (;;) {
        if (!ready && !waitReadable(io, limits)) return MessageStatus::DeadlinePassed;
        ready = false;
        if (isDropped()) return MessageStatus::NoData;
        char* at = buffer.reserveAppend(kIoChunk);
        const int n = io.read(at, kIoChunk, noMutex);
        if (n < 1) return MessageStatus::NoData;
        const uint32_t before = buffer.length();
        buffer.setLength(before + static_cast<uint32_t>(n));
        if (header.extract(buffer, scanFrom)) break;
        if (buffer.length() >= limits.maxHeader) return MessageStatus::HeaderTooLong;
        scanFrom = buffer.length() > 3 ? buffer.length() - 3 : 0;
    }
    if (header.raw().length() > limits.maxHeader) return MessageStatus::HeaderTooLong;

    uint64_t length = 0;
    if (!announcedLength(header, length) || length > limits.maxBody) return MessageStatus::InvalidLength;

    // The body: what is missing of it, room made once; bytes beyond it that
    // came with the header stay in the buffer.
    if (buffer.length() < length) buffer.reserveAppend(static_cast<uint32_t>(length - buffer.length()));
    while (buffer.length() < length) {
        if (!waitReadable(io, limits)) return MessageStatus::DeadlinePassed;
        if (isDropped()) return MessageStatus::NoData;
        const uint64_t missing = length - buffer.length();
        const uint32_t want = missing < kIoChunk ? static_cast<uint32_t>(missing) : kIoChunk;
        char* at = buffer.reserveAppend(want);
        const int n = io.read(at, want, noMutex);
        if (n < 1) {
            log(kLogTrace, "IO", "read", "problem when read data");
            P2P_THROW(IOException);
        }
        buffer.setLength(buffer.length() + static_cast<uint32_t>(n));
    }
    return MessageStatus::Complete;
}

bool writeHttpMessage(IO& io, const String& data, const MessageLimits& limits) {
    uint32_t done = 0;
    while (done < data.length()) {
        const uint32_t wait = timeLeftAtMost(limits.deadline, limits.ioTimeoutMs);
        if (wait == 0) return false;
        // The IO's send time-out is ioTimeoutMs; only a nearer deadline changes it.
        if (wait < limits.ioTimeoutMs) io.setSendTimeout(intTimeoutMs(wait));
        const uint32_t rest = data.length() - done;
        const int n = io.write(data.data() + done, rest < kIoChunk ? rest : kIoChunk, noMutex);
        if (n <= 0) {
            log(kLogTrace, "IO", "write", "problem when writing data");
            P2P_THROW(IOException);
        }
        done += static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace p2ptoolkit::xmlrpc
