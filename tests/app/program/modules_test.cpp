// What the built client loads, seen from outside: a launch that ends at its
// call to a running instance loads neither GTK nor WebKitGTK, an idle
// instance holds GTK but neither the browser yet nor an SVG renderer,
// without any display the program says what it needs and ends, and so it
// does when a module is missing. Each test runs in a network namespace of
// its own (see ownnetwork.h).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/controlchannel.h"
#include "app/ui/webnavigatordlg.h"
#include "platform/modules/exitstatus.h"
#include "tests/app/program/clienttest.h"
#include "tests/support/app/program/childprocess.h"
#include "tests/support/app/program/ownnetwork.h"
#include "tests/support/app/program/silentpeer.h"
#include "tests/support/app/program/udplistener.h"
#include "tests/support/app/program/xwindows.h"
#include "tests/support/app/ui/fakeportal.h"
#include "tests/support/app/ui/portalsite.h"
#include "tests/support/eventually.h"
#include "tests/support/platform/gtktest.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"

using namespace korvelconnect;
using namespace p2ptoolkit::test;
using p2ptoolkit::test::TempDir;

namespace {

constexpr const char* kGraphicalSession = "korvelconnect: a graphical session is needed";

// The libraries a launch must not hold before it needs them.
const char* const kGtk = "/libgtk-3.so";
const char* const kWebKit = "/libwebkit2gtk-4.1.so";
const char* const kDesktopModule = "/gtkdesktop.so";
const char* const kBrowserModule = "/gtkwebbrowser.so";
// The pictures are drawn at build time: the program needs no SVG renderer.
const char* const kSvgRenderer = "/librsvg-2.so";

std::string mapsOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    return text.str();
}

bool holds(const std::string& maps, const char* library) { return maps.find(library) != std::string::npos; }

// The sanitizer build loads WebKitGTK (and so GTK) with the program (see
// platform/modules/CMakeLists.txt): what a launch loads is seen in the
// normal build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLibrariesComeWithTheProgram = true;
#else
constexpr bool kLibrariesComeWithTheProgram = false;
#endif

class ModulesTest : public ClientTest {
protected:
    std::string newHome() {
        const std::string path = root.file("home" + std::to_string(++m_homes));
        ::mkdir(path.c_str(), 0700);
        return path;
    }

    // `env` is applied last: a variable set there, or removed (nullopt).
    // `program`: another copy of the built client.
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::optional<std::string>>& env = {},
                                         const std::string& program = {}) {
        const std::string home = newHome();
        ChildProcess::Options options = clientLaunch(arguments, home, "run" + std::to_string(m_homes));
        if (!program.empty()) options.argv[0] = program;
        for (const auto& [name, value] : env) options.env[name] = value;
        return std::make_unique<ChildProcess>(std::move(options));
    }

private:
    int m_homes = 0;
};

const std::map<std::string, std::optional<std::string>> kNoDisplay = {{"DISPLAY", std::nullopt},
                                                                      {"WAYLAND_DISPLAY", std::nullopt}};

}  // namespace

TEST_F(ModulesTest, LaunchesHeldAtTheirCallHoldNeitherGtkNorTheBrowser) {
    if (kLibrariesComeWithTheProgram) GTEST_SKIP() << "the sanitizer build loads WebKitGTK with the program";
    P2P_IN_OWN_NETWORK();
    // The four one-shot commands, and a plain launch's single-instance check.
    for (const std::string command : {"--exit", "--close", "--configurator", "--sslStatus", ""}) {
        SCOPED_TRACE("launch: '" + command + "'");
        SilentPeer peer;
        ASSERT_TRUE(peer.listening());
        auto client =
            launch(command.empty() ? std::vector<std::string>{} : std::vector<std::string>{command}, kNoDisplay);
        ASSERT_TRUE(peer.accept()) << client->standardError();
        const std::string maps = mapsOf(client->pid());
        ASSERT_FALSE(maps.empty());
        for (const char* library : {kGtk, kWebKit, kDesktopModule, kBrowserModule}) {
            EXPECT_FALSE(holds(maps, library)) << library << " is loaded:\n" << maps;
        }

        // Unanswered, the call gives up: a one-shot command ends with 0, a
        // plain launch goes on to its windows and finds no display.
        peer.close();
        const std::optional<int> status = client->wait(kLongWaitMs);
        ASSERT_TRUE(status.has_value());
        if (command.empty()) {
            EXPECT_NE(exitCode(*status), 0);
            EXPECT_NE(client->standardError().find(kGraphicalSession), std::string::npos) << client->standardError();
        } else {
            EXPECT_EQ(exitCode(*status), 0) << client->standardError();
            EXPECT_NE(client->standardError().find("no running instance answered"), std::string::npos)
                << client->standardError();
        }
    }
}

