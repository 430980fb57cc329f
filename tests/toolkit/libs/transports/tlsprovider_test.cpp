// The security provider loader: the process-wide one has nothing to load on
// this platform; the loader itself loads a library, calls its entry
// procedure and releases it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/transports/securityprovider.h"

namespace p2ptoolkit {
namespace {

TEST(SecurityProvider, NothingToLoadOnThisPlatform) {
    // Start-up went on past the loader's place, with neither value set.
    bool built = false;
    for (uint32_t i = 0; i < staticsTraceSize(); ++i)
        if (std::strcmp(staticsTrace(i), "+securityProvider") == 0) built = true;
    EXPECT_TRUE(built);
    EXPECT_EQ(kSecurityLibrary, nullptr);
    EXPECT_EQ(securityModule(), nullptr);
    EXPECT_EQ(securityInterface(), nullptr);
}

TEST(SecurityProvider, MissingLibraryOrProcedureIsSilent) {
    testing::internal::CaptureStdout();
    {
        SecurityProvider provider;
        EXPECT_FALSE(provider.load(nullptr, kSecurityProcedure));
        EXPECT_FALSE(provider.load("security.dll", kSecurityProcedure));
        EXPECT_EQ(provider.module(), nullptr);
        EXPECT_EQ(provider.interfaceTable(), nullptr);
    }
    {
        // The library loads but has no such procedure: kept, and released at the end.
        SecurityProvider provider;
        EXPECT_FALSE(provider.load(TLS_TEST_PROVIDER, "NoSuchProcedure"));
        EXPECT_NE(provider.module(), nullptr);
        EXPECT_EQ(provider.interfaceTable(), nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SecurityProvider, LoadsCallsOnceAndReleases) {
    SecurityProvider provider;
    ASSERT_TRUE(provider.load(TLS_TEST_PROVIDER, kSecurityProcedure));
    ASSERT_NE(provider.interfaceTable(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(provider.interfaceTable()), "provider function table");
    EXPECT_EQ(provider.libraryName(), TLS_TEST_PROVIDER);
    // A second load does not load again.
    EXPECT_FALSE(provider.load(TLS_TEST_PROVIDER, kSecurityProcedure));
    testing::internal::CaptureStdout();
    provider.unload();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(provider.module(), nullptr);
    EXPECT_EQ(provider.interfaceTable(), nullptr);
    provider.unload();  // nothing left to release
}

}  // namespace
}  // namespace p2ptoolkit
