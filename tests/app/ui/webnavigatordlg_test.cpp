// The browser panel through the recording desktop: docking, the login POST,
// the log-off, the page events and the buttons.
#include "app/ui/webnavigatordlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/configuration.h"
#include "app/localization.h"
#include "app/ui/configurationdlg.h"
#include "app/ui/uiresources.h"
#include "platform/sessionoptions.h"
#include "tests/app/ui/uitest.h"
#include "tests/support/platform/fakedesktop.h"

using namespace korvelconnect;
using namespace p2ptoolkit::platform;
using namespace p2ptoolkit::test;

namespace {

// Begin and end lines of a connection; the reconnection test splices the log-off lines between
// them.
const std::vector<std::string> kConnectionLines = {"[DEBUG] WebNavigator::connection begin",
                                                   "[DEBUG] WebNavigator::connection end"};
// The complete log-off sequence; when no request is sent, only its first and last lines are
// expected.
const std::vector<std::string> kLogOffLines = {
    "[DEBUG] WebNavigator::disconnection begin",
    "[DEBUG] WebNavigator::connection call Navigate2 disconnectionUrl",
    "[DEBUG] WebNavigator::connection call session.OpenURL disconnectionUrl",
    "[DEBUG] WebNavigator::disconnection end",
};

// Each test gets a fresh fake desktop, recorders and settings, and builds its panel only when it
// calls createPanel, after choosing the language or configuration.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is a singleton, so destroying it here and in TearDown keeps a setting
        // such as setDoNotLogOff from reaching other tests.
        Configuration::destroy();
        setLanguageFlag(0);
        settings = std::make_unique<ConfigurationDlg>("");
        settings->m_url = "https://gw.example.com/portal/";
        settings->m_organization = "acme";
        settings->m_domain = "local";
        settings->m_login = "alice";
        settings->m_password = "secret";
        // After the split, the requests below go to the host's /mediation/ paths, not under
        // /portal/.
        settings->splitUrl();
    }
    void TearDown() override {
        // The panel is reset first because it was built with a raw pointer to the settings.
        panel.reset();
        settings.reset();
        Configuration::destroy();
        setLanguageFlag(0);
    }

    void createPanel() {
        panel = std::make_unique<WebNavigatorDlg>(settings.get(), &buttons);
        // The logger and state recorders are attached before Create so that every line and state
        // the panel produces reaches them.
        panel->setLogger(&logger);
        panel->setMediationNotify(&mediation);
        panel->setSslState(&ssl);
        ASSERT_TRUE(panel->Create(IDD_KORVELCONNECT));
        window = desktop.window(IDD_KORVELCONNECT);
        ASSERT_NE(window, nullptr);
    }

    const FakeWindow::Control& control(int id) const { return *window->control(id); }

    // Control 1018 is the button that toggles the connection and 1023 the progress bar; once
    // disconnected, the bar is hidden and the button shows the launch images of the current
    // language.
    void expectDisconnectedLook(int launchUp, int launchDown) {
        for (int picture : {1034, 1021}) {
            EXPECT_TRUE(control(picture).visible) << picture;
            EXPECT_TRUE(control(picture).enabled) << picture;
        }
        EXPECT_FALSE(control(1023).visible);
        EXPECT_EQ(control(1018).image, launchUp);
        EXPECT_EQ(control(1018).pressedImage, launchDown);
        EXPECT_TRUE(control(1018).enabled);
        EXPECT_FALSE(panel->isConnected());
    }

    // Declared first, so the fake desktop is built before the panel's windows and destroyed after
    // them; the recorders follow the logger they take, since members are built in declaration
    // order.
    FakeDesktop desktop;
    p2ptoolkit::test::RecordingLogger logger;
    p2ptoolkit::test::MediationRecorder mediation{logger};
    p2ptoolkit::test::SslRecorder ssl{logger};
    p2ptoolkit::test::ButtonRecorder buttons;
    std::unique_ptr<ConfigurationDlg> settings;
    std::unique_ptr<WebNavigatorDlg> panel;
    FakeWindow* window = nullptr;
};

}  // namespace

