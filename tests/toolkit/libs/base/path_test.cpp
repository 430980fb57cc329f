#include "toolkit/libs/base/path.h"

#include <gtest/gtest.h>

namespace p2ptoolkit {
namespace {

// Cut apart and put together again, a path gives the folder and the file that
// a save beside it, or a listing of its folder, must use.
TEST(Path, FolderAndNameOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/home/u/settings.xml", "/home/u", "settings.xml"},
        {"a/b", "a", "b"},
        {"a", ".", "a"},  // no folder: the working one
        {"", ".", ""},
        {"/a", "/", "a"},  // at the root
        {"/", "/", ""},
        {"a/b/", "a/b", ""},  // a trailing '/' ends an empty name
        {"//a", "/", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(nameOf(c.path), c.name) << c.path;
    }
}

TEST(Path, JoinPutsOneSeparatorBetween) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/home/u", "a/b", "/home/u/a/b"},
        {"/home/u/", "a", "/home/u/a"},  // a trailing '/' is not doubled
        {"/", "a", "/a"},
        {"", "a", "a"},  // no folder: the name as it is
        {".", "../lib", "./../lib"},
        {"a", "", "a/"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

}  // namespace
}  // namespace p2ptoolkit
