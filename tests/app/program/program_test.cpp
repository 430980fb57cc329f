// The built client end to end. Each test runs inside a network namespace of
// its own (see ownnetwork.h) with the clients it starts, each with a home
// folder of its own, a status listener (UDP) and, where it needs one, the
// fake portal and Python's xmlrpc.client. Windows are seen through the
// display (xvfb-run in CI): tests that need one are skipped without it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/controlchannel.h"
#include "tests/app/program/clienttest.h"
#include "tests/support/app/program/childprocess.h"
#include "tests/support/app/program/ownnetwork.h"
#include "tests/support/app/program/silentpeer.h"
#include "tests/support/app/program/udplistener.h"
#include "tests/support/app/program/xwindows.h"
#include "tests/support/app/ui/fakeportal.h"
#include "tests/support/app/ui/portalsite.h"
#include "tests/support/eventually.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"

using namespace korvelconnect;
using namespace p2ptoolkit::test;
using p2ptoolkit::test::TempDir;

namespace {

// The browser panel's title.
const std::string kPanelTitle = "Korvel Connect";

// True only for an existing directory with no entries, so a home folder that was never created
// fails the check too; the tests create each home with newHome first, which makes "still empty"
// mean "the launch wrote nothing there".
bool isEmptyFolder(const std::string& path) {
    return std::filesystem::is_directory(path) && std::filesystem::is_empty(path);
}

// Returns the first of two fixed interpreter paths that is executable, else the bare name
// "python3".
std::string pythonPath() {
    for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return "python3";
}

// Lines in the order received; -1 when missing.
long indexOf(const std::vector<std::string>& lines, const std::string& line) {
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

// A local program on a loopback port that takes every connection and
// answers it one byte every 800 ms, an answer that never ends.
class TricklingPeer {
public:
    // Binds to loopback only, with a backlog of 16; the serving thread is started whether or not
    // bind and listen succeeded, so callers must check listening().
    explicit TricklingPeer(uint16_t port) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_listening = ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_listener, 16) == 0;
        m_thread = std::thread([this] { serve(); });
    }
    // Stop is set first, then shutdown wakes a poll that is blocked on the listener, so join
    // returns without waiting out the 800 ms timeout; the socket is closed only after join, so
    // serve never polls a closed descriptor.
    ~TricklingPeer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    bool listening() const { return m_listening; }

private:
    // Each loop turn waits up to 800 ms for a new connection, then sends one byte to every
    // connection held. The header promises 1000000 bytes, and after the header only spaces follow,
    // so a reader never gets a whole answer. A new connection ends the poll early, so a turn can
    // be shorter than 800 ms.
    void serve() {
        std::vector<int> connections;
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-length: 1000000\r\n\r\n";
        // One counter for all connections: a connection accepted after others starts receiving
        // from the middle of the header, which still never completes.
        size_t sent = 0;
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 800) > 0) {
                // SOCK_CLOEXEC keeps the accepted sockets out of any client the test starts
                // afterwards.
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) connections.push_back(fd);
            }
            const char byte = sent < answer.size() ? answer[sent] : ' ';
            ++sent;
            // MSG_NOSIGNAL makes a send to a client that has gone away fail with an error instead
            // of raising SIGPIPE in the test process; the result is ignored and the connection is
            // kept.
            for (int fd : connections) (void)::send(fd, &byte, 1, MSG_NOSIGNAL);
        }
        for (int fd : connections) ::close(fd);
    }

    int m_listener = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Fixture for whole-program tests: each test gets a status listener whose port is passed to every
// client it launches, and a display hold that decides whether display-dependent tests run.
class ProgramTest : public ClientTest {
protected:
    // What a launch needs: a display or not.
    enum class Display { Shown, None };

