#include "toolkit/libs/xmlrpc/curlwrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace p2ptoolkit {
namespace {

// libcurl's global state is set up before any test and cleaned up after all.
class CurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(curlGlobalInit()); }
    void TearDown() override { curlGlobalCleanup(); }
};
const auto* const g_curlEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

std::string escaped(const std::string& bytes) {
    DownloadManager manager;
    return manager.escape(String::copy(bytes)).toStdString();
}

TEST(CurlWrapperTest, EscapesTable) {
    struct Case {
        std::string input;
        const char* output;
    };
    const Case cases[] = {
        {"a b&c", "a%20b%26c"},
        {"\xE9", "%E9"},
        {"A-z_0.9~", "A-z_0.9~"},
        {"zo\xC3\xA9", "zo%C3%A9"},
        {"password:utf-8:ustring", "password%3Autf-8%3Austring"},
        {":/?#[]@!$&'()*+,;=%", "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25"},
        {"\r\n\t", "%0D%0A%09"},
        {std::string("a\0b", 3), "a%00b"},
        {std::string("\0", 1), "%00"},
        {"\x7F\x80\xFF", "%7F%80%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.input), c.output) << c.output;
}

// The form the portal requests rely on, byte by byte over all 256 values.
TEST(CurlWrapperTest, EveryByteIsUnreservedOrUpperCasePercent) {
    DownloadManager manager;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        char expected[4] = {c, 0, 0, 0};
        if (!unreserved) {
            static const char hex[] = "0123456789ABCDEF";
            expected[0] = '%';
            expected[1] = hex[b >> 4];
            expected[2] = hex[b & 15];
        }
        EXPECT_EQ(manager.escape(String::copy(&c, 1)).toStdString(), expected) << b;
    }
}

TEST(CurlWrapperTest, EmptyTextsEscapeToEmpty) {
    DownloadManager manager;
    EXPECT_TRUE(manager.escape(String()).isEmpty());
    // An empty slice in the middle of a text: what follows it must not leak in.
    const String text = String::copy("a b&c");
    EXPECT_TRUE(manager.escape(String(text.data() + 1, 0, text.block())).isEmpty());
    static const char literal[] = "x y";
    EXPECT_TRUE(manager.escape(String(literal, 0, gc::Ptr<MemoryBlock>())).isEmpty());
}

TEST(CurlWrapperTest, SliceIsEscapedWithoutItsSurroundings) {
    const String text = String::copy("ab cd");
    DownloadManager manager;
    EXPECT_EQ(manager.escape(text.slice(1, 3)), "b%20c");
}

TEST(CurlWrapperTest, OneHandleServesManyCallsAndGlobalSetUpIsIdempotent) {
    EXPECT_TRUE(curlGlobalInit());  // already done by the environment
    DownloadManager manager;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(manager.escape("a/b"), "a%2Fb");
}

}  // namespace
}  // namespace p2ptoolkit
