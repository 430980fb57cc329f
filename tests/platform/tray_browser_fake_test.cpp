// The tray icon, menus, the browser control and the session user agent,
// through the recording fake desktop.
#include <gtest/gtest.h>

#include <memory>

#include "platform/dialog.h"
#include "platform/internetsession.h"
#include "platform/sessionoptions.h"
#include "platform/shellnotify.h"
#include "platform/webbrowser2.h"
#include "tests/support/platform/fakedesktop.h"
#include "tests/support/platform/testdialogs.h"
#include "tests/support/platform/traydialog.h"

using namespace p2ptoolkit::platform;
using namespace p2ptoolkit::test;

namespace {

class TrayDlg : public CDialog {
public:
    std::vector<std::pair<WPARAM, LPARAM>> notifications;
    LRESULT onTray(WPARAM w, LPARAM l) {
        notifications.emplace_back(w, l);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TrayDlg, CDialog)
ON_MESSAGE(WM_USER + 1, &TrayDlg::onTray)
END_MESSAGE_MAP()

// Builds its tray menu on each right click and updates its icon after the
// choice, as the main window does.
class MenuDlg : public p2ptoolkit::test::TrayMenuDlg {
public:
    // Filled by the test after Create and registered with NIM_ADD; chosen passes this same data
    // back to the desktop.
    NOTIFYICONDATA nid;

protected:
    // Command 1002 deletes the icon and every other command re-sends the data with NIM_MODIFY. The
    // deletion happens inside the command handler, and the test then expects the fake to report no
    // icon at all.
    void chosen(UINT id) override { Shell_NotifyIcon(id == 1002 ? NIM_DELETE : NIM_MODIFY, &nid); }
};

// Hosts a browser and turns each browser event into one text line, so a test can check the events
// and their order by comparing a single vector.
class PanelDlg : public CDialog, public DWebBrowserEvents2 {
public:
    std::vector<std::string> events;
    void OnNavigateComplete2(CWebBrowser2*, const std::string& url) override { events.push_back("nav " + url); }
    void OnDocumentComplete(CWebBrowser2* browser, const std::string& url) override {
        std::string body;
        events.push_back("doc " + url + (browser->GetBodyHtml(body) ? " body=" + body : " nobody"));
    }
    // Only the code and the URL are recorded. The third string is ignored and the bool reference
    // is left as the caller passed it.
    void OnNavigateError(CWebBrowser2*, const std::string& url, const std::string&, int32_t code, bool&) override {
        events.push_back("error " + std::to_string(code) + " " + url);
    }
    void OnProgressChange(int32_t p, int32_t max) override {
        events.push_back("progress " + std::to_string(p) + "/" + std::to_string(max));
    }
    void OnBrowserNotice(CWebBrowser2*, const std::string& line) override { events.push_back("notice " + line); }
};

// Each test gets a fresh FakeDesktop as a fixture member. SetUp calls registerTestResources before
// any dialog is created from kSampleDialog or kPanelDialog.
class FakeTrayBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { p2ptoolkit::test::registerTestResources(); }
    FakeDesktop fake;
};

}  // namespace

// An icon's life: MODIFY before ADD fails, a second ADD fails, MODIFY replaces the tip and the
// icon number (182 to 183), DELETE makes trayIcon() null, and a second DELETE fails.
TEST_F(FakeTrayBrowserTest, TrayIconLivesFromAddToDeleteAndPostsMouseActions) {
    TrayDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    NOTIFYICONDATA nid = trayIconData(dlg.GetSafeHwnd(), "Korvel Connect\nClosed", 182);
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &nid));  // nothing added yet
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &nid));
    ASSERT_NE(fake.trayIcon(), nullptr);
    EXPECT_EQ(fake.trayIcon()->tip(), "Korvel Connect\nClosed");
    EXPECT_EQ(fake.trayIcon()->icon(), 182);

    nid = trayIconData(dlg.GetSafeHwnd(), "Korvel Connect\nLaunched", 183);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));
    EXPECT_EQ(fake.trayIcon()->tip(), "Korvel Connect\nLaunched");
    EXPECT_EQ(fake.trayIcon()->icon(), 183);

    // Mouse actions go to the owner only when fake.pump() runs. They then arrive in order, with
    // the same wParam for both and the mouse message as lParam.
    fake.trayIcon()->mouse(WM_LBUTTONDBLCLK);
    fake.trayIcon()->mouse(WM_RBUTTONUP);
    EXPECT_TRUE(dlg.notifications.empty());  // posted, not sent
    fake.pump();
    EXPECT_EQ(dlg.notifications,
              (std::vector<std::pair<WPARAM, LPARAM>>{{153, WM_LBUTTONDBLCLK}, {153, WM_RBUTTONUP}}));

    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
    EXPECT_EQ(fake.trayIcon(), nullptr);
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &nid));
}

