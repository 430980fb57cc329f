// The browser panel and the settings dialog on the GTK desktop, against a
// fake portal of the test's own (127.0.0.1, a port the OS picks): the login
// POST, the pages that set the states, navigation errors and the log-off.
// Skipped when no display can be opened (the CI runs under xvfb-run).
//
// With P2P_SCREENSHOT_DIR set, the Screenshots test saves pictures of the
// settings dialog in both languages and of the panel into that folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app/configuration.h"
#include "app/localization.h"
#include "app/ui/configurationdlg.h"
#include "app/ui/uiresources.h"
#include "app/ui/webnavigatordlg.h"
#include "platform/gtk/gtkdesktop.h"
#include "platform/httpget.h"
#include "platform/messagequeue.h"
#include "platform/resources.h"
#include "platform/sessionoptions.h"
#include "tests/app/ui/uitest.h"
#include "tests/support/app/ui/fakeportal.h"
#include "tests/support/app/ui/portalsite.h"
#include "tests/support/platform/gtktest.h"
#include "tests/support/platform/system/temp_home.h"

using namespace korvelconnect;
using namespace p2ptoolkit::platform;

namespace {

using namespace p2ptoolkit::test;

void runFor(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    runUntil([&] { return std::chrono::steady_clock::now() >= deadline; });
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

class PanelGtkTest : public p2ptoolkit::test::GtkDesktopTest {
protected:
    void setUpOnDesktop() override {
        Configuration::destroy();
        setLanguageFlag(0);
    }
    void tearDownOnDesktop() override {
        // Closing the panel logs off once more: let that reach the portal.
        panel.reset();
        settings.reset();
        gtkDesktop()->finishBackgroundWork(30000);
        runFor(50);
        portal.reset();
        Configuration::destroy();
        setLanguageFlag(0);
    }

    // The settings of a portal at `site` ("http://127.0.0.1:port").
    void makeSettings(const std::string& site) {
        settings = std::make_unique<ConfigurationDlg>("");
        settings->m_url = site;
        settings->m_organization = "acme";
        settings->m_domain = "local";
        settings->m_login = "alice";
        settings->m_password = "secret";
        settings->m_resourceId = " 12 ";
        settings->splitUrl();
    }

    void makePanel() {
        panel = std::make_unique<WebNavigatorDlg>(settings.get(), &buttons);
        panel->setLogger(&logger);
        panel->setMediationNotify(&mediation);
        panel->setSslState(&ssl);
        ASSERT_TRUE(panel->Create(IDD_KORVELCONNECT));
    }

    bool logged(const std::string& line) const { return contains(logger.lines, line); }

    p2ptoolkit::test::RecordingLogger logger;
    p2ptoolkit::test::MediationRecorder mediation{logger};
    p2ptoolkit::test::SslRecorder ssl{logger};
    p2ptoolkit::test::ButtonRecorder buttons;
    std::unique_ptr<ConfigurationDlg> settings;
    std::unique_ptr<WebNavigatorDlg> panel;
    std::unique_ptr<p2ptoolkit::test::FakePortal> portal;
};

// Whether two pictures have the same size, layout and pixels.
bool samePixels(GdkPixbuf* a, GdkPixbuf* b) {
    const int width = gdk_pixbuf_get_width(a);
    const int height = gdk_pixbuf_get_height(a);
    const int channels = gdk_pixbuf_get_n_channels(a);
    if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b) ||
        channels != gdk_pixbuf_get_n_channels(b) || gdk_pixbuf_get_bits_per_sample(a) != 8 ||
        gdk_pixbuf_get_bits_per_sample(b) != 8) {
        return false;
    }
    const guchar* pa = gdk_pixbuf_read_pixels(a);
    const guchar* pb = gdk_pixbuf_read_pixels(b);
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(pa + static_cast<size_t>(y) * static_cast<size_t>(gdk_pixbuf_get_rowstride(a)),
                        pb + static_cast<size_t>(y) * static_cast<size_t>(gdk_pixbuf_get_rowstride(b)),
                        static_cast<size_t>(width) * static_cast<size_t>(channels)) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The program holds its pictures drawn at build time: each is the drawing of
// its own source (not of another picture's, nor of an older one), at the
// size its control expects.
TEST(UiResources, EveryPictureIsADrawingOfItsSourceOfTheSizeItsControlExpects) {
    registerUiResources();
    const struct {
        int id;
        const char* source;
        int width;
        int height;
    } cases[] = {
        {IDB_BANNER_EN, "banner_en", 348, 58},
        {IDB_BANNER_FR, "banner_fr", 348, 58},
        {IDB_OK_EN, "ok_en", 74, 22},
        {IDB_OK_FR, "ok_fr", 74, 22},
        {IDB_CANCEL_EN, "cancel_en", 74, 22},
        {IDB_CANCEL_FR, "cancel_fr", 74, 22},
        {IDB_LOGO, "logo", 124, 56},
        {IDB_HEADER, "header", 45, 20},
        {IDB_HIDE, "hide", 21, 20},
        {IDB_WORDMARK, "wordmark", 130, 20},
        {IDB_LAUNCH_FR, "launch_fr_up", 75, 20},
        {IDB_LAUNCH_FR_DOWN, "launch_fr_down", 75, 20},
        {IDB_LAUNCH_EN, "launch_en_up", 75, 20},
        {IDB_LAUNCH_EN_DOWN, "launch_en_down", 75, 20},
        {IDB_CLOSE_FR, "close_fr_up", 75, 20},
        {IDB_CLOSE_FR_DOWN, "close_fr_down", 75, 20},
        {IDB_CLOSE_EN, "close_en_up", 75, 20},
        {IDB_CLOSE_EN_DOWN, "close_en_down", 75, 20},
        {IDI_DISCONNECTED, "tray_off", 32, 32},
        {IDI_CONNECTED, "tray_on", 32, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string_view bytes = Resources::instance().image(c.id);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << "not a PNG";
        GdkPixbuf* pixbuf = imagePixbuf(c.id);  // decoded without a display
        ASSERT_NE(pixbuf, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), c.width);
        EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), c.height);

