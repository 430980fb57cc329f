#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system/userprofile.h"
#include "tests/platform/system/temp_home.h"

namespace p2ptoolkit::platform {
namespace {

using test::TempHome;

std::string passwordDatabaseHome() {
    const struct passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(UserProfileTest, ProfileFolderFromHome) {
    TempHome temp;
    std::string folder;
    ASSERT_TRUE(userProfileFolder(folder));
    EXPECT_EQ(folder, temp.home());

    ::setenv("HOME", (temp.home() + "//").c_str(), 1);
    ASSERT_TRUE(userProfileFolder(folder));
    EXPECT_EQ(folder, temp.home());

    ::setenv("HOME", "/", 1);
    ASSERT_TRUE(userProfileFolder(folder));
    EXPECT_EQ(folder, "/");
}

TEST(UserProfileTest, ProfileFolderFromPasswordDatabase) {
    TempHome temp;
    std::string expected = passwordDatabaseHome();
    while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    for (bool unset : {false, true}) {
        if (unset)
            ::unsetenv("HOME");
        else
            ::setenv("HOME", "", 1);
        std::string folder = "stale";
        EXPECT_EQ(userProfileFolder(folder), !expected.empty());
        EXPECT_EQ(folder, expected);
    }
}

TEST(UserProfileTest, TempFolder) {
    TempHome temp;
    EXPECT_EQ(tempFolder(), temp.tmp());
    ::setenv("TMPDIR", (temp.tmp() + "/").c_str(), 1);
    EXPECT_EQ(tempFolder(), temp.tmp());
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(tempFolder(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(tempFolder(), "/tmp");
}

TEST(UserProfileTest, UserNameFromPasswordDatabase) {
    TempHome temp;
    const struct passwd* entry = ::getpwuid(::geteuid());
    EXPECT_EQ(userName(), entry && entry->pw_name ? entry->pw_name : "");
}

TEST(UserProfileTest, JoinPath) {
    EXPECT_EQ(joinPath("/home/u", "a/b"), "/home/u/a/b");
    EXPECT_EQ(joinPath("/home/u/", "a"), "/home/u/a");
    EXPECT_EQ(joinPath("/", "a"), "/a");
    EXPECT_EQ(joinPath("", "a"), "a");
}

}  // namespace
}  // namespace p2ptoolkit::platform
