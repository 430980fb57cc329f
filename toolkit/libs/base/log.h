// The single logging call of the toolkit. Records go to the process-wide
// Console when one is installed; without one, logging does nothing.
#pragma once

#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class Console;

// The levels, one channel of the console each.
inline constexpr int kLogTrace = 0;  // tracing, and the exceptions that catch sites log
inline constexpr int kLogDebug = 1;
inline constexpr int kLogError = 2;
inline constexpr int kLogAssert = 3;

// "TRACE", "DEBUG", "ERROR", "ASSERT"; "ERROR" for a level outside 0..3.
const char* logLevelLabel(int level) noexcept;

// Never throws.
void log(int level, const String& category, const String& method, const String& message) noexcept;
void log(int level, const String& category, const String& method, const char* message) noexcept;

// Text that came from a peer (a method name, a header, an address), made safe
// to stand in a log line: control characters are written as escapes ("\r",
// "\n", "\t", "\xNN" for the others and DEL), so a peer cannot end the line
// and write one of its own. Everything else is copied.
String logEscape(const String& text);

// Makes `console` the sink of every log call (null removes it). The console
// being replaced is released only once no log call uses it any more.
void installConsole(const gc::Ptr<Console>& console) noexcept;
gc::Ptr<Console> currentConsole() noexcept;

}  // namespace p2ptoolkit