TEST_F(ModulesTest, AnIdleInstanceHoldsGtkButNeitherTheBrowserYetNorAnSvgRenderer) {
    if (kLibrariesComeWithTheProgram) GTEST_SKIP() << "the sanitizer build loads WebKitGTK with the program";
    P2P_IN_OWN_NETWORK();
    DisplayHold display;
    if (!display.held()) GTEST_SKIP() << "no display";
    UdpListener logger;
    const std::string loggerOption = "--loggerPort=" + std::to_string(logger.port());
    auto client = launch({"--url=http://127.0.0.1:9/", "--organization=acme", loggerOption});
    ASSERT_TRUE(logger.waitFor("[SSLSTATUS] STANDBY")) << client->standardError();
    // The settings dialog that "--configurator" asks for is shown by the
    // user-interface thread once the start-up is over.
    auto configurator = launch({"--configurator"}, kNoDisplay);
    ASSERT_TRUE(configurator->wait(kLongWaitMs).has_value());
    eventually([&] { return countShown(client->pid(), kSettingsTitle) == 1; });
    ASSERT_EQ(countShown(client->pid(), kSettingsTitle), 1u) << client->standardError();

    const std::string maps = mapsOf(client->pid());
    EXPECT_TRUE(holds(maps, kDesktopModule)) << maps;
    EXPECT_TRUE(holds(maps, kGtk)) << maps;
    EXPECT_FALSE(holds(maps, kWebKit)) << maps;
    EXPECT_FALSE(holds(maps, kBrowserModule)) << maps;
    // The settings dialog shows its banner and buttons.
    EXPECT_FALSE(holds(maps, kSvgRenderer)) << maps;

    auto exit = launch({"--exit"}, kNoDisplay);
    ASSERT_TRUE(exit->wait(kLongWaitMs).has_value());
    const std::optional<int> end = client->wait(kLongWaitMs);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(exitCode(*end), 0) << client->standardError();
}

TEST_F(ModulesTest, WithoutADisplayTheProgramSaysItNeedsAGraphicalSessionAndEnds) {
    P2P_IN_OWN_NETWORK();
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        const char* says;
    };
    const Case cases[] = {
        {"no display at all", kNoDisplay, "(DISPLAY is not set)"},
        {"a Wayland session without XWayland",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}},
         "(DISPLAY is not set)"},
        {"an empty DISPLAY", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", std::nullopt}}, "(DISPLAY is not set)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = launch({"--url=http://127.0.0.1:9/", "--organization=acme"}, c.env);
        const std::optional<int> status = client->wait(kLongWaitMs);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exitCode(*status), p2ptoolkit::platform::kExitNoDisplay);
        const std::string err = client->standardError();
        // One line says it, naming the variable looked at.
        size_t lines = 0;
        std::istringstream text(err);
        for (std::string line; std::getline(text, line);) {
            if (line.rfind(kGraphicalSession, 0) == 0) {
                ++lines;
                EXPECT_NE(line.find(c.says), std::string::npos) << line;
            }
        }
        EXPECT_EQ(lines, 1u) << err;
    }
}

// A partial installation: the program is found with some of its modules only.
class PartialInstallationTest : public ModulesTest {
protected:
    enum class Module { absent, garbage, built };

