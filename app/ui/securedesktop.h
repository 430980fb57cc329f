// Secure-desktop switching: moving the client to a separate desktop named
// "Secure" and back to "Default" by switching the input desktop and starting
// a fresh copy of the program there. The mode is dormant: nothing creates the
// manager, and on Linux there are no such desktops, so a switch fails with a
// recorded error and the client stays where it is.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/desktops.h"
#include "platform/win32.h"

namespace p2ptoolkit::platform {
class CWnd;
}

namespace korvelconnect {

// One named entry that a consumer of the registry works on.
class SecureEntry {
public:
    explicit SecureEntry(const std::string& name) : m_name(name) {}
    const std::string& name() const noexcept { return m_name; }
    int32_t refCount() const noexcept { return m_refCount; }
    void addRef() noexcept { ++m_refCount; }
    // A count that falls below 1 is set back to 0.
    void release() noexcept {
        if (--m_refCount < 1) m_refCount = 0;
    }

private:
    std::string m_name;
    int32_t m_refCount = 1;
};

// Entries by name. Removal hands an entry back to the registry's consumer
// through its completion port; without a port (always so here: nothing fills
// the registry) removal does nothing.
class SecureEntryRegistry {
public:
    ~SecureEntryRegistry();
    void add(SecureEntry* entry);
    bool contains(const std::string& name);
    void remove(const std::string& name);
    bool hasCompletionPort() const noexcept { return m_completionPort >= 0; }
    size_t size();

private:
    // The entry named `name`, ignoring case; the lock is held.
    SecureEntry* findByName(const std::string& name);

    int m_completionPort = -1;
    std::mutex m_lock;
    std::vector<SecureEntry*> m_entries;
};

// Switches the input desktop and restarts the program there.
class DesktopSwitcher {
public:
    // 1 when the switch was made (this instance then quits); 0 otherwise,
    // with the reason in lastError().
    int SwitchToDesktop(const std::string& name, p2ptoolkit::platform::CWnd* parent);

    const std::string& lastError() const noexcept { return m_lastError; }
    p2ptoolkit::platform::DWORD lastErrorCode() const noexcept { return m_lastErrorCode; }

private:
    bool launchOnDesktop(p2ptoolkit::platform::HDESK desktop, p2ptoolkit::platform::CWnd* parent,
                         const std::string& name);
    // context + ":" + the system's text of the last error.
    void setLastError(const std::string& context);
    void putIconBack(p2ptoolkit::platform::CWnd* parent, const std::string& tip);
    void removeIcon(p2ptoolkit::platform::CWnd* parent);

    std::string m_lastError;
    p2ptoolkit::platform::DWORD m_lastErrorCode = 0;
};

class SecureDesktopManager {
public:
    int switchToSecure();
    int switchToDefault();
    bool isSecure() const noexcept { return m_secure; }
    // Hands every listed entry that the registry holds back to its consumer.
    void releaseEntries();

    SecureEntryRegistry& registry() noexcept { return m_registry; }
    std::vector<std::string>& entryNames() noexcept { return m_entryNames; }
    DesktopSwitcher& switcher() noexcept { return m_switcher; }

private:
    SecureEntryRegistry m_registry;
    std::vector<std::string> m_entryNames;
    DesktopSwitcher m_switcher;
    bool m_secure = false;
};

// The confirmation asked before a switch: kMessageSwitchToSecureDesktop or
// kMessageSwitchToDefaultDesktop, followed, when the secure folder is set, by
// a blank line, kMessagePreservedFolder, the folder and a blank line.
std::string secureSwitchQuestion(bool toSecure, const std::string& secureDirectory);

}  // namespace korvelconnect