        GError* error = nullptr;
        const std::string path = std::string(P2P_UI_IMAGES_DIR "/") + c.source + ".svg";
        GdkPixbuf* source = gdk_pixbuf_new_from_file(path.c_str(), &error);
        ASSERT_NE(source, nullptr) << (error != nullptr ? error->message : path);
        EXPECT_TRUE(samePixels(pixbuf, source));
        g_object_unref(source);
    }
    // Each template's pictures and buttons name a registered picture.
    for (int dialog : {IDD_CONFIGURATION, IDD_KORVELCONNECT, IDD_ABOUT}) {
        const DialogTemplate* t = Resources::instance().dialog(dialog);
        ASSERT_NE(t, nullptr) << dialog;
        for (const ControlTemplate& control : t->controls) {
            if (control.imageId != 0) {
                EXPECT_TRUE(Resources::instance().hasImage(control.imageId)) << dialog << " " << control.id;
            }
        }
    }
}

TEST_F(PanelGtkTest, LoginPostThenPortalPagesGiveTheirStatusLinesAndLogOffCarriesTheSession) {
    portal = std::make_unique<p2ptoolkit::test::FakePortal>(&p2ptoolkit::test::portalSite);
    makeSettings(portal->site());
    makePanel();
    panel->slideIn();
    panel->connection("zo\xC3\xA9", "p&ss:w\xC3\xB6rd\xE2\x82\xAC");

    ASSERT_TRUE(runUntil([&] { return logged("[STATUS] FULLY_LOGGED"); })) << ::testing::PrintToString(logger.lines);
    EXPECT_EQ(logger.lines, (std::vector<std::string>{"[DEBUG] WebNavigator::connection begin",
                                                      "[DEBUG] WebNavigator::connection end", "[STATUS] AUTHENTICATED",
                                                      "[STATUS] HOSTCHECKING", "[STATUS] FULLY_LOGGED"}));

    const std::vector<p2ptoolkit::test::PortalRequest> requests = portal->requests();
    ASSERT_GE(requests.size(), 4u);
    const p2ptoolkit::test::PortalRequest& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/mediation/postauth");
    EXPECT_EQ(post.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.body,
              "orgname=acme&domainid=local&login=zo%C3%A9&password%3Autf-8%3Austring=p%26ss%3Aw%C3%B6rd%E2%82%AC"
              "&resource=12&language=fr");
    EXPECT_EQ(post.header("user-agent"), clientUserAgent(gtkDesktop()->defaultUserAgent()));
    EXPECT_NE(post.header("user-agent").find("; KorvelConnect-2.4.2)"), std::string::npos);
    EXPECT_EQ(requests[1].target, "/mediation/server");
    EXPECT_EQ(requests[1].header("cookie"), "SID=s3ss10n");
    EXPECT_TRUE(panel->isConnected());

    // Log-off: the browser's own request and the GET of the client, both
    // within the session.
    logger.lines.clear();
    const size_t before = portal->requests().size();
    panel->disconnection();
    ASSERT_TRUE(runUntil([&] { return portal->count("/mediation/disconnect") == 2; }));
    bool clientGet = false;
    const std::vector<p2ptoolkit::test::PortalRequest> all = portal->requests();
    for (size_t i = before; i < all.size(); ++i) {
        EXPECT_EQ(all[i].method, "GET");
        EXPECT_EQ(all[i].target, "/mediation/disconnect");
        EXPECT_EQ(all[i].header("cookie"), "SID=s3ss10n");
        clientGet = clientGet || all[i].header("user-agent") == "Korvel mediation";
    }
    EXPECT_TRUE(clientGet);
    EXPECT_FALSE(panel->isConnected());
    EXPECT_EQ(logger.lines.size(), 4u);
}

