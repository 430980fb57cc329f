#include "platform/system/userprofile.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/platform/system/temp_home.h"
#include "tests/support/savedvariables.h"

namespace p2ptoolkit::platform {
namespace {

using test::SavedVariables;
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

TEST(UserProfileTest, DataFolderFromXdgDataHomeElseInTheProfile) {
    TempHome temp;
    SavedVariables saved({"XDG_DATA_HOME"});
    const struct {
        const char* value;  // null: unset
        std::string expected;
    } cases[] = {
        {"/srv/data/", "/srv/data"},
        {nullptr, temp.home() + "/.local/share"},
        {"", temp.home() + "/.local/share"},
        {"relative/data", temp.home() + "/.local/share"},  // not absolute: ignored
    };
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("XDG_DATA_HOME", c.value, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::string folder;
        ASSERT_TRUE(userDataFolder(folder)) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(folder, c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(UserProfileTest, ClientDataFolderIsMadeLevelByLevelPrivate) {
    TempHome temp;
    SavedVariables saved({"XDG_DATA_HOME"});
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(::chmod(temp.home().c_str(), 0750), 0);
    std::string folder;
    ASSERT_TRUE(clientDataFolder(folder));
    EXPECT_EQ(folder, temp.home() + "/.local/share/korvelconnect");
    // The home folder was there and stays as it is; the rest is new.
    EXPECT_EQ(TempHome::mode(temp.home()), 0750);
    for (const std::string& level : {temp.home() + "/.local", temp.home() + "/.local/share", folder}) {
        EXPECT_EQ(TempHome::mode(level), 0700) << level;
    }
    // A second call finds it.
    ASSERT_TRUE(clientDataFolder(folder));

    const std::string data = temp.root() + "/x/data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ASSERT_TRUE(clientDataFolder(folder));
    EXPECT_EQ(folder, data + "/korvelconnect");
    EXPECT_EQ(TempHome::mode(temp.root() + "/x"), 0700);
    EXPECT_EQ(TempHome::mode(folder), 0700);

    // A file in the way: no folder.
    TempHome::writeFile(temp.root() + "/file", "x");
    ::setenv("XDG_DATA_HOME", (temp.root() + "/file").c_str(), 1);
    EXPECT_FALSE(clientDataFolder(folder));
    EXPECT_TRUE(folder.empty());
}

}  // namespace
}  // namespace p2ptoolkit::platform
