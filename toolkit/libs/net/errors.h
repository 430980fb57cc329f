// The exception family of the sockets layer and the one place where system
// error numbers become the Winsock codes that the family carries.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(IOException, Exception);
P2P_DECLARE_EXCEPTION(ENextIO, IOException);
P2P_DECLARE_EXCEPTION(ESocketIO, IOException);
P2P_DECLARE_EXCEPTION(ESocket, IOException);

P2P_DECLARE_EXCEPTION(ESocketWouldBlock, ESocket);
P2P_DECLARE_EXCEPTION(ESocketIntr, ESocket);
P2P_DECLARE_EXCEPTION(ESocketInProgress, ESocket);
P2P_DECLARE_EXCEPTION(ESocketNotSock, ESocket);
P2P_DECLARE_EXCEPTION(ESocketFault, ESocket);
P2P_DECLARE_EXCEPTION(ESocketOpNotSupported, ESocket);
P2P_DECLARE_EXCEPTION(ESocketShutDown, ESocket);
P2P_DECLARE_EXCEPTION(ESocketMsgSize, ESocket);
P2P_DECLARE_EXCEPTION(ESocketInvalid, ESocket);
P2P_DECLARE_EXCEPTION(ESocketAccess, ESocket);
P2P_DECLARE_EXCEPTION(ESocketNoBufs, ESocket);
P2P_DECLARE_EXCEPTION(ESocketNetDown, ESocket);
P2P_DECLARE_EXCEPTION(ESocketNetReset, ESocket);
P2P_DECLARE_EXCEPTION(ESocketConnectionAborted, ESocket);
P2P_DECLARE_EXCEPTION(ESocketConnectionReset, ESocket);
P2P_DECLARE_EXCEPTION(ESocketDisconnection, ESocket);
P2P_DECLARE_EXCEPTION(ESocketNotConnected, ESocket);
P2P_DECLARE_EXCEPTION(ESocketAddressInUse, ESocket);
P2P_DECLARE_EXCEPTION(ESocketAddressNotAvailable, ESocket);
P2P_DECLARE_EXCEPTION(ESocketHostUnreachable, ESocket);
P2P_DECLARE_EXCEPTION(ESocketNotInitialised, ESocket);
P2P_DECLARE_EXCEPTION(ESocketNullByteRecv, ESocket);
P2P_DECLARE_EXCEPTION(ESocketNullByteSent, ESocket);
P2P_DECLARE_EXCEPTION(ESocketLookupFailed, ESocket);

namespace socketerrors {

// Winsock codes the sockets layer uses by name.
constexpr int32_t kWouldBlock = 10035;
constexpr int32_t kInProgress = 10036;
constexpr int32_t kIntr = 10004;
constexpr int32_t kTooManyFiles = 10024;
constexpr int32_t kTimedOut = 10060;

// The Winsock code of a system error number. EAGAIN is 10035 on a
// non-blocking socket and 10060 on a blocking one (its time-out ran out).
// A number the table does not know passes through unchanged.
int32_t fromErrno(int err, bool nonBlocking) noexcept;

// The Winsock code of a getaddrinfo result (EAI_*); EAI_SYSTEM takes errno.
int32_t fromResolver(int gaiError) noexcept;

// The system's message for a Winsock code made by the two functions above
// (or for a raw error number that passed through).
String text(int32_t code);

// Throws the class of the family that belongs to `code`, carrying the code.
// Code 10024 (no descriptors left) is logged and thrown as ESocket: the
// process goes on and callers that loop on accept must back off.
[[noreturn]] void raise(int32_t code);

}  // namespace socketerrors

}  // namespace p2ptoolkit