// The icons are the desktop's objects: none may outlive it in the tray's table.
TEST(FakeTrayDesktopTest, UninstallingTheDesktopLetsTheTrayIconsItMadeGo) {
    // Owns its FakeDesktop instead of using the fixture's, so reset() can destroy the desktop
    // partway through the test.
    p2ptoolkit::test::registerTestResources();
    auto fake = std::make_unique<FakeDesktop>();
    // Kept outside the block: the dialog is gone after the block, but its handle is still the key
    // findTrayIcon looks up.
    HWND owner = 0;
    {
        TrayDlg dlg;
        ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
        owner = dlg.GetSafeHwnd();
        NOTIFYICONDATA nid = trayIconData(owner, "Korvel Connect\nClosed", 182);
        ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
    }
    ASSERT_NE(findTrayIcon(owner, kTrayId), nullptr);
    // Destroying the desktop must take its icons out of the table findTrayIcon reads; the same
    // owner and kTrayId then find nothing.
    fake.reset();
    EXPECT_EQ(findTrayIcon(owner, kTrayId), nullptr);
}

// AppendMenu fails before CreatePopupMenu. Each TrackPopupMenu returns the choice preset by
// setMenuChoice, where 0 means none, and records the menu's items. Two calls leave two records,
// the first with four items and the separator at index 2.
TEST_F(FakeTrayBrowserTest, PopupMenuReturnsTheChosenCommand) {
    TrayDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    CMenu menu;
    EXPECT_FALSE(menu.AppendMenu(MF_STRING, 1, "x"));  // not created
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 1004, "Launch");
    menu.AppendMenu(MF_STRING, 1003, "Configuration");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 1002, "Quit");
    fake.setMenuChoice(1003);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_HORNEGANIMATION, 0, 0, &dlg), 1003u);
    fake.setMenuChoice(0);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &dlg), 0u);
    ASSERT_EQ(fake.menus().size(), 2u);
    ASSERT_EQ(fake.menus()[0].size(), 4u);
    EXPECT_EQ(fake.menus()[0][2].flags, MF_SEPARATOR);
    EXPECT_EQ(fake.menus()[0][3].text, "Quit");
    EXPECT_TRUE(menu.DestroyMenu());
}

// With setTrayMenuAhead, the fake asks the host for its menu once the add has been pumped and
// stores it on the icon. Chosen entries are then replayed as commands and no popup is shown.
TEST_F(FakeTrayBrowserTest, IconWhoseHostShowsTheMenuGetsItAheadAndReplaysChoices) {
    fake.setTrayMenuAhead(true);
    MenuDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    dlg.nid = trayIconData(dlg.GetSafeHwnd(), "Korvel Connect\nClosed", 182);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &dlg.nid));
    fake.pump();
    FakeTrayIcon* icon = fake.trayIcon();
    ASSERT_NE(icon, nullptr);
    const std::vector<MenuItem> launch{{MF_STRING, 1004, "Launch"}, {MF_SEPARATOR, 0, ""}, {MF_STRING, 1002, "Quit"}};
    const std::vector<MenuItem> close{{MF_STRING, 1008, "Close"}, {MF_SEPARATOR, 0, ""}, {MF_STRING, 1002, "Quit"}};
    EXPECT_EQ(icon->menu(), launch);
    EXPECT_TRUE(dlg.commands.empty());  // asking for the menu chose nothing
    EXPECT_TRUE(fake.menus().empty());  // and showed none

    // Choosing 1004 runs that command once. After the pump the stored menu is the Close menu, so
    // 1004 is no longer offered.
    icon->chooseMenuEntry(1004);
    fake.pump();
    EXPECT_EQ(dlg.commands, std::vector<UINT>{1004});
    EXPECT_EQ(icon->menu(), close);
    icon->chooseMenuEntry(1004);  // no longer in the menu: nothing runs
    fake.pump();
    EXPECT_EQ(dlg.commands, std::vector<UINT>{1004});

    icon->chooseMenuEntry(1002);  // Quit removes the icon from inside its own command
    fake.pump();
    EXPECT_EQ(dlg.commands, (std::vector<UINT>{1004, 1002}));
    EXPECT_EQ(fake.trayIcon(), nullptr);
}

