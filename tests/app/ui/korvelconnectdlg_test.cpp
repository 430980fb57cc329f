// The main dialog and the application object on the recording desktop, in
// this process, each test inside a network namespace of its own: the
// start-up sequence, the tray icon and its menu by state, the tray and
// system commands, the control channel's calls from other threads, and the
// shutdown.
#include "app/ui/korvelconnectdlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/commandline.h"
#include "app/configuration.h"
#include "app/controlchannel.h"
#include "app/localization.h"
#include "app/program/programstatics.h"
#include "app/sessionstates.h"
#include "app/ui/configurationdlg.h"
#include "app/ui/korvelconnectapp.h"
#include "app/ui/resourceids.h"
#include "app/ui/uiresources.h"
#include "app/ui/webnavigatordlg.h"
#include "platform/messagequeue.h"
#include "platform/sessionoptions.h"
#include "platform/shellnotify.h"
#include "tests/support/app/program/ownnetwork.h"
#include "tests/support/app/program/udplistener.h"
#include "tests/support/eventually.h"
#include "tests/support/platform/fakedesktop.h"
#include "tests/support/platform/system/temp_home.h"
#include "toolkit/libs/xmlrpc/client.h"

using namespace korvelconnect;
using namespace p2ptoolkit::test;
using namespace p2ptoolkit::platform;
using p2ptoolkit::xmlrpc::Value;

namespace {

const std::string kClosedTip = std::string("Korvel Connect\n") + "Closed";
const std::string kLaunchedTip = std::string("Korvel Connect\n") + "Launched";

std::vector<MenuItem> menuOf(std::initializer_list<std::pair<UINT, const char*>> entries) {
    std::vector<MenuItem> items;
    for (const auto& [id, text] : entries) {
        MenuItem item;
        if (id == 0) {
            item.flags = MF_SEPARATOR;
        } else {
            item.id = id;
            item.text = text;
        }
        items.push_back(item);
    }
    return items;
}

const std::vector<MenuItem> kDisconnectedMenu = menuOf(
    {{ID_LAUNCH, "Launch"}, {ID_CONFIGURATION, "Configuration"}, {0, ""}, {ID_ABOUT, "About"}, {ID_QUIT, "Quit"}});
const std::vector<MenuItem> kConnectedMenu =
    menuOf({{ID_CLOSE, "Close"}, {ID_CONFIGURATION, "Configuration"}, {0, ""}, {ID_ABOUT, "About"}, {ID_QUIT, "Quit"}});

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configuration::destroy();
        setLanguageFlag(1);  // English texts
        resetSessionOptions();
        MessageQueue::instance().clear();
        MessageQueue::instance().setQuitHandler([this](int code) { quitCode = code; });
    }
    void TearDown() override {
        dialog.reset();
        MessageQueue::instance().setQuitHandler(nullptr);
        MessageQueue::instance().clear();
        removeAllTrayIcons();
        Configuration::destroy();
        setLanguageFlag(0);
    }

    // Settings through the command line; the status lines to `logger`.
    void configure(const std::string& arguments) { configure(arguments, logger); }
    void configure(const std::string& arguments, const UdpListener& to) {
        launchOptions =
            applyCommandLine(arguments + " --loggerPort=" + std::to_string(to.port()), Configuration::instance());
    }
    static std::string completeSettings() { return "--url=https://gw.example.com/ --organization=acme --language=1"; }

    void start() {
        dialog = std::make_unique<KorvelConnectDlg>(launchOptions.file, launchOptions.login, launchOptions.password,
                                                    launchOptions.commandMode);
        ASSERT_TRUE(dialog->Create(IDD_KORVELCONNECT));
        desktop.pump();
    }

    FakeWindow* settingsWindow() const { return desktop.window(IDD_CONFIGURATION); }
    FakeWindow* panelWindow() const {
        // The newest window of template 150 is the panel (the dialog's own came first).
        return dialog->browserPanel() != nullptr ? static_cast<FakeWindow*>(dialog->browserPanel()->window()) : nullptr;
    }
    FakeTrayIcon* tray() const { return desktop.trayIcon(); }

    // Whether `call` succeeds within a minute (the channel's thread opens its
    // listener after the start-up has gone on).
    static bool answersSoon(bool (*call)(const ControlPorts&)) {
        return eventually([&] { return call(ControlPorts()); });
    }

    // Waits for the status lines to arrive (they travel as datagrams).
    bool logged(const std::string& line, size_t count = 1) { return logger.waitFor(line, 30000, count); }

    // Pumps until `done` holds, for calls that other threads post.
    template <typename Predicate>
    bool pumpUntil(Predicate done) {
        return eventually(done, kGenerousWait, [this] { return desktop.pump() != 0; });
    }

    // Right-clicks the tray icon: the menu shown.
    std::vector<MenuItem> rightClick(UINT choice = 0) {
        desktop.setMenuChoice(choice);
        const size_t before = desktop.menus().size();
        tray()->mouse(WM_RBUTTONUP);
        desktop.pump();
        desktop.setMenuChoice(0);
        return desktop.menus().size() > before ? desktop.menus().back() : std::vector<MenuItem>();
    }

    p2ptoolkit::test::TempHome home;  // the settings file goes to a private home
    FakeDesktop desktop;
    UdpListener logger;
    LaunchOptions launchOptions;
    std::unique_ptr<KorvelConnectDlg> dialog;
    int quitCode = -1;
};

}  // namespace