// "; KorvelConnect-2.4.2" is inserted before every ')', so "A (x) B (y) C" gets two marks; a
// string without a parenthesis, empty included, is replaced by the mark alone.
TEST(ClientUserAgent, EveryClosingParenthesisGetsTheClientMark) {
    const struct {
        const char* system;
        const char* expected;
    } cases[] = {
        {"Mozilla/5.0 (X11; Linux x86_64)", "Mozilla/5.0 (X11; Linux x86_64; KorvelConnect-2.4.2)"},
        {"A (x) B (y) C", "A (x; KorvelConnect-2.4.2) B (y; KorvelConnect-2.4.2) C"},
        {"Plain/1.0", "KorvelConnect-2.4.2"},
        {"", "KorvelConnect-2.4.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clientUserAgent(c.system), c.expected) << c.system;
    }
}

// The right edge is pinned to the given screen width (1280) and the width to 326, from left 954.
// Only the top moves: a height below 170 is raised to it, so top 700 or 631 with bottom 800
// becomes 630.
TEST(PanelSizing, StaysAgainstTheRightEdgeAtItsWidthAndAtLeastItsMinimumHeight) {
    const struct {
        RECT dragged;
        RECT expected;
    } cases[] = {
        {{900, 300, 1100, 800}, {954, 300, 1280, 800}},  // narrower and off the edge
        {{100, 300, 1300, 800}, {954, 300, 1280, 800}},  // wider
        {{954, 700, 1280, 800}, {954, 630, 1280, 800}},  // too low: the top goes up
        {{954, 630, 1280, 800}, {954, 630, 1280, 800}},  // exactly the minimum
        {{954, 631, 1280, 800}, {954, 630, 1280, 800}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(constrainPanelSizing(c.dragged, 1280), c.expected) << c.dragged.left << "," << c.dragged.top;
    }
}

TEST_F(PanelTest, StartsHiddenAndDisconnectedWithTheButtonsOfItsLanguage) {
    const struct {
        int32_t flag;
        int launchUp;
        int launchDown;
    } cases[] = {{0, IDB_LAUNCH_FR, IDB_LAUNCH_FR_DOWN}, {1, IDB_LAUNCH_EN, IDB_LAUNCH_EN_DOWN}};
    for (const auto& c : cases) {
        setLanguageFlag(c.flag);
        // The session options are reset so that the user-agent check sees the value set by this
        // iteration's panel.
        resetSessionOptions();
        createPanel();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->title(), "Korvel Connect");
        EXPECT_EQ(control(1020).image, IDB_HIDE);
        expectDisconnectedLook(c.launchUp, c.launchDown);
        // The user agent of every browser of the program carries the client's mark.
        EXPECT_EQ(sessionUserAgent(), clientUserAgent(desktop.defaultUserAgent()));
        // The panel is dropped so that the next language gets a new window and new buttons.
        panel.reset();
    }
}

TEST_F(PanelTest, SlideInDocksTheFadedInPanelAtTheBottomRightOfTheWorkArea) {
    // The screen is 1600x1200, but the work area ends at 1560 and 1160, and the panel docks
    // against those edges.
    desktop.setScreen(RECT{0, 0, 1600, 1200}, RECT{48, 30, 1560, 1160});
    createPanel();
    const RECT before = window->rect();
    panel->slideIn();
    const RECT after = window->rect();
    EXPECT_EQ(after, (RECT{1560 - before.width(), 1160 - before.height(), 1560, 1160}));
    EXPECT_TRUE(window->isVisible());
    // Faded in, and not shown at once over the fade.
    EXPECT_EQ(window->visibilityLog(), std::vector<std::string>{"fade-in"});
    ASSERT_EQ(window->animations().size(), 1u);
    EXPECT_EQ(window->animations()[0].milliseconds, 1000u);
    EXPECT_EQ(window->animations()[0].flags, AW_BLEND);
}

TEST_F(PanelTest, ConnectionPostsTheLoginFromAFreshBrowserAndShowsNothingByItself) {
    createPanel();
    // Empty login and password make the panel take alice and secret from the settings, as the body
    // below shows.
    panel->connection("", "");

    EXPECT_EQ(logger.lines, kConnectionLines);
    FakeWebBrowser* browser = desktop.browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->registeredAsBrowser());
    EXPECT_TRUE(browser->isVisible());
    // Below the header row, down to the progress bar.
    const RECT panelRect = window->rect();
    // The progress bar's rectangle in dialog units, converted for an 8-point font, gives the
    // browser's bottom edge; the browser spans the full width of the panel from y = 20.
    const RECT progress = DialogUnits::forFont(8).toPixels(0, 291, 223, 7);
    EXPECT_EQ(browser->rect(), (RECT{0, 20, panelRect.width(), progress.top}));
    ASSERT_EQ(browser->navigations().size(), 1u);
    const FakeWebBrowser::Navigation& post = browser->navigations()[0];
    EXPECT_TRUE(post.post);
    EXPECT_EQ(post.url, "https://gw.example.com/mediation/postauth");
    // The password field name "password:utf-8:ustring" arrives with its colons as %3A, resource is
    // left empty, and flag 0 sends language fr.
    EXPECT_EQ(post.body,
              "orgname=acme&domainid=local&login=alice&password%3Autf-8%3Austring=secret&resource=&language=fr");

    for (int picture : {1034, 1021}) {
        EXPECT_FALSE(control(picture).visible) << picture;
        EXPECT_FALSE(control(picture).enabled) << picture;
    }
    EXPECT_TRUE(control(1023).visible);
    EXPECT_EQ(control(1018).image, IDB_CLOSE_FR);
    EXPECT_EQ(control(1018).pressedImage, IDB_CLOSE_FR_DOWN);
    EXPECT_TRUE(panel->isConnected());

    // A connection in hidden mode must not show the panel: only slideIn does.
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->visibilityLog().empty());
}