    // A fresh, empty home folder.
    std::string newHome(const std::string& name) {
        // mkdir's failure on an existing folder is ignored, so calls with the same name, such as
        // every "exit-home", share one folder.
        const std::string path = root.file(name);
        ::mkdir(path.c_str(), 0700);
        return path;
    }

    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments, const std::string& home,
                                         Display display = Display::Shown) {
        // The counter gives every launch a distinct name ("run1", "run2", ...) for the launch
        // helper, even when two launches share a home.
        ChildProcess::Options options = clientLaunch(arguments, home, "run" + std::to_string(++m_launches));
        // Only DISPLAY is removed; any WAYLAND_DISPLAY of the test's environment stays as
        // inherited.
        if (display == Display::None) options.env["DISPLAY"] = std::nullopt;
        return std::make_unique<ChildProcess>(std::move(options));
    }

    // Points a client's status log at this test's UDP listener, so the listener's lines come from
    // the launches of this test only.
    std::string loggerOption() const { return "--loggerPort=" + std::to_string(logger.port()); }

    // Until a running instance answers the alive call.
    static bool instanceAnswers() {
        // Retries the alive call until it succeeds or the eventually helper gives up.
        return eventually([] { return callAliveKorvelConnect(); });
    }

    // A launch with `arguments` that is expected to end by itself: its exit status.
    std::optional<int> runToEnd(const std::vector<std::string>& arguments, const std::string& home, Display display,
                                std::string* standardError = nullptr, std::string* standardOutput = nullptr) {
        // The status is empty when the child has not ended within kLongWaitMs; the outputs are
        // copied in either case, so a hung launch still shows what it wrote.
        auto child = launch(arguments, home, display);
        const std::optional<int> status = child->wait(kLongWaitMs);
        if (standardError != nullptr) *standardError = child->standardError();
        if (standardOutput != nullptr) *standardOutput = child->standardOutput();
        return status;
    }

    // Ends `client` through "--exit" and checks its end.
    void exitThroughCommand(ChildProcess& client) {
        // The "--exit" launch needs no display and uses its own home folder, so it never touches
        // the running instance's settings.
        const std::optional<int> status = runToEnd({"--exit"}, newHome("exit-home"), Display::None);
        ASSERT_TRUE(status.has_value()) << "the --exit launch did not end";
        EXPECT_EQ(exitCode(*status), 0);
        // The command's own zero status does not show that the instance ended, so the instance's
        // end and status are checked separately.
        const std::optional<int> end = client.wait(kLongWaitMs);
        ASSERT_TRUE(end.has_value()) << "the running instance did not end";
        EXPECT_EQ(exitCode(*end), 0) << client.standardError();
    }

    // True when no display could be held; tests then skip instead of failing.
    bool skipWithoutDisplay() { return !displayHold.held(); }

    // Shared by all launches of one test, so lines from several clients, or several rounds of a
    // loop, accumulate in one list.
    UdpListener logger;
    DisplayHold displayHold;

private:
    int m_launches = 0;
};

}  // namespace

TEST_F(ProgramTest, IncompleteSettingsShowTheSettingsDialogAndNeverConnect) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    const std::string home = newHome("home");
    // No address or organization is given, so the settings are incomplete even with login,
    // password and automatic connection.
    auto client = launch({"--autoconnect", "--login=bob", "--password=hunter2", loggerOption()}, home);

    ASSERT_TRUE(instanceAnswers()) << client->standardError();
    EXPECT_TRUE(eventually([&] { return countShown(client->pid(), kSettingsTitle) == 1; }))
        << "the settings dialog is not shown";
    // The password is not left readable in the process list.
    const std::string commandLine = client->processListCommandLine();
    // The password must not appear in the command line seen in the process list, while the login
    // still does, which shows the line is read and only the password is removed.
    EXPECT_EQ(commandLine.find("hunter2"), std::string::npos) << commandLine;
    EXPECT_NE(commandLine.find("--login=bob"), std::string::npos) << commandLine;

    exitThroughCommand(*client);
    const std::vector<std::string> lines = logger.lines();
    // INIT then STANDBY must be the first two lines; the exit handler comes after them and before
    // SHUTDOWN, and the check that it is at index 2 or later also fails when it is missing, since
    // indexOf would give -1.
    EXPECT_EQ(indexOf(lines, "[STATUS] INIT"), 0);
    EXPECT_EQ(indexOf(lines, "[SSLSTATUS] STANDBY"), 1);
    EXPECT_LT(indexOf(lines, "[DEBUG] KorvelConnectDlg::OnKorvelConnectExit()"), indexOf(lines, "[STATUS] SHUTDOWN"));
    EXPECT_GE(indexOf(lines, "[DEBUG] KorvelConnectDlg::OnKorvelConnectExit()"), 2);
    // Automatic connection waits for complete settings.
    EXPECT_EQ(indexOf(lines, "[DEBUG] WebNavigator::connection begin"), -1);
    // The first start wrote the settings file into the home folder.
    EXPECT_TRUE(std::filesystem::exists(home + "/Korvel/KorvelConnect/korvelconnect.xml"));
}

