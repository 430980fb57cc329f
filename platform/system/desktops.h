// Desktops of the window station, and starting a program on one. X11 and
// Wayland have no separate input desktops: opening one fails, with an error
// code whose text says so, and the callers' failure paths run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

using HDESK = void*;

inline constexpr DWORD ERROR_NOT_SUPPORTED_ON_DESKTOP = 50;  // "The request is not supported."

// Null, with the calling thread's last error set to ERROR_NOT_SUPPORTED_ON_DESKTOP.
HDESK OpenDesktopA(const char* name, DWORD flags, BOOL inherit, DWORD access);
// FALSE for anything but a desktop OpenDesktopA gave (which never happens here).
BOOL SwitchDesktop(HDESK desktop);
BOOL CloseDesktop(HDESK desktop);
// Starts `commandLine` on `desktop` at (x, y): FALSE, with the last error set,
// since no other desktop exists.
BOOL CreateProcessOnDesktop(const std::string& commandLine, const std::string& desktop,
                            const std::string& workingDirectory, int x, int y);

// The calling thread's last error code.
DWORD GetLastError();
void SetLastError(DWORD code);
// The system's text for an error code (empty when there is none).
std::string FormatSystemMessage(DWORD code);

}  // namespace p2ptoolkit::platform
