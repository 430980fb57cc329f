#include "app/ui/securedesktop.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/localization.h"
#include "platform/desktop.h"
#include "platform/messagequeue.h"
#include "platform/shellnotify.h"
#include "platform/winapp.h"
#include "platform/wnd.h"

namespace korvelconnect {

using namespace p2ptoolkit::platform;

namespace {
// The main dialog's tray icon identity.
constexpr UINT kTrayIconId = 153;
constexpr UINT kTrayCallback = WM_USER + 1;
constexpr DWORD kDesktopAccess = 0x1BF;  // every desktop right but enumeration
}  // namespace

SecureEntryRegistry::~SecureEntryRegistry() {
    for (SecureEntry* e : m_entries) delete e;
}

void SecureEntryRegistry::add(SecureEntry* entry) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.push_back(entry);
}

SecureEntry* SecureEntryRegistry::findByName(const std::string& name) {
    for (SecureEntry* e : m_entries)
        if (e && strcasecmp(e->name().c_str(), name.c_str()) == 0) return e;
    return nullptr;
}

bool SecureEntryRegistry::contains(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    return findByName(name) != nullptr;
}

size_t SecureEntryRegistry::size() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}

void SecureEntryRegistry::remove(const std::string& name) {
    // The consumer that would take the entry back listens on the completion
    // port; there is none here.
    if (!hasCompletionPort()) return;
    std::lock_guard<std::mutex> hold(m_lock);
    SecureEntry* entry = findByName(name);
    if (!entry) return;
    m_entries.erase(std::find(m_entries.begin(), m_entries.end(), entry));
    entry->release();
    delete entry;
}

void DesktopSwitcher::setLastError(const std::string& context) {
    m_lastErrorCode = GetLastError();
    m_lastError = context + ":" + FormatSystemMessage(m_lastErrorCode);
}

void DesktopSwitcher::removeIcon(CWnd* parent) {
    NOTIFYICONDATA nid;
    nid.hWnd = parent->GetSafeHwnd();
    nid.uID = kTrayIconId;
    nid.uCallbackMessage = kTrayCallback;
    Shell_NotifyIcon(NIM_DELETE, &nid);
}

void DesktopSwitcher::putIconBack(CWnd* parent, const std::string& tip) {
    NOTIFYICONDATA nid;
    nid.hWnd = parent->GetSafeHwnd();
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayCallback;
    nid.hIcon = 128;
    std::snprintf(nid.szTip, sizeof nid.szTip, "%.63s", tip.c_str());
    Shell_NotifyIcon(NIM_ADD, &nid);
}

int DesktopSwitcher::SwitchToDesktop(const std::string& name, CWnd* parent) {
    try {
        if (!parent && AfxGetApp()) parent = AfxGetApp()->m_pMainWnd;
        if (!parent) {
            m_lastError = "Unable to get a parent window!";
            return 0;
        }
        HDESK desktop = OpenDesktopA(name.c_str(), 0, TRUE, kDesktopAccess);
        if (!desktop) {
            setLastError("OpenDesktop");
            return 0;
        }
        removeIcon(parent);
        if (!SwitchDesktop(desktop)) {
            putIconBack(parent, name);
            setLastError("SwitchToDesktop");
            CloseDesktop(desktop);
            return 0;
        }
        if (launchOnDesktop(desktop, parent, name)) {
            removeIcon(parent);
            parent->PostMessage(WM_CLOSE);
            PostQuitMessage(0);
            return 1;
        }
        putIconBack(parent, name);
        setLastError("SwitchToDesktop");
        CloseDesktop(desktop);
        return 1;
    } catch (...) {
        return 0;
    }
}

bool DesktopSwitcher::launchOnDesktop(HDESK, CWnd* parent, const std::string& name) {
    if (name.empty()) {
        m_lastError = "Unable to switch to nonamed desktop!";
        return false;
    }
    int x = 0;
    int y = 0;
    if (parent) {
        RECT client{};
        parent->GetClientRect(&client);
        x = GetSystemMetrics(SM_CXSCREEN) - (client.right - client.left);
        y = GetSystemMetrics(SM_CYSCREEN) - (client.bottom - client.top);
    }
    char program[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (n > 0) program[n] = 0;
    if (!CreateProcessOnDesktop(program, name, "/", x, y)) {
        setLastError("");
        return false;
    }
    return true;
}

int SecureDesktopManager::switchToSecure() {
    m_secure = true;
    return m_switcher.SwitchToDesktop("Secure", nullptr);
}

int SecureDesktopManager::switchToDefault() {
    m_secure = false;
    releaseEntries();
    return m_switcher.SwitchToDesktop("Default", nullptr);
}

void SecureDesktopManager::releaseEntries() {
    for (const std::string& name : m_entryNames)
        if (m_registry.contains(name)) m_registry.remove(name);
}

std::string secureSwitchQuestion(bool toSecure, const std::string& secureDirectory) {
    std::string text = loadLocalizedString(toSecure ? kMessageSwitchToSecureDesktop : kMessageSwitchToDefaultDesktop);
    if (!secureDirectory.empty()) {
        text += "\n\n" + loadLocalizedString(kMessagePreservedFolder) + "\n" + secureDirectory + "\n\n";
    }
    return text;
}

}  // namespace korvelconnect