TEST_F(ProgramTest, TheExitCommandIsAnsweredAndEndsTheInstance) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    // Complete settings without automatic connection, so the instance starts and then idles.
    auto client = launch({"--url=http://127.0.0.1:9/", "--organization=acme", loggerOption()}, newHome("home"));
    ASSERT_TRUE(instanceAnswers()) << client->standardError();

    std::string err;
    std::string out;
    const std::optional<int> status = runToEnd({"--exit"}, newHome("exit"), Display::None, &err, &out);
    ASSERT_TRUE(status.has_value()) << "the --exit launch did not end";
    EXPECT_EQ(exitCode(*status), 0);
    // The running instance answered before it went.
    EXPECT_EQ(err, "") << "the call's trace:\n" << out << "the instance's log:\n" << client->standardOutput();
    const std::optional<int> end = client->wait(kLongWaitMs);
    ASSERT_TRUE(end.has_value()) << "the running instance did not end";
    EXPECT_EQ(exitCode(*end), 0) << client->standardError();
    const std::vector<std::string> lines = logger.lines();
    EXPECT_GE(indexOf(lines, "[DEBUG] KorvelConnectDlg::OnKorvelConnectExit()"), 0);
    EXPECT_LT(indexOf(lines, "[DEBUG] KorvelConnectDlg::OnKorvelConnectExit()"), indexOf(lines, "[STATUS] SHUTDOWN"));
}

TEST_F(ProgramTest, ASecondLaunchEndsAtOnceTouchingNothing) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    auto first = launch({"--url=http://127.0.0.1:9/", "--organization=acme", loggerOption()}, newHome("first"));
    ASSERT_TRUE(instanceAnswers()) << first->standardError();
    // Waiting for STANDBY lets the first instance's start-up logging finish, so the count taken
    // next is stable.
    ASSERT_TRUE(logger.waitFor("[SSLSTATUS] STANDBY"));
    const size_t linesBefore = logger.lines().size();

    // Without a display: it never gets as far as opening one.
    const std::string secondHome = newHome("second");
    std::string err;
    // The second launch gets the same logger port; it must end with 0 and write nothing to its
    // home folder.
    const std::optional<int> status = runToEnd({loggerOption()}, secondHome, Display::None, &err);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exitCode(*status), 0) << err;
    EXPECT_TRUE(isEmptyFolder(secondHome)) << "the second launch wrote into its home folder";

    // The first instance was not told anything and still answers.
    EXPECT_TRUE(callAliveKorvelConnect());
    EXPECT_TRUE(first->running());
    // Gives any late status line from the first instance time to arrive before the count is
    // compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(logger.lines().size(), linesBefore);

    exitThroughCommand(*first);
}

TEST_F(ProgramTest, OneShotCommandsWithoutAnInstanceEndWithZeroAndSaySo) {
    P2P_IN_OWN_NETWORK();
    // No instance runs here and no display is given: each command must end with 0, name itself in
    // its message and leave its home folder empty.
    for (const char* command : {"--exit", "--close", "--configurator", "--sslStatus"}) {
        // The command is part of the folder name, so each command gets a fresh, empty home, for
        // example "home--exit".
        const std::string home = newHome(std::string("home") + command);
        std::string err;
        const std::optional<int> status = runToEnd({command}, home, Display::None, &err);
        ASSERT_TRUE(status.has_value()) << command;
        EXPECT_EQ(exitCode(*status), 0) << command;
        EXPECT_NE(err.find("no running instance answered"), std::string::npos) << command << ": " << err;
        EXPECT_NE(err.find(command), std::string::npos) << command << ": " << err;
        EXPECT_TRUE(isEmptyFolder(home)) << command;
    }
}