TEST_F(MainDialogTest, StartUpByTheSettings) {
    P2P_IN_OWN_NETWORK();
    const struct {
        const char* arguments;
        bool settingsShown;
        bool connected;
        bool panelShown;
        bool tray;
    } cases[] = {
        // Incomplete settings: the settings dialog, and no connection even when asked.
        {"", true, false, true, true},
        {"--url=https:// --organization=acme --autoconnect", true, false, true, true},
        {"--url=https://gw.example.com/ --autoconnect", true, false, true, true},
        // Complete: only the tray icon, unless connecting automatically.
        {"--url=https://gw.example.com/ --organization=acme", false, false, false, true},
        {"--url=https://gw.example.com/ --organization=acme --autoconnect", false, true, true, true},
        {"--url=https://gw.example.com/ --organization=acme --autoconnect --hiddenmode", false, true, false, true},
        {"--url=https://gw.example.com/ --organization=acme --nosystray --autoconnect", false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        Configuration::destroy();
        UdpListener caseLogger;  // this case's lines only
        configure(std::string(c.arguments) + " --language=1", caseLogger);
        start();
        ASSERT_TRUE(dialog->hasControlChannel());
        EXPECT_TRUE(answersSoon(&callAliveKorvelConnect));

        ASSERT_NE(settingsWindow(), nullptr);
        EXPECT_EQ(settingsWindow()->isVisible(), c.settingsShown);
        EXPECT_EQ(settingsWindow()->centered() > 0, c.settingsShown);
        ASSERT_NE(dialog->browserPanel(), nullptr);
        EXPECT_EQ(dialog->browserPanel()->isConnected(), c.connected);
        EXPECT_EQ(dialog->isPanelShown(), c.panelShown);
        EXPECT_EQ(!desktop.browsers().empty(), c.connected);
        const std::vector<std::string> fades = panelWindow()->visibilityLog();
        EXPECT_EQ(std::find(fades.begin(), fades.end(), "fade-in") != fades.end(), c.connected && c.panelShown);
        EXPECT_FALSE(dialog->IsWindowVisible());
        if (c.tray) {
            ASSERT_EQ(desktop.trayIcons().size(), 1u);
            EXPECT_EQ(tray()->tip(), c.connected ? kLaunchedTip : kClosedTip);
            EXPECT_EQ(tray()->icon(), c.connected ? IDI_CONNECTED : IDI_DISCONNECTED);
        } else {
            EXPECT_TRUE(desktop.trayIcons().empty());
        }
        EXPECT_EQ(dialog->GetIcon(TRUE), IDI_DISCONNECTED);
        EXPECT_EQ(dialog->GetIcon(FALSE), IDI_DISCONNECTED);

        ASSERT_TRUE(caseLogger.waitUntil([](const std::vector<std::string>& lines) { return lines.size() >= 2; }));
        const std::vector<std::string> lines = caseLogger.lines();
        EXPECT_EQ(lines[0], "[STATUS] INIT");
        EXPECT_EQ(lines[1], "[SSLSTATUS] STANDBY");

        dialog.reset();  // the clean-up stops the channel and removes the icon
        EXPECT_TRUE(desktop.trayIcons().empty());
        EXPECT_FALSE(callAliveKorvelConnect());
    }
}

TEST_F(MainDialogTest, TrayMenuFollowsTheConnection) {
    P2P_IN_OWN_NETWORK();
    configure(completeSettings());
    start();
    EXPECT_EQ(rightClick(), kDisconnectedMenu);

    rightClick(ID_LAUNCH);
    EXPECT_TRUE(dialog->browserPanel()->isConnected());
    EXPECT_EQ(tray()->tip(), kLaunchedTip);
    EXPECT_EQ(tray()->icon(), IDI_CONNECTED);
    EXPECT_TRUE(dialog->isPanelShown());
    EXPECT_EQ(rightClick(), kConnectedMenu);

    rightClick(ID_CLOSE);
    EXPECT_FALSE(dialog->browserPanel()->isConnected());
    EXPECT_EQ(tray()->tip(), kClosedTip);
    EXPECT_EQ(tray()->icon(), IDI_DISCONNECTED);
    EXPECT_FALSE(dialog->isPanelShown());
    EXPECT_EQ(panelWindow()->visibilityLog().back(), "fade-out");
    EXPECT_TRUE(logged("[DEBUG] KorvelConnectDlg::disconnection()"));
    EXPECT_EQ(rightClick(), kDisconnectedMenu);

    rightClick(ID_CONFIGURATION);
    EXPECT_TRUE(settingsWindow()->isVisible());
    EXPECT_TRUE(dialog->isPanelShown());

    // About runs modally (the recording desktop presses Enter) and changes nothing.
    rightClick(ID_ABOUT);
    EXPECT_EQ(desktop.window(IDD_ABOUT), nullptr);
    EXPECT_NE(dialog->settingsDialog(), nullptr);
}

TEST_F(MainDialogTest, TrayTipFollowsALanguageSwitchWithTheMenu) {
    P2P_IN_OWN_NETWORK();
    configure(completeSettings());
    start();
    EXPECT_EQ(tray()->tip(), kClosedTip);
    setLanguageFlag(0);  // as the settings dialog's language box does
    const std::vector<MenuItem> french = rightClick();
    ASSERT_FALSE(french.empty());
    EXPECT_EQ(french.front().text, "Lancer");
    EXPECT_EQ(tray()->tip(), "Korvel Connect\nFermé");
    EXPECT_EQ(tray()->icon(), IDI_DISCONNECTED);

    rightClick(ID_LAUNCH);
    EXPECT_EQ(tray()->tip(), "Korvel Connect\nLancé");
    setLanguageFlag(1);
    rightClick();
    EXPECT_EQ(tray()->tip(), kLaunchedTip);
    EXPECT_EQ(tray()->icon(), IDI_CONNECTED);
}

TEST_F(MainDialogTest, AStatusNotifierTrayGetsTheMenuOfEachState) {
    P2P_IN_OWN_NETWORK();
    desktop.setTrayMenuAhead(true);
    configure(completeSettings());
    start();
    desktop.pump();
    EXPECT_EQ(tray()->menu(), kDisconnectedMenu);
    tray()->chooseMenuEntry(ID_LAUNCH);
    desktop.pump();
    desktop.pump();
    EXPECT_TRUE(dialog->browserPanel()->isConnected());
    EXPECT_EQ(tray()->menu(), kConnectedMenu);
}

TEST_F(MainDialogTest, DoubleClickTogglesThePanel) {
    P2P_IN_OWN_NETWORK();
    configure(completeSettings());
    start();
    tray()->mouse(WM_LBUTTONDBLCLK);
    desktop.pump();
    EXPECT_TRUE(dialog->isPanelShown());
    EXPECT_EQ(panelWindow()->visibilityLog().back(), "fade-in");
    tray()->mouse(WM_LBUTTONDBLCLK);
    desktop.pump();
    EXPECT_FALSE(dialog->isPanelShown());
    EXPECT_EQ(panelWindow()->visibilityLog().back(), "fade-out");
    // The panel's hide button does the same.
    tray()->mouse(WM_LBUTTONDBLCLK);
    desktop.pump();
    ASSERT_TRUE(panelWindow()->click(IDC_HIDE));
    desktop.pump();
    EXPECT_FALSE(dialog->isPanelShown());
    // Another icon's messages are not ours.
    dialog->SendMessage(KorvelConnectDlg::WM_TRAYNOTIFY, 154, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(dialog->isPanelShown());
}

TEST_F(MainDialogTest, SystemCommands) {
    P2P_IN_OWN_NETWORK();
    configure(completeSettings() + " --autoconnect");
    start();
    ASSERT_TRUE(dialog->browserPanel()->isConnected());

    dialog->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_FALSE(dialog->browserPanel()->isConnected());
    EXPECT_EQ(tray()->tip(), kClosedTip);
    EXPECT_TRUE(logged("[DEBUG] KorvelConnectDlg::disconnection()"));

    dialog->SendMessage(WM_SYSCOMMAND, SC_KEYMENU);
    EXPECT_TRUE(settingsWindow()->isVisible());

    // Low bits set: default handling, nothing happens.
    dialog->SendMessage(WM_SYSCOMMAND, SC_CLOSE + 2);
    desktop.pump();
    EXPECT_EQ(quitCode, -1);
    EXPECT_TRUE(dialog->hasControlChannel());
    EXPECT_EQ(desktop.trayIcons().size(), 1u);
}

TEST_F(MainDialogTest, QuitFromTheTrayWhileConnectedLogsOffInTheCloseHandler) {
    P2P_IN_OWN_NETWORK();
    configure(completeSettings() + " --autoconnect");
    start();
    ASSERT_TRUE(dialog->browserPanel()->isConnected());
    const size_t getsBefore = desktop.gets().size();

    rightClick(ID_QUIT);
    desktop.pump();
    EXPECT_EQ(quitCode, 0);
    EXPECT_TRUE(desktop.trayIcons().empty());
    EXPECT_EQ(dialog->mediationState(), MEDIATION_SHUTDOWN);
    EXPECT_TRUE(logged("[STATUS] SHUTDOWN"));
    EXPECT_FALSE(dialog->hasControlChannel());
    EXPECT_EQ(dialog->browserPanel(), nullptr);
    EXPECT_EQ(dialog->settingsDialog(), nullptr);
    EXPECT_FALSE(callAliveKorvelConnect());
    // Once by the clean-up's disconnection, once more when the panel's
    // window goes and closes the browser.
    ASSERT_EQ(desktop.gets().size(), getsBefore + 2);
    EXPECT_EQ(desktop.gets().back().url, "https://gw.example.com/mediation/disconnect");
}

TEST_F(MainDialogTest, ControlCallsReachTheDialogOnItsOwnThread) {
    P2P_IN_OWN_NETWORK();
    configure(completeSettings() + " --autoconnect");
    start();
    ASSERT_TRUE(answersSoon(&callAliveKorvelConnect));

    // The calls block until the instance answers: made from another thread
    // while this one, the user-interface thread, runs the posted commands.
    std::atomic<bool> answered{false};
    const auto call = [&](auto function) {
        answered = false;
        std::thread caller([&] { answered = function(ControlPorts()); });
        EXPECT_TRUE(pumpUntil([&] { return answered.load(); }));
        caller.join();
        desktop.pump();
    };

    call(&callDisconnectKorvelConnect);
    EXPECT_TRUE(pumpUntil([&] { return !dialog->browserPanel()->isConnected(); }));
    EXPECT_TRUE(logged("[DEBUG] KorvelConnectDlg::OnKorvelConnectDisconnect()"));
    EXPECT_TRUE(logged("[DEBUG] KorvelConnectDlg::disconnection()"));

    call(&callOpenConfiguratorKorvelConnect);
    EXPECT_TRUE(pumpUntil([&] { return settingsWindow()->isVisible(); }));

    call(&callNotifySslStatus);
    EXPECT_TRUE(logged("[SSLSTATUS] STANDBY", 2));
    EXPECT_EQ(dialog->sslState(), SSL_STANDBY);

    // The quit runs while the call may still be answered: only its outcome
    // in the dialog is looked at here.
    std::thread exitCaller([] { callExitKorvelConnect(ControlPorts()); });
    EXPECT_TRUE(pumpUntil([&] { return quitCode == 0; }));
    exitCaller.join();
    EXPECT_TRUE(logged("[DEBUG] KorvelConnectDlg::OnKorvelConnectExit()"));
    EXPECT_TRUE(logged("[STATUS] SHUTDOWN"));
    EXPECT_FALSE(dialog->hasControlChannel());
    EXPECT_TRUE(desktop.trayIcons().empty());
}

TEST_F(MainDialogTest, SslEventsFromManyConnectionsAreAppliedOneAtATime) {
    P2P_IN_OWN_NETWORK();
    configure(completeSettings());
    start();
    ASSERT_TRUE(answersSoon(&callAliveKorvelConnect));
    // Callers on several connections at once move the state back and forth
    // while the user-interface thread reads it. Each line logged is a change
    // applied under the state's lock, so the lines alternate whatever the
    // interleaving: two changes to the same state would log it twice.
    constexpr int kThreads = 4;
    constexpr int kCalls = 20;
    std::atomic<int> done{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                p2ptoolkit::xmlrpc::Client client("127.0.0.1:9192", "/rpc", 0);
                Value params;
                params.get(0) = Value((i + t) % 2 == 0 ? "ServerFound" : "ServerLost");
                Value result;
                client.execute(result, 30000, "NotifySslStatus", params);
                if (result.type() == p2ptoolkit::xmlrpc::kBoolean && result.asBoolean()) ++answered;
            }
            ++done;
        });
    }
    while (done < kThreads) {
        const int32_t state = dialog->sslState();
        EXPECT_TRUE(state == SSL_STANDBY || state == SSL_CONNECTED) << state;
        desktop.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(answered, kThreads * kCalls);
    // The last line logged names the state the dialog holds.
    const std::string last =
        std::string("[SSLSTATUS] ") + (dialog->sslState() == SSL_CONNECTED ? "CONNECTED" : "STANDBY");
    ASSERT_TRUE(logger.waitUntil(
        [&](const std::vector<std::string>& lines) { return !lines.empty() && lines.back() == last; }));

    std::vector<std::string> ssl;
    for (const std::string& line : logger.lines()) {
        if (line.rfind("[SSLSTATUS] ", 0) == 0) ssl.push_back(line);
    }
    ASSERT_GE(ssl.size(), 2u);
    EXPECT_EQ(ssl[0], "[SSLSTATUS] STANDBY");
    for (size_t i = 1; i < ssl.size(); ++i) {
        EXPECT_NE(ssl[i], ssl[i - 1]) << "line " << i;
    }
}