TEST_F(PanelTest, LoginAndPasswordGivenToTheConnectionWinOverTheSettings) {
    setLanguageFlag(1);
    createPanel();
    // UTF-8 input is percent-encoded byte by byte (é becomes %C3%A9), and the & and : inside the
    // password become %26 and %3A so they cannot split the body.
    panel->connection("zo\xC3\xA9", "p&ss:w\xC3\xB6rd");
    ASSERT_NE(desktop.browser(), nullptr);
    ASSERT_EQ(desktop.browser()->navigations().size(), 1u);
    EXPECT_EQ(desktop.browser()->navigations()[0].body,
              "orgname=acme&domainid=local&login=zo%C3%A9&password%3Autf-8%3Austring=p%26ss%3Aw%C3%B6rd"
              "&resource=&language=en");
    EXPECT_EQ(control(1018).image, IDB_CLOSE_EN);
}

TEST_F(PanelTest, DisconnectionLogsOffThroughTheBrowserAndABackgroundGet) {
    createPanel();
    panel->connection("", "");
    logger.lines.clear();
    // Log-off takes two paths: a GET navigation in the panel's own browser and a separate
    // background GET with its own agent string, both to /mediation/disconnect.
    panel->disconnection();

    EXPECT_EQ(logger.lines, kLogOffLines);
    FakeWebBrowser* browser = desktop.browser();
    ASSERT_NE(browser, nullptr);  // kept, hidden, until the next connection
    EXPECT_FALSE(browser->isVisible());
    ASSERT_EQ(browser->navigations().size(), 2u);
    EXPECT_FALSE(browser->navigations()[1].post);
    EXPECT_EQ(browser->navigations()[1].url, "https://gw.example.com/mediation/disconnect");
    ASSERT_EQ(desktop.gets().size(), 1u);
    EXPECT_EQ(desktop.gets()[0].url, "https://gw.example.com/mediation/disconnect");
    EXPECT_EQ(desktop.gets()[0].agent, "Korvel mediation");
    // The windows the portal's pages opened go with the session.
    EXPECT_EQ(browser->popupClosings(), 1);
    expectDisconnectedLook(IDB_LAUNCH_FR, IDB_LAUNCH_FR_DOWN);
}

TEST_F(PanelTest, TheBrowsersErrorPageSpeaksTheInterfaceLanguage) {
    const struct {
        int32_t flag;
        std::string language;
        std::string retry;
    } cases[] = {{0, "fr", "Réessayer"}, {1, "en", "Try again"}, {2, "en", "Try again"}};
    for (const auto& c : cases) {
        setLanguageFlag(c.flag);
        createPanel();
        panel->connection("", "");
        ASSERT_NE(desktop.browser(), nullptr);
        EXPECT_EQ(desktop.browser()->errorTexts().language, c.language) << c.flag;
        EXPECT_EQ(desktop.browser()->errorTexts().retry, c.retry) << c.flag;
        panel.reset();
    }
}

