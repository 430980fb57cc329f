#include "platform/system/desktops.h"

namespace p2ptoolkit::platform {

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

std::string FormatSystemMessage(DWORD code) {
    switch (code) {
        case 0:
            return "The operation completed successfully.";
        case ERROR_NOT_SUPPORTED_ON_DESKTOP:
            return "Separate desktops are not supported by this desktop session.";
        default:
            return std::string();
    }
}

HDESK OpenDesktopA(const char*, DWORD, BOOL, DWORD) {
    SetLastError(ERROR_NOT_SUPPORTED_ON_DESKTOP);
    return nullptr;
}

BOOL SwitchDesktop(HDESK) {
    SetLastError(ERROR_NOT_SUPPORTED_ON_DESKTOP);
    return FALSE;
}

BOOL CloseDesktop(HDESK desktop) { return desktop != nullptr ? TRUE : FALSE; }

BOOL CreateProcessOnDesktop(const std::string&, const std::string&, const std::string&, int, int) {
    SetLastError(ERROR_NOT_SUPPORTED_ON_DESKTOP);
    return FALSE;
}

}  // namespace p2ptoolkit::platform
