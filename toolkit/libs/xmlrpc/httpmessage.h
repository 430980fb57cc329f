// Reading and writing the one HTTP message each side of an XML-RPC exchange
// receives or sends, with the bounds both sides put on a peer: the header
// size, the announced body size, the wait for each read and an overall
// deadline.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/http/header.h"
#include "toolkit/libs/net/io.h"

namespace p2ptoolkit::xmlrpc {

// Each read and each write moves at most this many bytes.
inline constexpr uint32_t kIoChunk = 65535;

struct MessageLimits {
    // Bytes before the blank line that ends the header.
    uint32_t maxHeader = 64 * 1024;
    // The largest Content-Length accepted.
    uint32_t maxBody = 1024 * 1024;
    // The longest wait for the next bytes, and for each write.
    uint32_t ioTimeoutMs = 10000;
    // Monotonic milliseconds (monotonicMs) after which nothing more is read
    // or written; 0 for none.
    int64_t deadline = 0;
    // Set (by another thread) when the peer is dropped: once a wait ends,
    // nothing more is read and the message ends as NoData.
    const std::atomic<bool>* dropped = nullptr;
};

enum class MessageStatus {
    Complete,       // header and the whole announced body are in
    NoData,         // a read returned no byte
    InvalidLength,  // no Content-Length, one not starting with a digit, or one above maxBody
    HeaderTooLong,  // no blank line within maxHeader bytes
    DeadlinePassed,
};

// Reads one message: reads of at most kIoChunk bytes appended to `buffer`
// until the header's `extract` finds the blank line, then the missing body
// bytes of the announced length. On Complete `buffer` holds the body and
// whatever followed it in the same reads. Before each read the IO is waited
// for, at most ioTimeoutMs and never past the deadline; running out of
// ioTimeoutMs raises the socket time-out (as a blocked read does), and the
// IO's own failures pass through.
// `firstReady`: the IO is known to be readable, the first wait is skipped.
MessageStatus readHttpMessage(IO& io, http::Header& header, String& buffer, const MessageLimits& limits,
                              bool firstReady = false);

// The announced length of a header whose Content-Length starts with a digit
// (its leading digits). False when the line is missing, its value does not
// start with a digit, or the number does not fit 63 bits.
bool announcedLength(http::Header& header, uint64_t& length);

// Writes all of `data` in pieces of at most kIoChunk bytes, each write waiting
// at most ioTimeoutMs and never past the deadline. False when the deadline
// passed first; the IO's failures pass through.
bool writeHttpMessage(IO& io, const String& data, const MessageLimits& limits);

}  // namespace p2ptoolkit::xmlrpc