// The application object: a launch's command line, its control call and
// the main dialog, through the recording desktop.
TEST_F(MainDialogTest, TheApplicationStartsTheMainDialogAndQuitsThroughIt) {
    P2P_IN_OWN_NETWORK();
    KorvelConnectApp& app = *korvelconnect::theApp;
    std::string login = "--login=bob";
    std::string password = "--password=hunter2";
    std::string loggerPort = "--loggerPort=" + std::to_string(logger.port());
    std::string url = "--url=https://gw.example.com/";
    std::string organization = "--organization=acme";
    std::string program = "/opt/with --exit in its path/korvelconnect";
    char* argv[] = {program.data(), login.data(),        password.data(), loggerPort.data(),
                    url.data(),     organization.data(), nullptr};
    app.readCommandLine(6, argv);
    EXPECT_EQ(std::string(argv[2]), "--password=*******");
    EXPECT_EQ(Configuration::instance().getPassword(), "hunter2");
    EXPECT_EQ(app.launchOptions().commandMode, COMMAND_NONE) << "the program's own path is not an argument";

    ASSERT_TRUE(app.InitInstance());
    KorvelConnectDlg* main = app.mainDialog();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), main);
    EXPECT_FALSE(main->IsWindowVisible());
    EXPECT_TRUE(main->hasControlChannel());
    EXPECT_EQ(main->browserPanel()->isConnected(), false);

    // A second application in the same network would end at once.
    EXPECT_TRUE(answersSoon(&callAliveKorvelConnect));
    EXPECT_TRUE(KorvelConnectDlg::launchControlCall(COMMAND_NONE));

    main->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    desktop.pump();
    EXPECT_EQ(quitCode, 0);
    EXPECT_TRUE(logged("[STATUS] SHUTDOWN"));
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.mainDialog(), nullptr);
    EXPECT_FALSE(KorvelConnectDlg::launchControlCall(COMMAND_NONE));
}
