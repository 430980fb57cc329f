/*
 * Implements the recording desktop. Each window, browser and tray icon it creates is a tracked
 * subclass whose destructor reports back through g_fake, so the desktop's lists point only at live
 * objects. Construction and destruction both clear the message queue, reset session options and
 * install or uninstall the desktop. runLoop and runModal dispatch queued messages through pump and
 * stop as soon as a pump dispatches nothing.
 */
#include "tests/support/platform/fakedesktop.h"

#include <algorithm>

#include "platform/messagequeue.h"
#include "platform/sessionoptions.h"

using namespace p2ptoolkit::platform;

namespace p2ptoolkit::test {

namespace {

// The desktop the tracked fakes report to. It is null outside a FakeDesktop's lifetime, so fakes
// that outlive it skip the callback.
FakeDesktop* g_fake = nullptr;

// The fakes tell the desktop when they go, so its lists hold live objects only.
class TrackedFakeWindow : public FakeWindow {
public:
    using FakeWindow::FakeWindow;
    ~TrackedFakeWindow() override {
        if (g_fake != nullptr) {
            g_fake->forget(this);
        }
    }
};

class TrackedFakeBrowser : public FakeWebBrowser {
public:
    using FakeWebBrowser::FakeWebBrowser;
    ~TrackedFakeBrowser() override {
        if (g_fake != nullptr) {
            g_fake->forget(this);
        }
    }
};

class TrackedFakeTrayIcon : public FakeTrayIcon {
public:
    using FakeTrayIcon::FakeTrayIcon;
    ~TrackedFakeTrayIcon() override {
        if (g_fake != nullptr) {
            g_fake->forget(this);
        }
    }
};

// Removes every occurrence of `item` by erase-remove; a pointer not in the list leaves it
// unchanged.
template <typename T>
void erase(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

FakeWebBrowser::FakeWebBrowser(FakeWindow& parent, const RECT& rect, IWebBrowserEvents& events, std::string userAgent)
    : m_parent(parent), m_events(events), m_userAgent(std::move(userAgent)), m_rect(rect) {}

FakeWebBrowser::~FakeWebBrowser() = default;

int FakeMessageBox::show(IWindow* owner, const std::string& text, const std::string& caption, UINT type) {
    m_calls.push_back(Call{owner, text, caption, type});
    // After a quit a box ends at once, as on the desktop.
    return MessageQueue::instance().modalLoopsEnding() ? IDCANCEL : m_answer;
}

FakeDesktop::FakeDesktop() {
    g_fake = this;
    MessageQueue::instance().clear();
    resetSessionOptions();
    setDesktop(this);
}

FakeDesktop::~FakeDesktop() {
    MessageQueue::instance().clear();
    resetSessionOptions();
    setDesktop(nullptr);
    g_fake = nullptr;
}

std::unique_ptr<IWindow> FakeDesktop::createWindow(const DialogTemplate& dialog, IWindow* parent,
                                                   IWindowEvents& events) {
    // The template size is in dialog units and is converted to pixels for the template's font
    // size; the rectangle's origin is always 0,0.
    const DialogUnits units = DialogUnits::forFont(dialog.fontSize);
    const RECT rect{0, 0, units.toPixelsX(dialog.cx), units.toPixelsY(dialog.cy)};
    auto window = std::make_unique<TrackedFakeWindow>(dialog, static_cast<FakeWindow*>(parent), events, rect);
    m_windows.push_back(window.get());
    return window;
}

std::unique_ptr<IWebBrowser> FakeDesktop::createBrowser(IWindow& parent, const RECT& rect, IWebBrowserEvents& events) {
    auto browser =
        std::make_unique<TrackedFakeBrowser>(static_cast<FakeWindow&>(parent), rect, events, m_defaultUserAgent);
    m_browsers.push_back(browser.get());
    // Counts every browser ever made, unlike m_browsers, which drops destroyed ones.
    ++m_browsersCreated;
    return browser;
}

std::unique_ptr<ITrayIcon> FakeDesktop::createTrayIcon(HICON icon, const std::string& tip, ITrayEvents& events) {
    auto tray = std::make_unique<TrackedFakeTrayIcon>(icon, tip, events);
    // Copies the current setting at creation, so setTrayMenuAhead affects only icons made
    // afterwards.
    tray->setMenuAhead(m_trayMenuAhead);
    m_trayIcons.push_back(tray.get());
    return tray;
}

UINT FakeDesktop::trackPopupMenu(const std::vector<MenuItem>& items, IWindow*) {
    m_menus.push_back(items);
    for (const MenuItem& item : items) {
        // Separators never match, even with the chosen id. Each menu is recorded before the
        // search, and a choice that is not among the items yields 0, just as nothing chosen does.
        if (!(item.flags & MF_SEPARATOR) && item.id == m_menuChoice) {
            return m_menuChoice;
        }
    }
    return 0;
}

void FakeDesktop::runModal(IWindow& window, const std::function<bool()>& done) {
    auto& fake = static_cast<FakeWindow&>(window);
    fake.setModal(true);
    ModalLoopScope modal;
    // When a quit already ends modal loops, the window stays marked modal but no action runs.
    if (modal.ending()) {
        return;
    }
    if (m_modalAction) {
        m_modalAction(fake);
    } else {
        fake.pressKey(VK_RETURN);
    }
    // Messages posted meanwhile run inside the modal loop, as on the desktop;
    // a quit ends it.
    for (int i = 0; i < 100 && !done() && !modal.ending(); ++i) {
        if (pump() == 0) {
            break;
        }
    }
}

void FakeDesktop::runLoop() {
    m_quit = false;
    while (!m_quit) {
        if (pump() == 0) {
            // Nothing can arrive without a test acting: leave rather than hang.
            break;
        }
    }
}

size_t FakeDesktop::pump() { return MessageQueue::instance().dispatchPending(); }

// Searches newest first, so of two windows from the same template the later one is returned.
FakeWindow* FakeDesktop::window(int templateId) const {
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if ((*it)->dialog().id == templateId) {
            return *it;
        }
    }
    return nullptr;
}

void FakeDesktop::forget(FakeWindow* window) { erase(m_windows, window); }
void FakeDesktop::forget(FakeWebBrowser* browser) { erase(m_browsers, browser); }
void FakeDesktop::forget(FakeTrayIcon* icon) { erase(m_trayIcons, icon); }

}  // namespace p2ptoolkit::test