TEST_F(ProgramTest, APortHeldByAnotherProgramIsTakenOnceFree) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    // Another program listens on the control port and never answers.
    SilentPeer holder(5);
    ASSERT_TRUE(holder.listening());

    auto client = launch({loggerOption()}, newHome("home"));
    // The start-up goes on without the control channel, and says why.
    EXPECT_TRUE(eventually([&] { return countShown(client->pid(), kSettingsTitle) == 1; })) << client->standardError();
    EXPECT_TRUE(eventually([&] {
        return client->standardError().find("cannot listen on 127.0.0.1:9192") != std::string::npos;
    })) << client->standardError();
    EXPECT_TRUE(client->running());

    // Once the holder's socket is closed, the alive call succeeding shows that the client took the
    // port later.
    holder.close();
    EXPECT_TRUE(instanceAnswers()) << client->standardError();
    exitThroughCommand(*client);
}

TEST_F(ProgramTest, NoSecondInstanceStartsWhileTheFirstCannotAnswer) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    // Another program takes the control port's connections and never answers.
    SilentPeer holder(64);
    ASSERT_TRUE(holder.listening());

    // Both launches share this home folder, and the second is given a display.
    const std::string home = newHome("home");
    auto first = launch({loggerOption()}, home);
    ASSERT_TRUE(eventually([&] { return countShown(first->pid(), kSettingsTitle) == 1; })) << first->standardError();

    std::string err;
    // The second launch's alive call is accepted by the silent holder and never answered; it must
    // still end with 0 and report another instance, not start a second one.
    const std::optional<int> status = runToEnd({loggerOption()}, home, Display::Shown, &err);
    ASSERT_TRUE(status.has_value()) << "the second launch did not end";
    EXPECT_EQ(exitCode(*status), 0) << err;
    EXPECT_NE(err.find("another instance runs"), std::string::npos) << err;
    EXPECT_TRUE(first->running());

    holder.close();
    EXPECT_TRUE(instanceAnswers()) << first->standardError();
    exitThroughCommand(*first);
}

TEST_F(ProgramTest, APeerTricklingOnTheSecondPortCannotHoldALaunch) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    // 9193 is taken by the trickling peer; the launch's alive call there must give up in time.
    TricklingPeer peer(9193);
    ASSERT_TRUE(peer.listening());
    // Each byte within the alive call's time limit, the answer never whole:
    // the launch gives up on it in time and starts its instance.
    auto client = launch({loggerOption()}, newHome("home"));
    // Names 9192 for both ports, so this check does not itself wait on the trickling peer.
    EXPECT_TRUE(eventually([] { return callAliveKorvelConnect(ControlPorts{9192, 9192}); })) << client->standardError();
    exitThroughCommand(*client);
}

TEST_F(ProgramTest, QuittingFromOutsideWhileAMessageBoxIsOpenEndsTheProcess) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    // Counts the rounds that ended, because SHUTDOWN lines of earlier rounds stay in the shared
    // logger.
    size_t ended = 0;
    for (const char* how : {"--exit", "SIGTERM"}) {
        SCOPED_TRACE(how);
        // Incomplete settings: the settings dialog is shown, and OK with an
        // empty address opens the error box over it.
        auto client = launch({loggerOption()}, newHome(std::string("home") + how));
        ASSERT_TRUE(instanceAnswers()) << client->standardError();
        ASSERT_TRUE(eventually([&] { return countShown(client->pid(), kSettingsTitle) == 1; }));
        // Presses Return in the settings dialog and checks again after 500 ms, until the error box
        // titled "Configuration" is open; a box already open ends the wait at once.
        ASSERT_TRUE(eventually([&] {
            if (countShown(client->pid(), "Configuration") == 1) return true;
            pressReturn(client->pid(), kSettingsTitle);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return countShown(client->pid(), "Configuration") == 1;
        })) << "the error box did not open";

        if (std::string(how) == "--exit") {
            std::string err;
            const std::optional<int> status = runToEnd({"--exit"}, newHome("exit-home"), Display::None, &err);
            ASSERT_TRUE(status.has_value());
            EXPECT_EQ(exitCode(*status), 0) << err;
        } else {
            // The signal goes straight to the client's process id; the instance must still end
            // with 0 with the box open.
            ASSERT_EQ(::kill(static_cast<pid_t>(client->pid()), SIGTERM), 0);
        }
        const std::optional<int> end = client->wait(kLongWaitMs);
        ASSERT_TRUE(end.has_value()) << "the instance stayed with its box open";
        EXPECT_EQ(exitCode(*end), 0) << client->standardError();
        // Waits for the ended-th SHUTDOWN line, so the second round does not pass on the first
        // round's line.
        EXPECT_TRUE(logger.waitFor("[STATUS] SHUTDOWN", kLongWaitMs, ++ended));
        // No instance may answer after the end, so the next round starts a fresh one.
        EXPECT_FALSE(callAliveKorvelConnect());
    }
}

