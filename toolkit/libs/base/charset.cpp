#include "toolkit/libs/base/charset.h"

namespace p2ptoolkit {

// Constant-initialised: usable before any static constructor runs.
constinit const CharSet xmlDelimiters(false, ">/= \r\t\n");
constinit const CharSet notBlank(true, " \t\n\r");

}  // namespace p2ptoolkit
