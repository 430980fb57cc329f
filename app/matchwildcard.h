// Wildcard matching of a whole text: '?' matches any one character, '*' any
// run of characters (also none); case-sensitive.
#pragma once

namespace korvelconnect {

bool matchWildcard(const char* text, const char* pattern);

}  // namespace korvelconnect
