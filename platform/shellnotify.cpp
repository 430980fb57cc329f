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

// How CMenu::TrackPopupMenu behaves while an icon's menu is captured or replayed.
struct MenuMode {
    bool capturing = false;
    std::vector<MenuItem> captured;
    UINT replay = 0;
    bool replaying = false;
};

MenuMode& menuMode() {
    static MenuMode mode;
    return mode;
}

// One icon, posting its window's callback message for mouse actions.
class TrayEntry : public ITrayEvents {
public:
    TrayEntry(HWND hwnd, UINT id) : m_hwnd(hwnd), m_id(id) {}
    ~TrayEntry() override { *m_alive = false; }

    void onTrayMouse(UINT mouseMessage) override {
        if (m_callbackMessage != 0) {
            PostMessage(m_hwnd, m_callbackMessage, m_id, static_cast<LPARAM>(mouseMessage));
        }
    }

    // The host shows the menu by itself: the window's right-click handling
    // runs with the choice already made, as if the user had picked it.
    void onMenuCommand(UINT id) override {
        MessageQueue::instance().postTask([this, alive = m_alive, id] {
            if (*alive) {
                rightClick(id);
            }
        });
    }

    void onMenuWanted() override { refreshMenu(); }

    // Asks the window's right-click handling for its menu, choosing nothing.
    void refreshMenu() {
        if (!icon || !icon->wantsMenuAhead()) {
            return;
        }
        MessageQueue::instance().postTask([this, alive = m_alive] {
            if (*alive) {
                rightClick(0);
            }
        });
    }

    HWND m_hwnd;
    UINT m_id;
    UINT m_callbackMessage = 0;
    std::unique_ptr<ITrayIcon> icon;

private:
    void rightClick(UINT choice) {
        CWnd* wnd = CWnd::FromHandle(m_hwnd);
        if (wnd == nullptr || m_callbackMessage == 0) {
            return;
        }
        MenuMode& mode = menuMode();
        mode = MenuMode{};
        mode.capturing = choice == 0;
        mode.replaying = choice != 0;
        mode.replay = choice;
        std::shared_ptr<bool> alive = m_alive;
        wnd->SendMessage(m_callbackMessage, m_id, WM_RBUTTONUP);
        const std::vector<MenuItem> items = std::move(mode.captured);
        mode = MenuMode{};
        if (!*alive || !icon) {
            return;
        }
        if (choice == 0) {
            icon->setMenu(items);
        } else {
            refreshMenu();  // the command may have changed the menu
        }
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The icons by (window, id). The desktop made them: they go when it is uninstalled.
class TrayTable : public IDesktopObjectHolder {
public:
    TrayTable() { addDesktopObjectHolder(*this); }
    ~TrayTable() override { removeDesktopObjectHolder(*this); }
    void releaseDesktopObjects() override { entries.clear(); }

    std::map<std::pair<HWND, UINT>, std::unique_ptr<TrayEntry>> entries;
};

std::map<std::pair<HWND, UINT>, std::unique_ptr<TrayEntry>>& trayTable() {
    static TrayTable table;
    return table.entries;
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
            TrayEntry& added = *entry;
            table.emplace(key, std::move(entry));
            added.refreshMenu();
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
            entry.refreshMenu();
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
    MenuMode& mode = menuMode();
    UINT chosen = 0;
    if (mode.capturing) {
        mode.captured = m_items;
        return 0;
    }
    if (mode.replaying) {
        for (const MenuItem& item : m_items) {
            if (!(item.flags & MF_SEPARATOR) && item.id == mode.replay) {
                chosen = item.id;
            }
        }
        mode.replaying = false;  // one menu per replay
    } else {
        chosen = desktop().trackPopupMenu(m_items, owner != nullptr ? owner->window() : nullptr);
    }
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