TEST_F(ProgramTest, ConfiguratorShowsTheSettingsDialog) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    auto client = launch({"--url=http://127.0.0.1:9/", "--organization=acme", loggerOption()}, newHome("home"));
    ASSERT_TRUE(instanceAnswers()) << client->standardError();

    // A disconnect request is handled once the start-up is over: then the
    // complete settings have shown nothing.
    std::string err;
    // An instance that never ended the call would give no status; value_or(-1) then turns that
    // into a failing exit code instead of an exception.
    ASSERT_EQ(exitCode(runToEnd({"--close"}, newHome("close"), Display::None, &err).value_or(-1)), 0) << err;
    // The disconnection line shows the close request was handled, so the start-up is over by the
    // time the dialog count is taken.
    ASSERT_TRUE(logger.waitFor("[DEBUG] KorvelConnectDlg::disconnection()"));
    EXPECT_EQ(countShown(client->pid(), kSettingsTitle), 0u);

    ASSERT_EQ(exitCode(runToEnd({"--configurator"}, newHome("configurator"), Display::None, &err).value_or(-1)), 0)
        << err;
    // An empty standard error means the configurator request was answered.
    EXPECT_EQ(err, "");
    EXPECT_TRUE(eventually([&] { return countShown(client->pid(), kSettingsTitle) == 1; }))
        << "the settings dialog is not shown";

    exitThroughCommand(*client);
}

TEST_F(ProgramTest, PythonCallsAliveAndSslStatus) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    auto client = launch({"--url=http://127.0.0.1:9/", "--organization=acme", loggerOption()}, newHome("home"));
    ASSERT_TRUE(instanceAnswers()) << client->standardError();
    ASSERT_TRUE(logger.waitFor("[SSLSTATUS] STANDBY"));

    ChildProcess::Options python;
    // Five calls in one interpreter; each prints the returned value, so five "True" lines are
    // expected.
    python.argv = {pythonPath(), "-c",
                   "import xmlrpc.client\n"
                   "s = xmlrpc.client.ServerProxy('http://127.0.0.1:9192/rpc')\n"
                   "print(s.AliveKorvelConnect())\n"
                   "print(s.NotifySslStatus('ServerFound'))\n"
                   "print(s.NotifySslStatus('ServerFound'))\n"
                   "print(s.NotifySslStatus('ServerFound', True))\n"
                   "print(s.NotifySslStatus('ServerLost', False, 'ignored'))\n"};
    // Gives the Python process's captured output its own files in the test's folder.
    python.outputPrefix = root.file("python");
    ChildProcess caller(python);
    const std::optional<int> status = caller.wait(kLongWaitMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exitCode(*status), 0) << caller.standardError();
    EXPECT_EQ(caller.standardOutput(), "True\nTrue\nTrue\nTrue\nTrue\n");

    // A change logs; the same event again does not; a forced one does.
    ASSERT_TRUE(logger.waitFor("[SSLSTATUS] STANDBY", kLongWaitMs, 2));
    std::vector<std::string> ssl;
    for (const std::string& line : logger.lines()) {
        if (line.rfind("[SSLSTATUS] ", 0) == 0) ssl.push_back(line);
    }
    // STANDBY from start-up, CONNECTED from the first ServerFound, nothing from the repeated one,
    // CONNECTED again from the forced one, then STANDBY from ServerLost.
    EXPECT_EQ(ssl, (std::vector<std::string>{"[SSLSTATUS] STANDBY", "[SSLSTATUS] CONNECTED", "[SSLSTATUS] CONNECTED",
                                             "[SSLSTATUS] STANDBY"}));

    // "--sslStatus" makes the instance log its state, unchanged.
    std::string err;
    ASSERT_EQ(exitCode(runToEnd({"--sslStatus"}, newHome("ssl"), Display::None, &err).value_or(-1)), 0) << err;
    // The request logs the current state again, which gives a third STANDBY while the state stays
    // unchanged.
    EXPECT_TRUE(logger.waitFor("[SSLSTATUS] STANDBY", kLongWaitMs, 3));

    exitThroughCommand(*client);
}

