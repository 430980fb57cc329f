#include "toolkit/libs/base/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace p2ptoolkit {
namespace {

P2P_DECLARE_EXCEPTION(EFile, Exception);

TEST(Exception, TextForms) {
    struct Case {
        const char* file;
        int32_t line;
        int32_t code;
        const char* expected;
    } cases[] = {
        {"file.cpp", 326, 10060, "EFile:file.cpp:326(10060)"},
        {"file.cpp", 326, 0, "EFile:file.cpp:326"},
        {"/src/toolkit/libs/base/file.cpp", 12, 0, "EFile:file.cpp:12"},
        {"c:\\src\\dir/file.cpp", 1, 0, "EFile:file.cpp:1"},
        {"c:\\src\\file.cpp", 1, 0, "EFile:file.cpp:1"},
        {"plain", 7, 5, "EFile:plain:7(5)"},
    };
    for (const Case& c : cases) {
        EFile e(c.code, c.file, c.line);
        EXPECT_EQ(e.toString().toStdString(), c.expected) << c.file;
    }
}

TEST(Exception, ChainedFormNamesTheCatchSite) {
    EFile e(10060, "file.cpp", 326);
    EXPECT_EQ(e.toString("/x/y/client.cpp", 88).toStdString(), "EFile:file.cpp:326(10060) -> client.cpp:88");
}

TEST(Exception, ThrowMacroRecordsOurOwnSite) {
    int expectedLine = 0;
    try {
        expectedLine = __LINE__ + 1;
        P2P_THROW(EFile, 10054);
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), String("EFile"));
        EXPECT_EQ(e.file(), String("exception_test.cpp"));
        EXPECT_EQ(e.line(), expectedLine);
        EXPECT_EQ(e.code(), 10054);
    }
    EXPECT_THROW(P2P_THROW(EBadItem), EBadItem);
    EXPECT_THROW(P2P_THROW(ENotImplemented), Exception);
}

}  // namespace
}  // namespace p2ptoolkit
