#include "toolkit/libs/net/errors.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit::socketerrors {

namespace {

// System error number to Winsock code. EAGAIN/EWOULDBLOCK are not here: their
// code depends on the socket's mode (see fromErrno).
struct ErrnoRow {
    int err;
    int32_t code;
};
constexpr ErrnoRow kErrnoTable[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    // A send on a connection that the peer reset (or that was shut down here)
    // fails with EPIPE after the first ECONNRESET was reported.
    {EPIPE, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
};

// getaddrinfo results to Winsock codes.
struct ResolverRow {
    int gai;
    int32_t code;
};
constexpr ResolverRow kResolverTable[] = {
    {EAI_NONAME, 11001},   {EAI_AGAIN, 11002},   {EAI_FAIL, 11003}, {EAI_NODATA, 11004},   {EAI_FAMILY, 10047},
    {EAI_SOCKTYPE, 10044}, {EAI_SERVICE, 10109}, {EAI_MEMORY, 8},   {EAI_BADFLAGS, 10022}, {EAI_ADDRFAMILY, 11004},
};

}  // namespace

// One number on this system: testing EAGAIN covers both.
static_assert(EWOULDBLOCK == EAGAIN);

int32_t fromErrno(int err, bool nonBlocking) noexcept {
    if (err == EAGAIN) return nonBlocking ? kWouldBlock : kTimedOut;
    for (const ErrnoRow& row : kErrnoTable)
        if (row.err == err) return row.code;
    return err;
}

int32_t fromResolver(int gaiError) noexcept {
    if (gaiError == EAI_SYSTEM) return fromErrno(errno, false);
    for (const ResolverRow& row : kResolverTable)
        if (row.gai == gaiError) return row.code;
    return gaiError;
}

String text(int32_t code) {
    for (const ResolverRow& row : kResolverTable)
        if (row.code == code && code >= 11001) return String::copy(gai_strerror(row.gai));
    int err = static_cast<int>(code);
    if (code == kWouldBlock) {
        err = EWOULDBLOCK;
    } else {
        for (const ErrnoRow& row : kErrnoTable) {
            if (row.code == code) {
                err = row.err;
                break;
            }
        }
    }
    char buffer[1024];
    // The GNU strerror_r returns its text, which need not be the buffer.
    const char* message = strerror_r(err, buffer, sizeof buffer);
    return String::copy(message ? message : "");
}

void raise(int32_t code) {
    if (code == kWouldBlock) P2P_THROW(ESocketWouldBlock, code);
    switch (code) {
        case 10093:
            P2P_THROW(ESocketNotInitialised, code);
        case 10050:
            P2P_THROW(ESocketNetDown, code);
        case 10057:
            P2P_THROW(ESocketNotConnected, code);
        case kIntr:
            P2P_THROW(ESocketIntr, code);
        case kInProgress:
            P2P_THROW(ESocketInProgress, code);
        case 10052:
            P2P_THROW(ESocketNetReset, code);
        case 10038:
            P2P_THROW(ESocketNotSock, code);
        case 10014:
            P2P_THROW(ESocketFault, code);
        case 10045:
            P2P_THROW(ESocketOpNotSupported, code);
        case 10058:
            P2P_THROW(ESocketShutDown, code);
        case 10040:
            P2P_THROW(ESocketMsgSize, code);
        case 10022:
            P2P_THROW(ESocketInvalid, code);
        case 10053:
            P2P_THROW(ESocketConnectionAborted, code);
        case 10054:
            P2P_THROW(ESocketConnectionReset, code);
        case 10101:
            P2P_THROW(ESocketDisconnection, code);
        case 10013:
            P2P_THROW(ESocketAccess, code);
        case 10055:
            P2P_THROW(ESocketNoBufs, code);
        case 10048:
            P2P_THROW(ESocketAddressInUse, code);
        case 10049:
            P2P_THROW(ESocketAddressNotAvailable, code);
        case 10065:
            P2P_THROW(ESocketHostUnreachable, code);
        case kTooManyFiles:
            // Out of descriptors: say so, and fail this call; the process goes on.
            log(kLogTrace, "Socket", "raise", "EMFILE error received, no more sockets available. Aborting.");
            P2P_THROW(ESocket, code);
        default:
            log(kLogTrace, "Socket", "raise", String("error not registered: ") + String::fromInt(code));
            P2P_THROW(ESocket, code);
    }
}

}  // namespace p2ptoolkit::socketerrors