TEST_F(PanelGtkTest, FailedLoginsAreLoggedByErrorNameAndAddress) {
    p2ptoolkit::test::FakePortal missing([](const p2ptoolkit::test::PortalRequest&) {
        p2ptoolkit::test::PortalResponse r;
        r.status = 404;
        r.body = "<html><body><p id=\"errorPostAuth\">no such portal</p></body></html>";
        return r;
    });
    const struct {
        std::string site;
        std::string name;
    } cases[] = {
        {missing.site(), "HTTP_STATUS_NOT_FOUND"},
        {"http://127.0.0.1:" + std::to_string(p2ptoolkit::test::FakePortal::closedPort()), "INET_E_CANNOT_CONNECT"},
    };
    for (const auto& c : cases) {
        logger.lines.clear();
        makeSettings(c.site);
        makePanel();
        panel->connection("", "");
        const std::string expected = "[ERROR] " + c.name + " " + c.site + "/mediation/postauth";
        ASSERT_TRUE(runUntil([&] { return logged(expected); })) << ::testing::PrintToString(logger.lines);
        // A failed load sets no state, even with the error marker in its page.
        runFor(300);
        for (const std::string& line : logger.lines) {
            EXPECT_EQ(line.rfind("[STATUS] ", 0), std::string::npos) << line;
        }
        panel.reset();
    }
}