// Settings complete on the command line towards the fake portal, automatic
// connection; then the two ways of quitting while connected.
class ConnectedProgramTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConnectedProgramTest, LogsInAutomaticallyAndQuittingLogsOff) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    FakePortal portal(&portalSite);
    ASSERT_NE(portal.port(), 0);
    // Complete settings and credentials against the fake portal with automatic connection, so the
    // client logs in without any window being used.
    auto client = launch({"--url=" + portal.site() + "/", "--organization=acme", "--login=alice", "--password=s3cret",
                          "--autoconnect", loggerOption()},
                         newHome("home"));
    ASSERT_TRUE(instanceAnswers()) << client->standardError();
    ASSERT_TRUE(logger.waitFor("[STATUS] FULLY_LOGGED")) << client->standardError();
    // Exactly one login request is asserted here, so the find_if below always finds it and
    // dereferencing its result is sound.
    ASSERT_EQ(portal.count("/mediation/postauth"), 1);
    const std::vector<PortalRequest> requests = portal.requests();
    const auto login = std::find_if(requests.begin(), requests.end(),
                                    [](const PortalRequest& r) { return r.target == "/mediation/postauth"; });
    EXPECT_EQ(login->method, "POST");
    EXPECT_NE(login->body.find("login=alice"), std::string::npos) << login->body;
    EXPECT_NE(login->body.find("orgname=acme"), std::string::npos) << login->body;
    EXPECT_TRUE(eventually([&] { return countShown(client->pid(), kPanelTitle) == 1; })) << "the panel is not shown";
    EXPECT_EQ(portal.count("/mediation/disconnect"), 0);

    // The parameter chooses the way of quitting: the "--exit" command or SIGTERM.
    const std::string way = GetParam();
    if (way == "--exit") {
        exitThroughCommand(*client);
    } else {
        client->signal(SIGTERM);
        const std::optional<int> end = client->wait(kLongWaitMs);
        ASSERT_TRUE(end.has_value()) << "SIGTERM did not end the client";
        EXPECT_EQ(exitCode(*end), 0) << client->standardError();
    }
    // The close handler ran before the loop ended: the session was logged
    // off with its cookie and SHUTDOWN was logged.
    EXPECT_TRUE(logger.waitFor("[STATUS] SHUTDOWN"));
    // At least one disconnect request after quitting, where none was seen while connected.
    EXPECT_GE(portal.count("/mediation/disconnect"), 1);
    bool withCookie = false;
    for (const PortalRequest& r : portal.requests()) {
        // The cookie header must carry the session cookie value the fake portal sends in its
        // answers.
        if (r.target == "/mediation/disconnect" && r.header("cookie").find("SID=s3ss10n") != std::string::npos) {
            withCookie = true;
        }
    }
    EXPECT_TRUE(withCookie);
}

// Test names may hold only letters, digits and underscores, so each parameter is mapped to a
// readable name.
INSTANTIATE_TEST_SUITE_P(QuitWays, ConnectedProgramTest, ::testing::Values("--exit", "SIGTERM"),
                         [](const ::testing::TestParamInfo<const char*>& way) {
                             return std::string(way.param) == "--exit" ? std::string("ExitCommand")
                                                                       : std::string("Sigterm");
                         });

