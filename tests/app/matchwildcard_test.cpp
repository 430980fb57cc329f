#include "app/matchwildcard.h"

#include <gtest/gtest.h>

namespace korvelconnect {
namespace {

TEST(MatchWildcard, Table) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "a?c", true},
        {"abc", "*", true},
        {"abc", "a?", false},
        {"abc", "A*", false},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"", "", true},
        {"", "*", true},
        {"", "**", true},
        {"", "?", false},
        {"", "a", false},
        {"abc", "", false},
        {"abcbc", "a*bc", true},
        {"abcbd", "a*bc", false},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*i?s*p?i", true},
        {"abc", "*?*?*?*", true},
        {"ab", "*?*?*?*", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchWildcard(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

}  // namespace
}  // namespace korvelconnect
