#include "toolkit/libs/net/errors.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include "tests/support/toolkit/libs/base/logcapture.h"

namespace p2ptoolkit {
namespace {

using test::LogCapture;

struct Row {
    int err;           // system error number
    bool nonBlocking;  // mode of the socket that reported it
    int32_t code;      // Winsock code
    const char* name;  // class thrown by raise
    std::function<bool(const Exception&)> isClass;
};

template <class T>
std::function<bool(const Exception&)> is() {
    return [](const Exception& e) { return dynamic_cast<const T*>(&e) != nullptr; };
}

// errno -> Winsock code -> class thrown, in one table.
const Row kRows[] = {
    {EAGAIN, true, 10035, "ESocketWouldBlock", is<ESocketWouldBlock>()},
    {EAGAIN, false, 10060, "ESocket", is<ESocket>()},
    {EINPROGRESS, true, 10036, "ESocketInProgress", is<ESocketInProgress>()},
    {EINTR, false, 10004, "ESocketIntr", is<ESocketIntr>()},
    {ENOTSOCK, false, 10038, "ESocketNotSock", is<ESocketNotSock>()},
    {EFAULT, false, 10014, "ESocketFault", is<ESocketFault>()},
    {EOPNOTSUPP, false, 10045, "ESocketOpNotSupported", is<ESocketOpNotSupported>()},
    {ESHUTDOWN, false, 10058, "ESocketShutDown", is<ESocketShutDown>()},
    {EMSGSIZE, false, 10040, "ESocketMsgSize", is<ESocketMsgSize>()},
    {EINVAL, false, 10022, "ESocketInvalid", is<ESocketInvalid>()},
    {EACCES, false, 10013, "ESocketAccess", is<ESocketAccess>()},
    {EPERM, false, 10013, "ESocketAccess", is<ESocketAccess>()},
    {ENOBUFS, false, 10055, "ESocketNoBufs", is<ESocketNoBufs>()},
    {ENETDOWN, false, 10050, "ESocketNetDown", is<ESocketNetDown>()},
    {ENETRESET, false, 10052, "ESocketNetReset", is<ESocketNetReset>()},
    {ECONNABORTED, false, 10053, "ESocketConnectionAborted", is<ESocketConnectionAborted>()},
    {ECONNRESET, false, 10054, "ESocketConnectionReset", is<ESocketConnectionReset>()},
    {EPIPE, false, 10054, "ESocketConnectionReset", is<ESocketConnectionReset>()},
    {ENOTCONN, false, 10057, "ESocketNotConnected", is<ESocketNotConnected>()},
    {EADDRINUSE, false, 10048, "ESocketAddressInUse", is<ESocketAddressInUse>()},
    {EADDRNOTAVAIL, false, 10049, "ESocketAddressNotAvailable", is<ESocketAddressNotAvailable>()},
    {EHOSTUNREACH, false, 10065, "ESocketHostUnreachable", is<ESocketHostUnreachable>()},
    {ETIMEDOUT, false, 10060, "ESocket", is<ESocket>()},
    {ECONNREFUSED, false, 10061, "ESocket", is<ESocket>()},
    {EMFILE, false, 10024, "ESocket", is<ESocket>()},
    {ENFILE, false, 10024, "ESocket", is<ESocket>()},
};

TEST(SocketErrors, ErrnoMapsToCodeClassAndSite) {
    LogCapture capture;
    std::set<int32_t> lines;
    std::set<std::string> classes;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name + std::string(" from errno ") + std::to_string(row.err));
        int32_t code = socketerrors::fromErrno(row.err, row.nonBlocking);
        EXPECT_EQ(code, row.code);
        try {
            socketerrors::raise(code);
            ADD_FAILURE() << "raise returned";
        } catch (const ESocket& e) {
            EXPECT_TRUE(row.isClass(e));
            EXPECT_EQ(e.name(), row.name);
            EXPECT_EQ(e.code(), row.code);
            EXPECT_EQ(e.file(), "errors.cpp");
            EXPECT_GT(e.line(), 0);
            if (std::string(row.name) != "ESocket") {
                lines.insert(e.line());
                classes.insert(row.name);
            }
        }
    }
    // Every class of the table has a throw site of its own.
    EXPECT_EQ(lines.size(), classes.size());
}

TEST(SocketErrors, TextFormIsNameFileLineAndCode) {
    try {
        socketerrors::raise(10054);
    } catch (const Exception& e) {
        std::string expected = "ESocketConnectionReset:errors.cpp:" + std::to_string(e.line()) + "(10054)";
        EXPECT_EQ(e.toString().toStdString(), expected);
    }
}

TEST(SocketErrors, UnknownCodesAreLoggedAndThrownAsESocket) {
    LogCapture capture;
    try {
        socketerrors::raise(10061);
        FAIL();
    } catch (const ESocketConnectionReset&) {
        FAIL() << "too precise";
    } catch (const ESocket& e) {
        EXPECT_EQ(e.name(), "ESocket");
        EXPECT_EQ(e.code(), 10061);
    }
    EXPECT_TRUE(capture.contains("TRACE Socket.raise error not registered: 10061"));
    // An errno the table does not know passes through unchanged.
    EXPECT_EQ(socketerrors::fromErrno(EDOM, false), EDOM);
}

TEST(SocketErrors, OutOfDescriptorsThrowsInsteadOfEndingTheProcess) {
    LogCapture capture;
    EXPECT_THROW(socketerrors::raise(10024), ESocket);
    EXPECT_TRUE(capture.contains("Socket.raise EMFILE error received, no more sockets available. Aborting."));
    EXPECT_FALSE(capture.contains("error not registered"));
}

TEST(SocketErrors, HandlersCatchTheWholeFamily) {
    for (int32_t code : {10035, 10054, 10048, 10065, 10101, 10093, 99999}) {
        EXPECT_THROW(socketerrors::raise(code), ESocket) << code;
        EXPECT_THROW(socketerrors::raise(code), IOException) << code;
    }
    EXPECT_THROW(P2P_THROW(ENextIO), IOException);
    EXPECT_THROW(P2P_THROW(ESocketIO), IOException);
    EXPECT_THROW(P2P_THROW(ESocketLookupFailed), ESocket);
}

TEST(SocketErrors, ResolverCodesAndTexts) {
    EXPECT_EQ(socketerrors::fromResolver(EAI_NONAME), 11001);
    EXPECT_EQ(socketerrors::fromResolver(EAI_AGAIN), 11002);
    EXPECT_EQ(socketerrors::text(11001).toStdString(), gai_strerror(EAI_NONAME));
    EXPECT_EQ(socketerrors::text(10061).toStdString(), strerror(ECONNREFUSED));
    EXPECT_EQ(socketerrors::text(10035).toStdString(), strerror(EWOULDBLOCK));
}

}  // namespace
}  // namespace p2ptoolkit