    // Copies the built client into a tree of the test's own, with the modules
    // as told, and starts it there with complete settings.
    std::unique_ptr<ChildProcess> launchInstalled(Module desktop, Module browser,
                                                  const std::map<std::string, std::optional<std::string>>& env) {
        namespace fs = std::filesystem;
        const fs::path built = fs::path(P2P_CLIENT_PATH).parent_path();
        const fs::path builtModules = P2P_MODULE_BUILD_DIR;
        const fs::path bin = fs::path(root.file("tree" + std::to_string(++m_trees))) / "app";
        // Where the program looks for its modules, relative to its own folder.
        m_moduleFolder = (bin / fs::relative(builtModules, built)).string();
        fs::create_directories(m_moduleFolder);
        fs::copy_file(P2P_CLIENT_PATH, bin / "korvelconnect");
        fs::copy_file(builtModules / "useragent", fs::path(m_moduleFolder) / "useragent");
        const auto place = [&](Module m, const char* file) {
            const fs::path path = fs::path(m_moduleFolder) / file;
            if (m == Module::built) fs::copy_file(builtModules / file, path);
            if (m == Module::garbage) TempDir::writeBytes(path.string(), "not a shared object\n");
        };
        place(desktop, "gtkdesktop.so");
        place(browser, "gtkwebbrowser.so");
        return launch({"--url=http://127.0.0.1:9/", "--organization=acme", "--autoconnect", "--nosystray"}, env,
                      (bin / "korvelconnect").string());
    }

    // The program ended with the module's status after one line naming the
    // module, the file tried and (dlerror's) reason.
    void expectModuleFailure(ChildProcess& client, const std::string& module, const std::string& file,
                             const std::string& reason) {
        const std::optional<int> status = client.wait(kLongWaitMs);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exitCode(*status), p2ptoolkit::platform::kExitModuleMissing) << client.standardError();
        const std::string expected =
            "korvelconnect: " + module + " cannot be loaded: " + m_moduleFolder + "/" + file + ": ";
        std::vector<std::string> lines;
        std::istringstream err(client.standardError());
        for (std::string line; std::getline(err, line);) {
            if (line.find("module") != std::string::npos) lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 1u) << client.standardError();
        EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0] << "\nexpected to begin with: " << expected;
        EXPECT_GT(lines[0].size(), expected.size()) << "no reason given";
        EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
    }

private:
    int m_trees = 0;
    std::string m_moduleFolder;
};

// The desktop module is loaded before any display is opened.
TEST_F(PartialInstallationTest, WithoutItsDesktopModuleTheProgramSaysSoAndEnds) {
    P2P_IN_OWN_NETWORK();
    struct Case {
        const char* name;
        Module desktop;
        const char* reason;
    };
    const Case cases[] = {
        {"no desktop module", Module::absent, "No such file or directory"},
        {"a desktop module that is no shared object", Module::garbage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = launchInstalled(c.desktop, Module::built, kNoDisplay);
        expectModuleFailure(*client, "the desktop module", "gtkdesktop.so", c.reason);
    }
}

// The browser module is loaded once the windows are up, when the first
// browser is made: here for the automatic connection.
TEST_F(PartialInstallationTest, WithoutItsBrowserModuleTheProgramSaysSoAndEnds) {
    P2P_IN_OWN_NETWORK();
    DisplayHold display;
    if (!display.held()) GTEST_SKIP() << "no display";
    auto client = launchInstalled(Module::built, Module::absent, {});
    expectModuleFailure(*client, "the browser module", "gtkwebbrowser.so", "No such file or directory");
}

TEST_F(ModulesTest, TheBrowserSendsWebKitsOwnUserAgentWithTheClientsMark) {
    P2P_IN_OWN_NETWORK();
    DisplayHold display;
    if (!display.held() || !initGtk()) GTEST_SKIP() << "no display";
    // WebKitGTK's own user agent, asked here in the test's process; the
    // client learns it at start-up without loading WebKitGTK.
    WebKitSettings* settings = webkit_settings_new();
    const std::string expected = clientUserAgent(webkit_settings_get_user_agent(settings));
    g_object_unref(settings);

    FakePortal portal(&portalSite);
    UdpListener logger;
    auto client = launch({"--url=" + portal.site() + "/", "--organization=acme", "--login=alice", "--password=s3cret",
                          "--autoconnect", "--loggerPort=" + std::to_string(logger.port())});
    ASSERT_TRUE(logger.waitFor("[STATUS] FULLY_LOGGED")) << client->standardError();
    bool seen = false;
    for (const PortalRequest& request : portal.requests()) {
        if (request.target != "/mediation/postauth") continue;
        seen = true;
        EXPECT_EQ(request.header("user-agent"), expected);
    }
    EXPECT_TRUE(seen);

    auto exit = launch({"--exit"}, kNoDisplay);
    ASSERT_TRUE(exit->wait(kLongWaitMs).has_value());
    const std::optional<int> end = client->wait(kLongWaitMs);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(exitCode(*end), 0) << client->standardError();
}