TEST_F(PanelGtkTest, AnUnreachablePortalGivesTheErrorPageInTheInterfaceLanguage) {
    const std::string site = "http://127.0.0.1:" + std::to_string(p2ptoolkit::test::FakePortal::closedPort());
    const struct {
        int32_t flag;
        std::string lang;
        std::string reason;
        std::string retry;
    } cases[] = {
        {0, "fr", "La connexion au serveur a échoué.", "Réessayer"},
        {1, "en", "The connection to the server failed.", "Try again"},
    };
    for (const auto& c : cases) {
        setLanguageFlag(c.flag);
        logger.lines.clear();
        makeSettings(site);
        makePanel();
        panel->slideIn();
        panel->connection("", "");
        WebKitWebView* view = webViewOf(*panel);
        ASSERT_NE(view, nullptr);
        std::string reason;
        ASSERT_TRUE(runUntil([&] {
            reason = evaluate(view,
                              "document.getElementById('reason') ? "
                              "document.getElementById('reason').textContent : ''");
            return !reason.empty();
        })) << c.flag;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(evaluate(view, "document.documentElement.lang"), c.lang);
        EXPECT_EQ(evaluate(view, "document.getElementById('url').textContent"), site + "/mediation/postauth");
        EXPECT_EQ(evaluate(view, "document.getElementById('retry').textContent"), c.retry);
        // The status line of the failure is written as before, and the page sets no state.
        EXPECT_TRUE(logged("[ERROR] INET_E_CANNOT_CONNECT " + site + "/mediation/postauth"));
        for (const std::string& line : logger.lines) {
            EXPECT_EQ(line.rfind("[STATUS] ", 0), std::string::npos) << line;
        }
        panel.reset();
    }
}

TEST_F(PanelGtkTest, AResourceOpensItsWindowInTheSessionAndLogOffClosesIt) {
    portal = std::make_unique<p2ptoolkit::test::FakePortal>(&p2ptoolkit::test::portalSite);
    makeSettings(portal->site());
    makePanel();
    panel->slideIn();
    panel->connection("", "");
    ASSERT_TRUE(runUntil([&] { return logged("[STATUS] FULLY_LOGGED"); })) << ::testing::PrintToString(logger.lines);

    const std::string title = "Bureau distant poste-042";
    evaluate(webViewOf(*panel), "document.getElementById('launch').click(); ''");
    ASSERT_TRUE(runUntil([&] { return windowsTitled(title).size() == 1; }));
    const std::vector<p2ptoolkit::test::PortalRequest> requests = portal->requests();
    const auto launch = std::find_if(requests.begin(), requests.end(),
                                     [](const auto& r) { return r.target == "/mediation/launch?id=42"; });
    ASSERT_NE(launch, requests.end());
    EXPECT_EQ(launch->header("cookie"), "SID=s3ss10n");
    // No status line for the window; the panel stays on its page.
    EXPECT_FALSE(std::any_of(logger.lines.begin(), logger.lines.end(), [](const std::string& l) {
        return l.find("pop-up") != std::string::npos;
    })) << ::testing::PrintToString(logger.lines);
    EXPECT_EQ(mediation.state, 4);

    panel->disconnection();
    EXPECT_EQ(windowsTitled(title).size(), 0u);
}

