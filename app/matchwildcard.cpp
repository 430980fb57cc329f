#include "app/matchwildcard.h"

namespace korvelconnect {

bool matchWildcard(const char* text, const char* pattern) {
    // Up to the first '*', character by character.
    while (*text && *pattern != '*') {
        if (*pattern != '?' && *pattern != *text) return false;
        ++pattern;
        ++text;
    }
    // From there on: remember where the last '*' left off and, on a mismatch,
    // let that star take one more character.
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (*text) {
        if (*pattern == '*') {
            if (!*++pattern) return true;  // a final star takes the rest
            starPattern = pattern;
            starText = text + 1;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else {
            if (!starPattern) return false;
            pattern = starPattern;
            text = starText++;
        }
    }
    while (*pattern == '*') ++pattern;
    return !*pattern;
}

}  // namespace korvelconnect