TEST_F(PanelTest, WithoutLogOffDisconnectingSendsNothing) {
    // With log-off disabled, neither the navigation nor the background GET is sent; only the begin
    // and end lines remain.
    Configuration::instance().setDoNotLogOff(true);
    createPanel();
    panel->connection("", "");
    logger.lines.clear();
    panel->disconnection();
    EXPECT_EQ(logger.lines, (std::vector<std::string>{kLogOffLines.front(), kLogOffLines.back()}));
    EXPECT_EQ(desktop.browser()->navigations().size(), 1u);
    EXPECT_TRUE(desktop.gets().empty());
    // The panel's session is over for the user: its windows close all the same.
    EXPECT_EQ(desktop.browser()->popupClosings(), 1);
}

TEST_F(PanelTest, DisconnectingBeforeAnyConnectionOnlyResetsThePanel) {
    createPanel();
    panel->disconnection();
    EXPECT_EQ(logger.lines, (std::vector<std::string>{kLogOffLines.front(), kLogOffLines.back()}));
    // No browser existed, so disconnecting creates none and sends nothing.
    EXPECT_EQ(desktop.browsersCreated(), 0);
    EXPECT_TRUE(desktop.gets().empty());
    expectDisconnectedLook(IDB_LAUNCH_FR, IDB_LAUNCH_FR_DOWN);
}

TEST_F(PanelTest, ConnectingAgainLogsTheFirstSessionOffAndPostsFromAFreshBrowser) {
    createPanel();
    panel->connection("", "");
    panel->connection("", "");

    // Order: the first connection's begin and end, the second's begin, the whole log-off of the
    // first session, then the second's end.
    std::vector<std::string> expected = {kConnectionLines.front(), kConnectionLines.back(), kConnectionLines.front()};
    expected.insert(expected.end(), kLogOffLines.begin(), kLogOffLines.end());
    expected.push_back(kConnectionLines.back());
    EXPECT_EQ(logger.lines, expected);
    EXPECT_EQ(desktop.gets().size(), 1u);
    // Two browsers were created but only one is alive, and its only navigation is the new login
    // POST.
    EXPECT_EQ(desktop.browsersCreated(), 2);
    ASSERT_EQ(desktop.browsers().size(), 1u);
    ASSERT_EQ(desktop.browser()->navigations().size(), 1u);
    EXPECT_TRUE(desktop.browser()->navigations()[0].post);
    EXPECT_TRUE(panel->isConnected());
}

TEST_F(PanelTest, DestroyingThePanelLogsOffAndClosesTheBrowser) {
    createPanel();
    panel->connection("", "");
    // Destroying a connected panel sends the log-off GET and releases the browser.
    panel->DestroyWindow();
    EXPECT_EQ(desktop.gets().size(), 1u);
    EXPECT_TRUE(desktop.browsers().empty());
    EXPECT_EQ(panel->browser(), nullptr);
}