TEST_F(PanelGtkTest, TheLogOffGetGoesThroughTheProxyTheDesktopChooses) {
    portal = std::make_unique<p2ptoolkit::test::FakePortal>(&p2ptoolkit::test::portalSite);
    p2ptoolkit::test::FakePortal proxy([](const p2ptoolkit::test::PortalRequest&) {
        p2ptoolkit::test::PortalResponse r;
        r.body = "bye";
        return r;
    });
    GProxyResolver* resolver =
        g_simple_proxy_resolver_new(("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), nullptr);
    gtkDesktop()->setProxyResolver(resolver);
    g_object_unref(resolver);

    makeSettings(portal->site());
    makePanel();
    panel->connection("", "");
    ASSERT_TRUE(runUntil([&] { return logged("[STATUS] FULLY_LOGGED"); })) << ::testing::PrintToString(logger.lines);
    panel->disconnection();
    gtkDesktop()->finishBackgroundWork(30000);
    gtkDesktop()->setProxyResolver(nullptr);

    const std::vector<p2ptoolkit::test::PortalRequest> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, portal->site() + "/mediation/disconnect");
    EXPECT_EQ(requests[0].header("cookie"), "SID=s3ss10n");
    EXPECT_EQ(requests[0].header("user-agent"), "Korvel mediation");
    // The browser's own log-off request went its own way.
    EXPECT_TRUE(runUntil([&] { return portal->count("/mediation/disconnect") == 1; }));
}

TEST_F(PanelGtkTest, AHungPortalHoldsUpNeitherTheLogOffNorTheLoop) {
    portal = std::make_unique<p2ptoolkit::test::FakePortal>([](const p2ptoolkit::test::PortalRequest& request) {
        p2ptoolkit::test::PortalResponse r;
        r.hang = request.target == "/mediation/disconnect";
        r.body = "<html><body>ok</body></html>";
        return r;
    });
    makeSettings(portal->site());
    makePanel();
    panel->connection("", "");
    ASSERT_TRUE(runUntil([&] { return portal->count("/mediation/postauth") == 1; }));

    panel->disconnection();
    // The call has come back while the portal has not answered: the GET runs
    // in the background (its cookie look-up first, on the loop).
    EXPECT_GT(gtkDesktop()->pendingCookieLookups() + BackgroundTasks::instance().running(), 0);
    bool posted = false;
    MessageQueue::instance().postTask([&] { posted = true; });
    EXPECT_TRUE(runUntil([&] { return posted; }));
    ASSERT_TRUE(runUntil([&] { return portal->count("/mediation/disconnect") == 2; }));
    EXPECT_GT(BackgroundTasks::instance().running(), 0);
    // Once the portal goes, so does the request.
    panel.reset();
    portal.reset();
    EXPECT_TRUE(BackgroundTasks::instance().waitIdle(30000));
}

TEST_F(PanelGtkTest, Screenshots) {
    const char* folder = std::getenv("P2P_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') {
        GTEST_SKIP() << "P2P_SCREENSHOT_DIR not set";
    }
    const auto snapshot = [&](CWnd& wnd, const std::string& name) {
        saveScreenshot(wnd, std::string(folder) + "/" + name + ".png");
    };

    p2ptoolkit::test::TempHome home;
    Configuration::instance().setUrl("https://gw.example.com");
    Configuration::instance().setOrganization("acme");
    Configuration::instance().setLogin("alice");
    Configuration::instance().setPassword("secret");
    Configuration::instance().setAutoConnect(true);
    {
        ConfigurationDlg dlg("");
        ASSERT_TRUE(dlg.Create(IDD_CONFIGURATION));
        dlg.CenterWindow();
        dlg.ShowWindow(SW_SHOW);
        snapshot(dlg, "settings-fr");
        gtk_combo_box_set_active(GTK_COMBO_BOX(gtkWindowOf(dlg).controlWidget(1016)), 1);
        snapshot(dlg, "settings-en");
        dlg.DestroyWindow();
    }
    setLanguageFlag(0);

    portal = std::make_unique<p2ptoolkit::test::FakePortal>(&p2ptoolkit::test::portalSite);
    makeSettings(portal->site());
    makePanel();
    panel->slideIn();
    snapshot(*panel, "panel-disconnected");
    panel->connection("", "");
    ASSERT_TRUE(runUntil([&] { return logged("[STATUS] FULLY_LOGGED"); }));
    runFor(500);
    snapshot(*panel, "panel-connected");

    // The portal gone: the error page in the panel.
    panel.reset();
    makeSettings("http://127.0.0.1:" + std::to_string(p2ptoolkit::test::FakePortal::closedPort()));
    makePanel();
    panel->slideIn();
    panel->connection("", "");
    ASSERT_TRUE(
        runUntil([&] { return !evaluate(webViewOf(*panel), "document.getElementById('retry') ? 'up' : ''").empty(); }));
    runFor(300);
    snapshot(*panel, "panel-error-fr");
}