// Create puts the fake browser in the panel's window at the given rect. Navigate2 with a body is
// recorded as a POST carrying that body, and without one as post false.
TEST_F(FakeTrayBrowserTest, BrowserEventsReachTheHostingDialog) {
    PanelDlg panel;
    ASSERT_TRUE(panel.Create(p2ptoolkit::test::kPanelDialog));
    CWebBrowser2 browser;
    ASSERT_TRUE(browser.Create("", 0, RECT{0, 20, 336, 484}, &panel, 1024));
    FakeWebBrowser* fb = fake.browser();
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(&fb->parent(), fake.window(p2ptoolkit::test::kPanelDialog));
    EXPECT_EQ(fb->rect(), (RECT{0, 20, 336, 484}));

    browser.SetRegisterAsBrowser(TRUE);
    browser.Navigate2("https://gw/mediation/postauth", "login=a&password=b");
    browser.Navigate2("https://gw/mediation/disconnect");
    ASSERT_EQ(fb->navigations().size(), 2u);
    EXPECT_TRUE(fb->navigations()[0].post);
    EXPECT_EQ(fb->navigations()[0].body, "login=a&password=b");
    EXPECT_FALSE(fb->navigations()[1].post);
    EXPECT_TRUE(browser.GetRegisterAsBrowser());

    // No pump runs between these calls and the check, so each fire call reaches PanelDlg's
    // handlers directly, in call order.
    fb->fireProgressChange(50, 100);
    fb->fireNavigateComplete2("https://gw/mediation/server");
    fb->fireDocumentComplete("https://gw/mediation/postauth", std::string("<p id=\"errorPostAuth\">x</p>"));
    fb->fireDocumentComplete("https://gw/blank", std::nullopt);
    fb->fireNavigateError("https://gw/missing", 404);
    fb->fireBrowserNotice("web process crashed");
    EXPECT_EQ(panel.events,
              (std::vector<std::string>{"progress 50/100", "nav https://gw/mediation/server",
                                        "doc https://gw/mediation/postauth body=<p id=\"errorPostAuth\">x</p>",
                                        "doc https://gw/blank nobody", "error 404 https://gw/missing",
                                        "notice web process crashed"}));

    // Offline state is read back from the fake, and one Stop call counts as stops() == 1.
    browser.SetOffline(TRUE);
    browser.Stop();
    EXPECT_TRUE(browser.GetOffline());
    EXPECT_EQ(fb->stops(), 1);
    browser.ShowWindow(SW_HIDE);
    EXPECT_FALSE(fb->isVisible());
    // After DestroyWindow the desktop has no browser. A later Navigate2 then does nothing, and a
    // second DestroyWindow returns false.
    EXPECT_TRUE(browser.DestroyWindow());
    EXPECT_EQ(fake.browser(), nullptr);
    browser.Navigate2("https://gw/after");  // no browser: nothing happens
    EXPECT_FALSE(browser.DestroyWindow());
}

// UrlMkGetSessionOption reports the desktop's default agent until one is set, and an unknown
// option gives E_INVALIDARG. An agent set after the first browser exists reaches that browser too,
// as well as any created later.
TEST_F(FakeTrayBrowserTest, SessionUserAgentReachesExistingAndNewBrowsers) {
    fake.setDefaultUserAgent("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)");
    std::string agent;
    ASSERT_EQ(UrlMkGetSessionOption(URLMON_OPTION_USERAGENT, agent), S_OK);
    EXPECT_EQ(agent, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)");
    EXPECT_EQ(UrlMkGetSessionOption(0x1234, agent), E_INVALIDARG);

    PanelDlg panel;
    ASSERT_TRUE(panel.Create(p2ptoolkit::test::kPanelDialog));
    CWebBrowser2 first;
    ASSERT_TRUE(first.Create("", 0, RECT{0, 20, 10, 10}, &panel, 1024));
    ASSERT_EQ(UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, "Agent (X; KorvelConnect-2.4.2)"), S_OK);
    CWebBrowser2 second;
    ASSERT_TRUE(second.Create("", 0, RECT{0, 20, 10, 10}, &panel, 1025));
    ASSERT_EQ(fake.browsers().size(), 2u);
    EXPECT_EQ(fake.browsers()[0]->userAgent(), "Agent (X; KorvelConnect-2.4.2)");
    EXPECT_EQ(fake.browsers()[1]->userAgent(), "Agent (X; KorvelConnect-2.4.2)");
    ASSERT_EQ(UrlMkGetSessionOption(URLMON_OPTION_USERAGENT, agent), S_OK);
    EXPECT_EQ(agent, "Agent (X; KorvelConnect-2.4.2)");
}

// OpenURL hands one GET to the desktop, tagged with the agent string the session was built with.
// An empty URL fails and records nothing, so exactly one GET is recorded.
TEST_F(FakeTrayBrowserTest, InternetSessionHandsTheGetToTheDesktop) {
    CInternetSession session("Korvel mediation");
    EXPECT_TRUE(session.OpenURL("https://gw/mediation/disconnect"));
    EXPECT_FALSE(session.OpenURL(""));
    session.Close();
    ASSERT_EQ(fake.gets().size(), 1u);
    EXPECT_EQ(fake.gets()[0].url, "https://gw/mediation/disconnect");
    EXPECT_EQ(fake.gets()[0].agent, "Korvel mediation");
}