// The mediation recorder logs every state it is given, changed or not. The same no-resource URL is
// logged as HOSTCHECKING_FAILED after HOSTCHECKING but as NO_RESOURCES after FULLY_LOGGED, so the
// result depends on the earlier state. The /portal/ path and an unparsable address log nothing.
TEST_F(PanelTest, PageEventsSetTheStatesAndErrorsAreLoggedByName) {
    createPanel();
    panel->connection("", "");
    FakeWebBrowser* browser = desktop.browser();
    ASSERT_NE(browser, nullptr);
    const std::string site = "https://gw.example.com";
    enum Kind { Navigated, Document, Error };
    const struct {
        Kind kind;
        std::string url;
        std::optional<std::string> body;
        int32_t code;
        std::vector<std::string> lines;
        // clang-format off
    } steps[] = {
        {Navigated, site + "/mediation/server", {}, 0, {"[STATUS] AUTHENTICATED"}},
        {Navigated, site + "/mediation/hostchecker/check", {}, 0, {"[STATUS] HOSTCHECKING"}},
        {Navigated, site + "/mediation/disconnect/?error=errorNoResourceAvailable", {}, 0,
         {"[STATUS] HOSTCHECKING_FAILED"}},
        {Navigated, site + "/mediation/resources", {}, 0, {"[STATUS] FULLY_LOGGED"}},
        {Navigated, site + "/mediation/disconnect/?error=errorNoResourceAvailable", {}, 0, {"[STATUS] NO_RESOURCES"}},
        {Navigated, site + "/mediation/disconnect?error=errorLockedAccount", {}, 0,
         {"[STATUS] AUTHENTICATION_FAILED", "[STATUS] LOCKED_ACCOUNT"}},
        {Navigated, site + "/portal/mediation/server", {}, 0, {}},
        {Navigated, "not an address", {}, 0, {}},
        // The browser engine writes attributes back in double quotes.
        {Document, site + "/mediation/postauth", "<div id=\"errorPostAuth\">refused</div>", 0,
         {"[STATUS] AUTHENTICATION_FAILED"}},
        {Document, site + "/mediation/postauth", "<div id=\"welcome\"></div>", 0, {}},
        {Document, site + "/mediation/postauth", std::nullopt, 0, {}},
        {Document, site + "/mediation/eventpolling", "<p id=\"disconnectEventPollingMessage\"></p>", 0,
         {"[SSLSTATUS] EXPIRED"}},
        {Error, site + "/mediation/missing", {}, 404, {"[ERROR] HTTP_STATUS_NOT_FOUND " + site + "/mediation/missing"}},
        {Error, site + "/x", {}, INET_E_CANNOT_CONNECT, {"[ERROR] INET_E_CANNOT_CONNECT " + site + "/x"}},
        {Error, site + "/x", {}, 416, {}},
    };
    // clang-format on
    for (const auto& step : steps) {
        // Cleared before each event so that each row compares only the lines its own event
        // produced.
        logger.lines.clear();
        switch (step.kind) {
            case Navigated:
                browser->fireNavigateComplete2(step.url);
                break;
            case Document:
                browser->fireDocumentComplete(step.url, step.body);
                break;
            case Error:
                browser->fireNavigateError(step.url, step.code);
                break;
        }
        // Error codes are logged by name with the URL; 416 produces no line at all.
        EXPECT_EQ(logger.lines, step.lines) << step.url << " " << step.body.value_or("<no body>");
    }
    // The event-polling row left the SSL state at 2, the value logged as EXPIRED.
    EXPECT_EQ(ssl.state, 2);
}

TEST_F(PanelTest, ProgressBarFollowsTheBrowser) {
    createPanel();
    panel->connection("", "");
    // The maximum is taken from the low 16 bits: 0x10064 gives 0x64, so the range is 0 to 100 with
    // position 30.
    desktop.browser()->fireProgressChange(30, 0x10064);  // the low 16 bits: 100
    EXPECT_EQ(control(1023).rangeLower, 0);
    EXPECT_EQ(control(1023).rangeUpper, 100);
    EXPECT_EQ(control(1023).position, 30);
}

TEST_F(PanelTest, ButtonsReachTheMainDialogAndKeysReachThePage) {
    createPanel();
    panel->slideIn();
    // 1018 reaches connectToggle and 1020 reaches showToggle on the main dialog, each counted
    // once.
    EXPECT_TRUE(window->click(1018));
    EXPECT_TRUE(window->click(1020));
    EXPECT_EQ(buttons.connectToggles, 1);
    EXPECT_EQ(buttons.showToggles, 1);
    // Enter and Escape belong to the page shown, not to the panel.
    EXPECT_FALSE(window->pressKey(VK_RETURN));
    EXPECT_FALSE(window->pressKey(VK_ESCAPE));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PanelTest, BrowserNoticesAreLoggedAndTheNextConnectionGetsAFreshBrowser) {
    createPanel();
    panel->connection("", "");
    logger.lines.clear();
    desktop.browser()->fireBrowserNotice("web process crashed");
    EXPECT_EQ(logger.lines, std::vector<std::string>{"[DEBUG] WebNavigator::browser web process crashed"});
    panel->connection("", "");
    // After the notice, the next connection builds a second browser rather than reusing the first.
    EXPECT_EQ(desktop.browsersCreated(), 2);
}
