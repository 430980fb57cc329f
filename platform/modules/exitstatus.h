// The statuses the program ends with, as its manual page lists them.
#pragma once

namespace p2ptoolkit::platform {

// It quit, sent its command to the running instance, or found one running.
inline constexpr int kExitDone = 0;
// No graphical session: no X11 display could be opened.
inline constexpr int kExitNoDisplay = 1;
// A module of the program (the desktop or the browser) is missing or cannot
// be loaded: an incomplete installation.
inline constexpr int kExitModuleMissing = 2;

inline constexpr int kExitStatuses[] = {kExitDone, kExitNoDisplay, kExitModuleMissing};

}  // namespace p2ptoolkit::platform
