#include "platform/shellnotify.h"

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "platform/desktop.h"
#include "platform/messagequeue.h"
#include "platform/wnd.h"

namespace p2ptoolkit::platform {

namespace {

// One icon, posting its window's callback message for mouse actions.
class TrayEntry : public ITrayEvents {
public:
    TrayEntry(HWND hwnd, UINT id) : m_hwnd(hwnd), m_id(id) {}
    void onTrayMouse(UINT mouseMessage) override {
        if (m_callbackMessage != 0) {
            PostMessage(m_hwnd, m_callbackMessage, m_id, static_cast<LPARAM>(mouseMessage));
        }
    }
    HWND m_hwnd;
    UINT m_id;
    UINT m_callbackMessage = 0;
    std::unique_ptr<ITrayIcon> icon;
};

std::map<std::pair<HWND, UINT>, std::unique_ptr<TrayEntry>>& trayTable() {
    static std::map<std::pair<HWND, UINT>, std::unique_ptr<TrayEntry>> table;
    return table;
}

std::string tipOf(const NOTIFYICONDATA& data) {
    return std::string(data.szTip, strnlen(data.szTip, sizeof(data.szTip)));
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD action, const NOTIFYICONDATA* data) {
    if (data == nullptr) {
        return FALSE;
    }
    auto& table = trayTable();
    const auto key = std::make_pair(data->hWnd, data->uID);
    auto it = table.find(key);
    switch (action) {
        case NIM_ADD: {
            if (it != table.end() || data->hWnd == 0) {
                return FALSE;
            }
            auto entry = std::make_unique<TrayEntry>(data->hWnd, data->uID);
            if (data->uFlags & NIF_MESSAGE) {
                entry->m_callbackMessage = data->uCallbackMessage;
            }
            const HICON icon = (data->uFlags & NIF_ICON) ? data->hIcon : 0;
            const std::string tip = (data->uFlags & NIF_TIP) ? tipOf(*data) : std::string();
            entry->icon = desktop().createTrayIcon(icon, tip, *entry);
            if (!entry->icon) {
                return FALSE;
            }
            table.emplace(key, std::move(entry));
            return TRUE;
        }
        case NIM_MODIFY: {
            if (it == table.end()) {
                return FALSE;
            }
            TrayEntry& entry = *it->second;
            if (data->uFlags & NIF_MESSAGE) {
                entry.m_callbackMessage = data->uCallbackMessage;
            }
            if (data->uFlags & NIF_ICON) {
                entry.icon->setIcon(data->hIcon);
            }
            if (data->uFlags & NIF_TIP) {
                entry.icon->setTip(tipOf(*data));
            }
            return TRUE;
        }
        case NIM_DELETE:
            if (it == table.end()) {
                return FALSE;
            }
            table.erase(it);
            return TRUE;
        default:
            return FALSE;
    }
}

ITrayIcon* findTrayIcon(HWND hwnd, UINT id) {
    auto it = trayTable().find(std::make_pair(hwnd, id));
    return it == trayTable().end() ? nullptr : it->second->icon.get();
}

void removeAllTrayIcons() { trayTable().clear(); }

BOOL CMenu::CreatePopupMenu() {
    m_created = true;
    m_items.clear();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const std::string& text) {
    if (!m_created) {
        return FALSE;
    }
    m_items.push_back(MenuItem{flags, (flags & MF_SEPARATOR) ? 0u : id, text});
    return TRUE;
}

UINT CMenu::TrackPopupMenu(UINT flags, int, int, CWnd* owner) {
    if (!m_created) {
        return 0;
    }
    const UINT chosen = desktop().trackPopupMenu(m_items, owner != nullptr ? owner->window() : nullptr);
    if (flags & TPM_RETURNCMD) {
        return chosen;
    }
    if (chosen != 0 && owner != nullptr) {
        owner->PostMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
    return chosen != 0 ? TRUE : FALSE;
}

BOOL CMenu::DestroyMenu() {
    const BOOL was = m_created ? TRUE : FALSE;
    m_created = false;
    m_items.clear();
    return was;
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        return FALSE;
    }
    // The menu opens at the pointer by itself; the position is not needed.
    *point = POINT{};
    return TRUE;
}

}  // namespace p2ptoolkit::platform
