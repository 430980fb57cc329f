// The recording fake desktop for tests without a display: builds fake
// windows and browsers, records message boxes, tray icons, menus and
// background GETs, and runs the message queue when the test says so.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "tests/support/platform/fakewebbrowser.h"
#include "tests/support/platform/fakewindow.h"

namespace p2ptoolkit::test {

class FakeMessageBox : public platform::IMessageBox {
public:
    struct Call {
        platform::IWindow* owner;
        std::string text;
        std::string caption;
        platform::UINT type;
    };
    int show(platform::IWindow* owner, const std::string& text, const std::string& caption,
             platform::UINT type) override;
    const std::vector<Call>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // The answer of the next boxes (IDOK by default).
    void setAnswer(int answer) { m_answer = answer; }

private:
    std::vector<Call> m_calls;
    int m_answer = platform::IDOK;
};

class FakeTrayIcon : public platform::ITrayIcon {
public:
    FakeTrayIcon(platform::HICON icon, std::string tip, platform::ITrayEvents& events)
        : m_icon(icon), m_tip(std::move(tip)), m_events(events) {}
    void setTip(const std::string& tip) override { m_tip = tip; }
    void setIcon(platform::HICON icon) override { m_icon = icon; }
    bool isEmbedded() const override { return true; }
    bool wantsMenuAhead() const override { return m_menuAhead; }
    void setMenu(const std::vector<platform::MenuItem>& items) override {
        m_menu = items;
        ++m_menuUpdates;
    }
    // Acts as a status-notifier item whose host shows the menu (see ITrayIcon).
    void setMenuAhead(bool ahead) { m_menuAhead = ahead; }
    const std::vector<platform::MenuItem>& menu() const { return m_menu; }
    int menuUpdates() const { return m_menuUpdates; }
    // The user picks `id` in the menu the host shows.
    void chooseMenuEntry(platform::UINT id) { m_events.onMenuCommand(id); }
    const std::string& tip() const { return m_tip; }
    platform::HICON icon() const { return m_icon; }
    // The user's double click (WM_LBUTTONDBLCLK) or right click (WM_RBUTTONUP).
    void mouse(platform::UINT mouseMessage) { m_events.onTrayMouse(mouseMessage); }

private:
    platform::HICON m_icon;
    std::string m_tip;
    platform::ITrayEvents& m_events;
    bool m_menuAhead = false;
    std::vector<platform::MenuItem> m_menu;
    int m_menuUpdates = 0;
};

class FakeDesktop : public platform::IDesktop {
public:
    struct Get {
        std::string url;
        std::string agent;
    };

    // Installs itself as the desktop; the destructor uninstalls it, and the
    // tray icons it made go with it.
    FakeDesktop();
    ~FakeDesktop() override;

    // IDesktop
    std::unique_ptr<platform::IWindow> createWindow(const platform::DialogTemplate& dialog, platform::IWindow* parent,
                                                    platform::IWindowEvents& events) override;
    std::unique_ptr<platform::IWebBrowser> createBrowser(platform::IWindow& parent, const platform::RECT& rect,
                                                         platform::IWebBrowserEvents& events) override;
    platform::IMessageBox& messageBox() override { return m_messageBox; }
    std::unique_ptr<platform::ITrayIcon> createTrayIcon(platform::HICON icon, const std::string& tip,
                                                        platform::ITrayEvents& events) override;
    platform::UINT trackPopupMenu(const std::vector<platform::MenuItem>& items, platform::IWindow* owner) override;
    void runModal(platform::IWindow& window, const std::function<bool()>& done) override;
    platform::RECT screenRect() override { return m_screen; }
    platform::RECT workArea() override { return m_workArea; }
    std::string defaultUserAgent() override { return m_defaultUserAgent; }
    void backgroundGet(const std::string& url, const std::string& agent) override { m_gets.push_back(Get{url, agent}); }
    void wakeUp() override {}
    void runLoop() override;
    void quitLoop() override { m_quit = true; }
    void finishBackgroundWork(uint32_t) override { ++m_finishCalls; }

    // Dispatches the posted messages (the test is the user-interface thread).
    size_t pump();

    // Settings.
    void setScreen(const platform::RECT& screen, const platform::RECT& workArea) {
        m_screen = screen;
        m_workArea = workArea;
    }
    void setDefaultUserAgent(const std::string& agent) { m_defaultUserAgent = agent; }
    // The id the next menus return (0: nothing chosen).
    void setMenuChoice(platform::UINT id) { m_menuChoice = id; }
    // Tray icons made from now on need their menu ahead (status-notifier items).
    void setTrayMenuAhead(bool ahead) { m_trayMenuAhead = ahead; }
    // What runModal does with the modal window (default: press Enter).
    void setModalAction(std::function<void(FakeWindow&)> action) { m_modalAction = std::move(action); }

    // Inspection.
    FakeMessageBox& messageBoxes() { return m_messageBox; }
    // Live windows, oldest first.
    const std::vector<FakeWindow*>& windows() const { return m_windows; }
    // The live window built from template `templateId` (the newest), or null.
    FakeWindow* window(int templateId) const;
    const std::vector<FakeWebBrowser*>& browsers() const { return m_browsers; }
    FakeWebBrowser* browser() const { return m_browsers.empty() ? nullptr : m_browsers.back(); }
    int browsersCreated() const { return m_browsersCreated; }
    const std::vector<FakeTrayIcon*>& trayIcons() const { return m_trayIcons; }
    FakeTrayIcon* trayIcon() const { return m_trayIcons.empty() ? nullptr : m_trayIcons.back(); }
    const std::vector<std::vector<platform::MenuItem>>& menus() const { return m_menus; }
    const std::vector<Get>& gets() const { return m_gets; }
    int finishCalls() const { return m_finishCalls; }
    bool quitRequested() const { return m_quit; }

    // Called by the fakes' destructors.
    void forget(FakeWindow* window);
    void forget(FakeWebBrowser* browser);
    void forget(FakeTrayIcon* icon);

private:
    FakeMessageBox m_messageBox;
    platform::RECT m_screen{0, 0, 1280, 1024};
    platform::RECT m_workArea{0, 0, 1280, 984};
    std::string m_defaultUserAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
    platform::UINT m_menuChoice = 0;
    bool m_trayMenuAhead = false;
    std::function<void(FakeWindow&)> m_modalAction;
    std::vector<FakeWindow*> m_windows;
    std::vector<FakeWebBrowser*> m_browsers;
    int m_browsersCreated = 0;
    std::vector<FakeTrayIcon*> m_trayIcons;
    std::vector<std::vector<platform::MenuItem>> m_menus;
    std::vector<Get> m_gets;
    int m_finishCalls = 0;
    bool m_quit = false;
};

}  // namespace p2ptoolkit::test