// With P2P_SCREENSHOT_DIR set: a picture of the client logged in to the
// fake portal, for the README.
TEST_F(ProgramTest, Screenshot) {
    // The environment is checked before the network namespace is entered, so an ordinary run skips
    // at once.
    const char* folder = std::getenv("P2P_SCREENSHOT_DIR");
    if (folder == nullptr) GTEST_SKIP() << "P2P_SCREENSHOT_DIR is not set";
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    FakePortal portal(&portalSite);
    auto client = launch({"--url=" + portal.site() + "/", "--organization=acme", "--login=alice", "--password=s3cret",
                          "--autoconnect", "--language=1", loggerOption()},
                         newHome("home"));
    ASSERT_TRUE(instanceAnswers());
    ASSERT_TRUE(logger.waitFor("[STATUS] FULLY_LOGGED"));
    ShownWindow panel;
    // Keeps the last matching window of the client's process; a width above 0 means the panel has
    // been found and has a size.
    ASSERT_TRUE(eventually([&] {
        for (const ShownWindow& w : shownWindows()) {
            if (w.pid == client->pid() && w.title == kPanelTitle) panel = w;
        }
        return panel.width > 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the fade-in and the page's drawing
    ChildProcess::Options shot;
    // ImageMagick's import grabs the root window and crops it to the panel, in width x height + x
    // + y form such as "800x600+10+20"; +repage drops that offset from the saved picture.
    shot.argv = {"/usr/bin/import",
                 "-window",
                 "root",
                 "-crop",
                 std::to_string(panel.width) + "x" + std::to_string(panel.height) + "+" + std::to_string(panel.x) +
                     "+" + std::to_string(panel.y),
                 "+repage",
                 std::string(folder) + "/client-connected.png"};
    shot.outputPrefix = root.file("import");
    ChildProcess import(shot);
    const std::optional<int> status = import.wait(kLongWaitMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exitCode(*status), 0) << import.standardError();
    exitThroughCommand(*client);
}

TEST_F(ProgramTest, WithoutATrayHostAWindowOfItsOwnKeepsTheClientReachable) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    // Complete settings and no automatic connection: without a tray host,
    // nothing else would be shown.
    auto client = launch({"--url=http://127.0.0.1:9/", "--organization=acme", loggerOption()}, newHome("home"));
    ASSERT_TRUE(instanceAnswers()) << client->standardError();
    // The fallback window is found by its exact title, and the settings dialog must not be shown
    // alongside it.
    EXPECT_TRUE(eventually([&] { return countShown(client->pid(), "Korvel Connect - Fermé") == 1; }))
        << "no window took the tray icon's place";
    EXPECT_EQ(countShown(client->pid(), kSettingsTitle), 0u);
    exitThroughCommand(*client);
}

TEST_F(ProgramTest, ASettingsFileLinkedToAnotherFileIsLeftAloneAndTheDialogSaysSo) {
    P2P_IN_OWN_NETWORK();
    if (skipWithoutDisplay()) GTEST_SKIP() << "no display";
    const std::string home = newHome("home");
    const std::string notes = home + "/notes.txt";
    const std::string settings = home + "/Korvel/KorvelConnect/korvelconnect.xml";
    std::filesystem::create_directories(home + "/Korvel/KorvelConnect");
    TempDir::writeBytes(notes, "my notes\n");
    // The settings path is made a symbolic link to an ordinary file of the user before the first
    // start.
    ASSERT_EQ(::symlink(notes.c_str(), settings.c_str()), 0);

    auto client = launch({loggerOption()}, home);
    ASSERT_TRUE(instanceAnswers()) << client->standardError();
    EXPECT_TRUE(eventually([&] { return countShown(client->pid(), kSettingsTitle) == 1; }))
        << "the settings dialog is not shown";
    // The "Configuration" box appearing over the settings dialog is how the dialog tells the user
    // it started on defaults.
    EXPECT_TRUE(eventually([&] { return countShown(client->pid(), "Configuration") == 1; }))
        << "the settings dialog does not explain the start on defaults";
    // The start-up save went nowhere: the link and the user's file are as they were.
    EXPECT_TRUE(std::filesystem::is_symlink(settings));
    EXPECT_EQ(TempDir::readBytes(notes), "my notes\n");
    const std::filesystem::directory_iterator folder(home + "/Korvel/KorvelConnect");
    // One entry means only the link is in the folder: no new file and no temporary file were left
    // beside it.
    EXPECT_EQ(std::distance(begin(folder), end(folder)), 1);  // nothing kept or left beside it
}
