// The GTK desktop under a display (the CI runs every test under xvfb-run):
// windows from templates, posting onto the loop, and the browser against a
// local portal of the test's own. Skipped when no display can be opened.
#include "platform/gtk/gtkdesktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/dialog.h"
#include "platform/gtk/browser/gtkwebbrowser.h"
#include "platform/internetsession.h"
#include "platform/messagequeue.h"
#include "platform/sessionoptions.h"
#include "platform/shellnotify.h"
#include "platform/webbrowser2.h"
#include "platform/winapp.h"
#include "tests/support/platform/gtktest.h"
#include "tests/support/platform/testdialogs.h"
#include "tests/support/platform/traydialog.h"
#include "tests/support/savedvariables.h"
#include "tests/support/testhttpserver.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

using namespace p2ptoolkit::platform;

namespace {

using namespace p2ptoolkit::test;

class GtkTest : public p2ptoolkit::test::GtkDesktopTest {
protected:
    void setUpOnDesktop() override { p2ptoolkit::test::registerTestResources(); }
    void tearDownOnDesktop() override {
        runUntil([] { return false; }, 0);
    }
};

class SampleDlg : public CDialog {
public:
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(1016));
        (void)combo;
        return TRUE;
    }
    void OnOK() override { calls.push_back("OnOK"); }
    void onValidate() { calls.push_back("1017"); }
    void onCheck() { calls.push_back("check"); }
    void onCombo() { calls.push_back("combo"); }
    LRESULT onUser(WPARAM w, LPARAM) {
        calls.push_back("user " + std::to_string(w));
        threads.push_back(std::this_thread::get_id());
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SampleDlg, CDialog)
ON_BN_CLICKED(1017, &SampleDlg::onValidate)
ON_BN_CLICKED(1012, &SampleDlg::onCheck)
ON_CBN_SELCHANGE(1016, &SampleDlg::onCombo)
ON_MESSAGE(WM_USER + 9, &SampleDlg::onUser)
END_MESSAGE_MAP()

}  // namespace

// Each control's place is checked against its template: the template's dialog-unit rectangle goes
// through the 8-point conversion to pixels, and the widget's origin is measured relative to the
// fixed container, so both sides use the same coordinate space.
TEST_F(GtkTest, DialogBuiltFromTemplateShowsItsControls) {
    SampleDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    GtkDialogWindow& w = gtkWindowOf(dlg);
    dlg.CenterWindow();
    dlg.ShowWindow(SW_SHOW);
    // Positions and allocations only mean something once the toplevel is mapped; waiting for the
    // map, then one more turn of the loop, lets layout settle before anything is measured.
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.gtkWindow())); }));
    runUntil([] { return false; }, 0);

    const DialogUnits units = DialogUnits::forFont(8);
    // Each row gives a control id, the GTK type its widget must be or derive from, and whether it
    // starts visible; the hidden row (1023) gets only its type checked, because the loop skips
    // geometry for invisible widgets.
    struct Case {
        int id;
        GType type;
        bool visible;
    } cases[] = {
        {1001, GTK_TYPE_LABEL, true},        {1008, GTK_TYPE_ENTRY, true},     {1013, GTK_TYPE_ENTRY, true},
        {1012, GTK_TYPE_CHECK_BUTTON, true}, {1016, GTK_TYPE_COMBO_BOX, true}, {1023, GTK_TYPE_PROGRESS_BAR, false},
        {1017, GTK_TYPE_BUTTON, true},       {2, GTK_TYPE_BUTTON, true},
    };
    // The template is read back from the registered resources so the expected rectangles come from
    // the same data the dialog was built from.
    const DialogTemplate* tpl = Resources::instance().dialog(p2ptoolkit::test::kSampleDialog);
    for (const Case& c : cases) {
        GtkWidget* widget = w.controlWidget(c.id);
        ASSERT_NE(widget, nullptr) << c.id;
        EXPECT_TRUE(g_type_is_a(G_OBJECT_TYPE(widget), c.type)) << c.id;
        EXPECT_EQ(gtk_widget_get_visible(widget), c.visible) << c.id;
        if (!c.visible) {
            continue;
        }
        const ControlTemplate* ct = tpl->findControl(c.id);
        const RECT expected = units.toPixels(ct->x, ct->y, ct->cx, ct->cy);
        int x = -1;
        int y = -1;
        // Translation fails if the widget is not inside the fixed container or is not realized, so
        // the assertion also proves the control was parented where the layout expects it.
        ASSERT_TRUE(gtk_widget_translate_coordinates(widget, GTK_WIDGET(w.fixed()), 0, 0, &x, &y)) << c.id;
        EXPECT_EQ(x, expected.left) << c.id;
        EXPECT_EQ(y, expected.top) << c.id;
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        // The width is only a lower bound: GTK may allocate a widget more than the template's
        // size, but never less is accepted here.
        EXPECT_GE(a.width, expected.width()) << c.id;
    }
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w.controlWidget(1001))), "Name*");
    // An entry whose visibility is false masks what is typed, so control 1013 must have been built
    // as a password field.
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(w.controlWidget(1013))));
    EXPECT_EQ(dlg.GetDlgItemText(2), "Annuler");

    // Changes made by the code send no commands; the user's do.
    dlg.CheckDlgButton(1012, 1);
    // Subclassing wraps the existing 1016 widget instead of creating one, so AddString and
    // SetCurSel act on the combo the dialog already shows.
    CComboBox combo;
    combo.SubclassDlgItem(1016, &dlg);
    combo.AddString(
        "Fran\xC3\xA7"
        "ais");
    combo.AddString("English");
    combo.SetCurSel(0);
    // CheckDlgButton, AddString and SetCurSel were all made by code, and none of them reached a
    // handler.
    EXPECT_TRUE(dlg.calls.empty());
    gtk_button_clicked(GTK_BUTTON(w.controlWidget(1017)));
    // Emitting clicked on a check button toggles it; it was set to 1 just above, so this click
    // leaves it at 0, which IsDlgButtonChecked confirms below.
    gtk_button_clicked(GTK_BUTTON(w.controlWidget(1012)));
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.controlWidget(1016)), 1);
    // Signals raised as a user would raise them do reach the handlers, in the order they were
    // emitted.
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"1017", "check", "combo"}));
    EXPECT_EQ(dlg.IsDlgButtonChecked(1012), 0u);
    EXPECT_EQ(combo.GetCurSel(), 1);
    std::string text;
    // Index 0 was filled with a multi-byte UTF-8 string; reading it back must give the same bytes,
    // so nothing converts or truncates the text.
    combo.GetLBText(0, text);
    EXPECT_EQ(text,
              "Fran\xC3\xA7"
              "ais");

    // Enter in the window goes through the dialog keys to OnOK.
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    // The window gets its own reference because gdk_event_free releases the event's window when
    // the event is freed.
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(w.gtkWindow()))));
    key->key.keyval = GDK_KEY_Return;
    key->key.send_event = TRUE;
    // gtk_widget_event delivers the key at once, without going through the queue, so calls.back()
    // can be checked right after.
    gtk_widget_event(GTK_WIDGET(w.gtkWindow()), key);
    gdk_event_free(key);
    EXPECT_EQ(dlg.calls.back(), "OnOK");
}

// A request about a window that is gone, as GTK's tray icon makes with Xlib
// once a tray host that ended has taken the icon's window along, fails with
// BadWindow: GDK would answer that by ending the process.
TEST_F(GtkTest, ARequestAboutAWindowThatIsGoneEndsNothing) {
    // A second, separate connection creates and destroys the window, so GDK's own connection never
    // knew the XID and the server has surely dropped it.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 16, 16, 0, 0, 0);
    XDestroyWindow(other, gone);
    // XSync makes the server handle the destroy before the connection closes, so the window is
    // gone before GDK's connection refers to it.
    XSync(other, False);
    XCloseDisplay(other);

    // GDK's own connection is the one whose error handling is under test.
    Display* ours = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const long value = 1;
    // Format 32 property data is passed to Xlib as an array of long, hence the long value; the
    // atom is created if it does not exist yet.
    XChangeProperty(ours, gone, XInternAtom(ours, "_P2P_TEST", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(ours, False);                             // the error comes back here
    // A predicate that is already true with a one-second limit only shows that the loop still
    // turns after the error was reported.
    EXPECT_TRUE(runUntil([] { return true; }, 1));  // and the program still runs
}

TEST_F(GtkTest, MessagePostedFromAnotherThreadReachesTheUiThread) {
    SampleDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    // All three posts come from a thread that is not the loop's thread.
    std::thread poster([&dlg] {
        for (WPARAM i = 0; i < 3; ++i) {
            dlg.PostMessage(WM_USER + 9, i, 0);
        }
    });
    // Joining first puts all three messages in the queue before any of them can be delivered, so
    // the order seen by the handler is the posting order.
    poster.join();
    ASSERT_TRUE(runUntil([&] { return dlg.calls.size() == 3; }));
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"user 0", "user 1", "user 2"}));
    // Every handler call must have run on this thread, the one that runs the loop, not on the
    // thread that posted.
    for (const std::thread::id& id : dlg.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

namespace {

// On SC_CLOSE the dialog logs, posts WM_CLOSE and only then asks to quit; the test expects OnClose
// still to run, so a message posted ahead of the quit request is delivered before the loop is
// left. journal must be set before any message arrives, because both handlers write through it
// without checking.
class QuitDlg : public CDialog {
public:
    std::vector<std::string>* journal = nullptr;
    void OnSysCommand(UINT id, LPARAM) {
        // Any other system command is ignored, with no default handling.
        if (id == SC_CLOSE) {
            journal->push_back("SC_CLOSE");
            PostMessage(WM_CLOSE);
            PostQuitMessage(0);
        }
    }
    void OnClose() { journal->push_back("OnClose"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(QuitDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_CLOSE()
END_MESSAGE_MAP()

class QuitApp : public CWinApp {
public:
    // The app makes the dialog its main window, then starts a thread that posts SC_CLOSE.
    // ExitInstance joins that thread before logging, and its 5 is what the test expects AfxRunApp
    // to return.
    std::vector<std::string> journal;
    QuitDlg dlg;
    std::thread control;
    BOOL InitInstance() override {
        dlg.journal = &journal;
        dlg.Create(p2ptoolkit::test::kSampleDialog);
        m_pMainWnd = &dlg;
        control = std::thread([this] { dlg.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); });
        return TRUE;
    }
    int ExitInstance() override {
        control.join();
        journal.push_back("ExitInstance");
        return 5;
    }
};

}  // namespace

// The journal shows the whole order: the system command, then the close handler, then
// ExitInstance, after the loop has ended.
TEST_F(GtkTest, QuitFromAnotherThreadRunsTheCloseHandlerThenLeavesTheLoop) {
    QuitApp app;
    EXPECT_EQ(AfxRunApp(0, nullptr), 5);
    EXPECT_EQ(app.journal, (std::vector<std::string>{"SC_CLOSE", "OnClose", "ExitInstance"}));
}

namespace {

// Answers every message box still open (the user would have to otherwise).
gboolean answerOpenBoxes(gpointer data) {
    *static_cast<bool*>(data) = true;
    // The flag is set before anything else, so the test can tell that a box was still open when
    // the watchdog fired; each message dialog among the toplevels is answered OK, and other
    // windows are left alone.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data)) {
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
        }
    }
    // Only the list is freed: the toplevels in it are not referenced by gtk_window_list_toplevels.
    g_list_free(windows);
    // The watchdog runs at most once.
    return G_SOURCE_REMOVE;
}

// A control thread asks to quit while a message box is open.
class QuitInABoxApp : public CWinApp {
public:
    std::vector<std::string> journal;
    QuitDlg dlg;
    std::thread control;
    // Stays false unless the watchdog had to answer a box, meaning the quit request failed to end
    // it.
    bool userHadToAnswer = false;
    guint watchdog = 0;
    BOOL InitInstance() override {
        dlg.journal = &journal;
        dlg.Create(p2ptoolkit::test::kSampleDialog);
        m_pMainWnd = &dlg;
        // If quitting does not end the message box, the box would wait for the user forever; after
        // 60 seconds the watchdog answers it, and the flag it sets makes the test fail instead of
        // hang.
        watchdog = g_timeout_add_seconds(60, &answerOpenBoxes, &userHadToAnswer);
        // The task runs on the loop after InitInstance has returned. It starts the control thread
        // and then opens a message box, whose nested loop receives SC_CLOSE; the quit request
        // makes the box return IDCANCEL, and the modal dialog opened after it returns IDCANCEL at
        // once.
        MessageQueue::instance().postTask([this] {
            journal.push_back("box");
            control = std::thread([this] { dlg.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); });
            journal.push_back("box answered " + std::to_string(dlg.MessageBox("text", "caption", MB_ICONERROR)));
            // Once quitting, a modal dialog ends at once.
            CDialog about(p2ptoolkit::test::kSampleDialog);
            journal.push_back("dialog answered " + std::to_string(about.DoModal()));
        });
        return TRUE;
    }
    int ExitInstance() override {
        control.join();
        // A watchdog that already fired has removed itself, so its id is only removed while it is
        // still pending.
        if (!userHadToAnswer) {
            g_source_remove(watchdog);
        }
        journal.push_back("ExitInstance");
        return 0;
    }
};

}  // namespace

TEST_F(GtkTest, QuittingEndsOpenBoxesAndDialogsFirst) {
    QuitInABoxApp app;
    // The expected journal puts SC_CLOSE between opening the box and its answer, which shows the
    // system command was handled inside the box's nested loop. OnClose only comes after both modal
    // calls have returned.
    EXPECT_EQ(AfxRunApp(0, nullptr), 0);
    EXPECT_FALSE(app.userHadToAnswer);
    EXPECT_EQ(app.journal,
              (std::vector<std::string>{"box", "SC_CLOSE", "box answered " + std::to_string(IDCANCEL),
                                        "dialog answered " + std::to_string(IDCANCEL), "OnClose", "ExitInstance"}));
}

namespace {

// A panel dialog that is also the browser's event sink. It records, in order, each completed
// navigation, each document with its body markup, each error with its code, and how many progress
// events arrived.
class PanelDlg : public CDialog, public DWebBrowserEvents2 {
public:
    std::vector<std::string> navigated;
    std::vector<std::pair<std::string, std::string>> documents;  // url, body ("<none>" when absent)
    std::vector<std::pair<std::string, int32_t>> errors;
    int progressEvents = 0;
    void OnNavigateComplete2(CWebBrowser2*, const std::string& url) override { navigated.push_back(url); }
    void OnDocumentComplete(CWebBrowser2* browser, const std::string& url) override {
        std::string body;
        documents.emplace_back(url, browser->GetBodyHtml(body) ? body : "<none>");
    }
    void OnNavigateError(CWebBrowser2*, const std::string& url, const std::string&, int32_t code, bool&) override {
        errors.emplace_back(url, code);
    }
    void OnProgressChange(int32_t, int32_t) override { ++progressEvents; }
    // Documents are matched by exact URL, so a wait on hasDocument ends only when that very page
    // has completed.
    bool hasDocument(const std::string& url) const {
        for (const auto& d : documents) {
            if (d.first == url) {
                return true;
            }
        }
        return false;
    }
};

// The portal's routes: postauth answers a 302 to the server page and sets the SID cookie, the
// server page carries the errorPostAuth marker, /ok and disconnect are plain pages, and any other
// target is a 404, which the failure test uses.
p2ptoolkit::test::HttpResponse portal(const p2ptoolkit::test::HttpRequest& request) {
    p2ptoolkit::test::HttpResponse r;
    if (request.target == "/mediation/postauth") {
        r.status = 302;
        r.extraHeaders = {"Location: /mediation/server", "Set-Cookie: SID=s3ss10n; Path=/"};
        return r;
    }
    if (request.target == "/mediation/server") {
        r.body = "<html><body><div id='errorPostAuth'>refused</div></body></html>";
        return r;
    }
    if (request.target == "/ok") {
        r.body = "<html><body><p>ok</p></body></html>";
        return r;
    }
    if (request.target == "/mediation/disconnect") {
        r.body = "<html><body>bye</body></html>";
        return r;
    }
    r.status = 404;
    r.body = "<html><body>missing</body></html>";
    return r;
}

}  // namespace

TEST_F(GtkTest, BrowserPostsTheLoginFormAndLogsOffWithTheSessionCookie) {
    p2ptoolkit::test::TestHttpServer server(&portal);
    PanelDlg panel;
    ASSERT_TRUE(panel.Create(p2ptoolkit::test::kPanelDialog));
    panel.ShowWindow(SW_SHOW);
    std::string agent;
    // The browser's default user agent is read, and the test's own token appended to it; the
    // header the server receives must match this exact string.
    ASSERT_EQ(UrlMkGetSessionOption(URLMON_OPTION_USERAGENT, agent), S_OK);
    ASSERT_NE(agent.find(')'), std::string::npos);
    const std::string ourAgent = agent + " Tester-1.0";
    UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, ourAgent);

    CWebBrowser2 browser;
    // The browser is created as child 1024 of the panel, which is also where its events go.
    ASSERT_TRUE(browser.Create("", 0, RECT{0, 20, 336, 484}, &panel, 1024));
    // The form body is already percent-encoded, and the server must receive exactly these bytes,
    // in this field order.
    const std::string body = "login=al%C3%AFce&password=p%26ss+w%3D%E2%82%AC&organization=acme&resourceid=";
    browser.Navigate2(server.url("/mediation/postauth"), body);
    const std::string landed = server.url("/mediation/server");
    // Sixty seconds allow for starting the web process; only the page the redirect lands on is
    // awaited.
    ASSERT_TRUE(runUntil([&] { return panel.hasDocument(landed); }, 60)) << "no DocumentComplete";

    const auto requests = server.requests();
    // At least the POST and the redirected GET must have reached the server, in that order.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/mediation/postauth");
    EXPECT_EQ(requests[0].body, body);  // fields in order, UTF-8 escaped as sent
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("user-agent"), ourAgent);
    EXPECT_EQ(requests[1].target, "/mediation/server");
    // The cookie set by the 302 is sent back on the request that follows the redirect.
    EXPECT_EQ(requests[1].header("cookie"), "SID=s3ss10n");

    // The form's own page never counts as a navigation or a document.
    EXPECT_EQ(panel.navigated, std::vector<std::string>{landed});
    ASSERT_EQ(panel.documents.size(), 1u);
    // The server sent the id in single quotes, yet the body is searched with double quotes:
    // GetBodyHtml gives markup serialized again from the loaded page, not the raw response bytes.
    EXPECT_NE(panel.documents[0].second.find("id=\"errorPostAuth\""), std::string::npos) << panel.documents[0].second;
    EXPECT_TRUE(panel.errors.empty());
    EXPECT_GT(panel.progressEvents, 0);

    // The session carries its own agent string. The logoff request must use that string while
    // still sending the cookie the browser received, so the session and the browser share one
    // cookie store.
    CInternetSession session("Korvel mediation");
    ASSERT_TRUE(session.OpenURL(server.url("/mediation/disconnect")));
    // The logoff's work is allowed to finish before the server is asked for a third request; the
    // last one received is taken as the logoff.
    gtkDesktop()->finishBackgroundWork(30000);
    ASSERT_TRUE(server.waitForRequests(3, 30000));
    const auto all = server.requests();
    const p2ptoolkit::test::HttpRequest& logoff = all.back();
    EXPECT_EQ(logoff.method, "GET");
    EXPECT_EQ(logoff.target, "/mediation/disconnect");
    EXPECT_EQ(logoff.header("user-agent"), "Korvel mediation");
    EXPECT_EQ(logoff.header("cookie"), "SID=s3ss10n");
}

TEST_F(GtkTest, FailedLoadsReportTheirErrorAndNothingElse) {
    p2ptoolkit::test::TestHttpServer server(&portal);
    PanelDlg panel;
    ASSERT_TRUE(panel.Create(p2ptoolkit::test::kPanelDialog));
    CWebBrowser2 browser;
    ASSERT_TRUE(browser.Create("", 0, RECT{0, 20, 336, 484}, &panel, 1024));
    // A port that is known to be closed gives a connection-refused failure without any remote
    // host.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(p2ptoolkit::test::closedPort()) + "/mediation/server";
    struct Case {
        std::string url;
        int32_t code;
    } cases[] = {
        {server.url("/mediation/resources"), 404},
        {refused, INET_E_CANNOT_CONNECT},
    };
    // The recorders are cleared every round so each case is judged only on its own events.
    for (const Case& c : cases) {
        panel.errors.clear();
        panel.navigated.clear();
        panel.documents.clear();
        browser.Navigate2(c.url);
        ASSERT_TRUE(runUntil([&] { return !panel.errors.empty(); }, 60)) << c.url;
        // The first error carries the failed URL and the mapped code: 404 for the missing page,
        // INET_E_CANNOT_CONNECT for the refused port.
        EXPECT_EQ(panel.errors[0], std::make_pair(c.url, c.code));
        // A later good load ends the failed one's events; none of them counted.
        const std::string ok = server.url("/ok");
        // Navigating to a good page ends whatever the failed load still had pending.
        browser.Navigate2(ok);
        ASSERT_TRUE(runUntil([&] { return panel.hasDocument(ok); }, 60)) << c.url;
        // After the good load there is exactly one navigation, one document and still one error,
        // so the failed load added nothing else and no second error was raised.
        EXPECT_EQ(panel.navigated, std::vector<std::string>{ok}) << c.url;
        EXPECT_EQ(panel.documents.size(), 1u) << c.url;
        EXPECT_EQ(panel.errors.size(), 1u) << c.url;
    }
}

TEST_F(GtkTest, EndedWebProcessIsReportedAndTheBrowserLoadsAgain) {
    p2ptoolkit::test::TestHttpServer server(&portal);
    // A panel that also records browser notices.
    struct NoticePanel : PanelDlg {
        std::vector<std::string> notices;
        void OnBrowserNotice(CWebBrowser2*, const std::string& line) override { notices.push_back(line); }
    } panel;
    ASSERT_TRUE(panel.Create(p2ptoolkit::test::kPanelDialog));
    CWebBrowser2 browser;
    ASSERT_TRUE(browser.Create("", 0, RECT{0, 20, 336, 484}, &panel, 1024));
    const std::string ok = server.url("/ok");
    browser.Navigate2(ok);
    ASSERT_TRUE(runUntil([&] { return panel.hasDocument(ok); }, 60));

    WebKitWebView* view = webViewOf(panel);
    ASSERT_NE(view, nullptr);
    // Ending the web process of a loaded view must raise a notice on the panel.
    webkit_web_view_terminate_web_process(view);
    ASSERT_TRUE(runUntil([&] { return !panel.notices.empty(); }, 30));
    EXPECT_EQ(panel.notices[0], "web process was terminated");

    // Documents are cleared so the wait below needs a fresh completion of the same URL, not the
    // one recorded before the process ended.
    panel.documents.clear();
    browser.Navigate2(ok);
    ASSERT_TRUE(runUntil([&] { return panel.hasDocument(ok); }, 60));
}

// The cases map GError domains and codes to navigation error codes. Cancellations from WebKit and
// loads interrupted by a policy change map to 0, while a GIO cancellation maps to a download
// failure; both resolver cases map to resource-not-found.
TEST(NavigateErrorCode, TransportErrorsMapToTheirNames) {
    struct Case {
        GQuark domain;
        int code;
        int32_t expected;
    } cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, INET_E_CANNOT_CONNECT},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, INET_E_RESOURCE_NOT_FOUND},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, INET_E_RESOURCE_NOT_FOUND},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, INET_E_RESOURCE_NOT_FOUND},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, INET_E_CONNECTION_TIMEOUT},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, INET_E_INVALID_CERTIFICATE},
        {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, INET_E_DOWNLOAD_FAILURE},
        {G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, INET_E_DOWNLOAD_FAILURE},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, INET_E_DOWNLOAD_FAILURE},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, INET_E_UNKNOWN_PROTOCOL},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, 0},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, INET_E_DOWNLOAD_FAILURE},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, 0},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, INET_E_DOWNLOAD_FAILURE},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, INET_E_SECURITY_PROBLEM},
    };
    for (const Case& c : cases) {
        // A new GError is built for each case and freed after it is mapped.
        GError* error = g_error_new_literal(c.domain, c.code, "test");
        EXPECT_EQ(navigateErrorCode(error), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
        g_error_free(error);
    }
}

namespace {

// A status-notifier host of the test's own on a private session bus: it
// owns the watcher's name and records the items that register. It is ready
// once the bus has answered and confirmed that the name is its own: only
// then may the tray look for a host.
class TestWatcher {
public:
    // The private bus is started before anything connects; if it gives no address, m_connection
    // stays null and the constructor stops early.
    TestWatcher() {
        m_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(m_bus);
        const char* address = g_test_dbus_get_bus_address(m_bus);
        if (address == nullptr) return;  // no private bus on this machine: see busUp()
        // Connecting as a bus client waits for the bus's answer to Hello.
        m_connection =
            g_dbus_connection_new_for_address_sync(address,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        if (m_connection == nullptr) return;
        // The introspection data describes only the watcher interface that this host serves.
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
            "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
            "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
            "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
            "<property name='ProtocolVersion' type='i' access='read'/>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {&TestWatcher::onCall, &TestWatcher::onGetProperty, nullptr, {}};
        // The object's user data is this, so the registration must not outlive the watcher; the
        // destructor unregisters it first.
        m_registration = g_dbus_connection_register_object(m_connection, "/StatusNotifierWatcher", node->interfaces[0],
                                                           &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // The object is there before the name: a caller that sees the name
        // finds the object. The bus's answer tells whether the name is ours.
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.kde.StatusNotifierWatcher", kDoNotQueue), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        // With no reply, m_ownsName stays false, and the tests that need the name stop on that.
        if (reply != nullptr) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            // Only the primary-owner answer counts. With the do-not-queue flag the request is
            // never left waiting; any other answer means someone else holds the name.
            m_ownsName = result == kPrimaryOwner;
            g_variant_unref(reply);
        }
    }
    // The object is unregistered and the connection closed before the bus goes down. m_display is
    // destroyed after this body runs, so DISPLAY comes back only once the bus is down.
    ~TestWatcher() {
        if (m_connection != nullptr) {
            g_dbus_connection_unregister_object(m_connection, m_registration);
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        g_test_dbus_down(m_bus);
        g_object_unref(m_bus);
    }

    // Whether the private session bus came up and answered.
    bool busUp() const { return m_connection != nullptr; }
    // Whether the bus confirmed that the watcher's name is this host's.
    bool ownsName() const { return m_ownsName; }

    // The registered item's bus name and object path.
    std::string itemService;
    // The item's object path: the path it registered with, or "/StatusNotifierItem" when it
    // registered under a bus name.
    std::string itemPath;
    // When set, every registration of the first item is refused, as a host
    // that cannot take it would.
    bool refuseFirstItem = false;
    // The first path that was refused, and how many registrations were refused on it.
    std::string refusedPath;
    int refusals = 0;

    // The labels of the item's menu (empty until read).
    std::vector<std::string> menuLabels() {
        // Two calls are needed: the item's Menu property gives the menu's object path, then
        // GetLayout on that path (root 0, depth -1, only the label property) gives the whole tree.
        // The path is kept for click.
        std::string menuPath;
        GVariant* menu = callSync(itemService, itemPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
        if (menu == nullptr) {
            return {};
        }
        GVariant* inner = nullptr;
        g_variant_get(menu, "(v)", &inner);
        menuPath = g_variant_get_string(inner, nullptr);
        g_variant_unref(inner);
        g_variant_unref(menu);
        m_menuPath = menuPath;
        std::vector<std::string> labels;
        const char* const properties[] = {"label", nullptr};
        GVariant* layout = callSync(itemService, menuPath, "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(ii^as)", 0, -1, properties));
        if (layout == nullptr) {
            return labels;
        }
        // The reply holds a revision and a root; the root's third field is the array of its
        // children, each boxed in a variant.
        GVariant* root = g_variant_get_child_value(layout, 1);
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            gint32 id = 0;
            GVariant* props = nullptr;
            GVariant* grandchildren = nullptr;
            g_variant_get(child, "(i@a{sv}@av)", &id, &props, &grandchildren);
            const char* label = nullptr;
            // Entries without a label, such as separators, are skipped. Each label is mapped to
            // its item id so click can address it.
            if (g_variant_lookup(props, "label", "&s", &label)) {
                labels.push_back(label);
                m_menuIds[label] = id;
            }
            g_variant_unref(props);
            g_variant_unref(grandchildren);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(layout);
        return labels;
    }

    // Clicks the menu entry with this label, as the host does.
    void click(const std::string& label) {
        // The label must have been read by menuLabels first: an unknown label makes m_menuIds
        // insert and send id 0.
        GVariant* r = callSync(itemService, m_menuPath, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", m_menuIds[label], "clicked", g_variant_new_int32(0), 0u));
        if (r != nullptr) {
            g_variant_unref(r);
        }
    }

private:
    // A call to an object of this process: the loop runs while it is answered.
    GVariant* callSync(const std::string& service, const std::string& path, const char* interface, const char* method,
                       GVariant* parameters) {
        // The call is made asynchronously and the loop is run until the callback sets done. A
        // failed call leaves value null, and its error is dropped.
        struct Result {
            GVariant* value = nullptr;
            bool done = false;
        } result;
        g_dbus_connection_call(
            m_connection, service.c_str(), path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
            kCallTimeoutMs, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                auto* r = static_cast<Result*>(data);
                r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
                r->done = true;
            },
            &result);
        runUntil([&] { return result.done; });
        return result.value;
    }

    static void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<TestWatcher*>(data);
        // An item may register under an object path or under a bus name; only an argument starting
        // with '/' is taken as the path. With refuseFirstItem set, the first path seen is latched,
        // and every registration with that path is refused and counted; a registration under
        // another path is accepted.
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const char* item = nullptr;
            g_variant_get(parameters, "(&s)", &item);
            const std::string path = item != nullptr && item[0] == '/' ? item : "/StatusNotifierItem";
            if (self->refuseFirstItem && self->refusedPath.empty()) {
                self->refusedPath = path;
            }
            if (path == self->refusedPath) {
                ++self->refusals;
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                           "the item is refused");
                return;
            }
            // sender is the caller's unique bus name, which menuLabels and click use to reach the
            // item.
            self->itemService = sender;
            self->itemPath = path;
        }
        // Every other method, including host registration, succeeds with an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError**, gpointer data) {
        auto* self = static_cast<TestWatcher*>(data);
        // The watcher always reports a host and protocol version 0. Any other property asked for
        // gets the registered items: one entry once an item has registered, otherwise an empty
        // array.
        if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) {
            return g_variant_new_boolean(TRUE);
        }
        if (g_strcmp0(name, "ProtocolVersion") == 0) {
            return g_variant_new_int32(0);
        }
        const char* items[] = {self->itemService.c_str(), nullptr};
        return g_variant_new_strv(self->itemService.empty() ? nullptr : items, self->itemService.empty() ? 0 : 1);
    }

    // RequestName's flag and answer (the D-Bus specification's numbers).
    static constexpr guint32 kDoNotQueue = 4;
    static constexpr guint32 kPrimaryOwner = 1;
    // The bus and the item answer at once unless the machine is very busy.
    static constexpr int kCallTimeoutMs = 60000;

    // A null connection means the private bus did not come up (busUp), and m_ownsName holds the
    // bus's answer to RequestName.
    GTestDBus* m_bus = nullptr;
    GDBusConnection* m_connection = nullptr;
    bool m_ownsName = false;
    // The private bus takes DISPLAY out of the environment; the web
    // processes of later tests need it back once the bus is down.
    p2ptoolkit::test::SavedVariables m_display{{"DISPLAY"}};
    // The object registration id, removed in the destructor.
    guint m_registration = 0;
    std::string m_menuPath;
    // Filled by menuLabels; maps each label to the dbusmenu id that click sends.
    std::map<std::string, gint32> m_menuIds;
};

}  // namespace

#ifdef P2P_HAVE_APPINDICATOR
// A dialog with a tray icon whose tray has seen the status-notifier host.
struct IndicatorDialog {
    // The dialog comes from a helper that records the tray menu commands it receives; nid keeps
    // the icon data so remove deletes the same icon that add created.
    p2ptoolkit::test::TrayMenuDlg dlg;
    NOTIFYICONDATA nid{};

    // add uses fatal assertions, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test
    // when it fails. The last check makes sure the tray saw the status-notifier host before
    // building the icon.
    void add() {
        ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
        nid = p2ptoolkit::test::trayIconData(dlg.GetSafeHwnd(), "Korvel Connect\nClosed", p2ptoolkit::test::kImageUp);
        ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
        ITrayIcon* icon = findTrayIcon(dlg.GetSafeHwnd(), 153);
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(icon->wantsMenuAhead()) << "the tray did not see the status-notifier host";
    }
    bool remove() { return Shell_NotifyIcon(NIM_DELETE, &nid); }
};

TEST_F(GtkTest, StatusNotifierHostGetsTheIndicatorAndItsMenu) {
    // The watcher is set up before the tray icon is added, so the host is already on the bus when
    // the tray looks for one.
    TestWatcher watcher;
    if (!watcher.busUp()) GTEST_SKIP() << "no private session bus could be started";
    ASSERT_TRUE(watcher.ownsName()) << "the private bus did not give the watcher's name to the test's host";
    IndicatorDialog tray;
    ASSERT_NO_FATAL_FAILURE(tray.add());
    p2ptoolkit::test::TrayMenuDlg& dlg = tray.dlg;
    // Registration happens on the loop, so the test waits until an item has registered with the
    // host.
    ASSERT_TRUE(runUntil([&] { return !watcher.itemService.empty(); })) << "the item never registered";
    std::vector<std::string> labels;
    // The menu may be published after the item registers, so the labels are read again until at
    // least two are found.
    ASSERT_TRUE(runUntil([&] {
        labels = watcher.menuLabels();
        return labels.size() >= 2;
    }));
    EXPECT_EQ(labels, (std::vector<std::string>{"Launch", "Quit"}));  // the separator has no label
    // A click on Launch from the host must reach the dialog as command 1004.
    watcher.click("Launch");
    ASSERT_TRUE(runUntil([&] { return !dlg.commands.empty(); }));
    EXPECT_EQ(dlg.commands, std::vector<UINT>{1004});
    EXPECT_TRUE(tray.remove());
}

// An indicator that never registers with the host (here the host refuses
// it; the indicator library also stops for good when the host's name reaches
// it before its bus connection does) is made again under a new id, and the
// new one brings the menu.
TEST_F(GtkTest, AnIndicatorThatDidNotRegisterIsMadeAgain) {
    // The register wait is shortened to 200 so a refused indicator is made again quickly; the
    // destructor puts the old value back even when the test skips or fails.
    struct ShortRegisterWait {
        uint32_t saved = gtkDesktop()->indicatorRegisterWait();
        ShortRegisterWait() { gtkDesktop()->setIndicatorRegisterWait(200); }
        ~ShortRegisterWait() { gtkDesktop()->setIndicatorRegisterWait(saved); }
    } shortWait;
    TestWatcher watcher;
    if (!watcher.busUp()) GTEST_SKIP() << "no private session bus could be started";
    ASSERT_TRUE(watcher.ownsName()) << "the private bus did not give the watcher's name to the test's host";
    // Set before the icon is added, so the very first registration is the one refused.
    watcher.refuseFirstItem = true;
    IndicatorDialog tray;
    ASSERT_NO_FATAL_FAILURE(tray.add());
    p2ptoolkit::test::TrayMenuDlg& dlg = tray.dlg;
    // itemService is set only by an accepted registration, so this waits for the indicator that
    // was made again.
    ASSERT_TRUE(runUntil([&] { return !watcher.itemService.empty(); })) << "no other item registered";
    EXPECT_GE(watcher.refusals, 1);
    // The accepted item registered under a path other than the refused one.
    EXPECT_NE(watcher.itemPath, watcher.refusedPath);
    std::vector<std::string> labels;
    ASSERT_TRUE(runUntil([&] {
        labels = watcher.menuLabels();
        return labels.size() >= 2;
    }));
    EXPECT_EQ(labels, (std::vector<std::string>{"Launch", "Quit"}));
    // The new item's menu works: Quit arrives as command 1002.
    watcher.click("Quit");
    ASSERT_TRUE(runUntil([&] { return !dlg.commands.empty(); }));
    EXPECT_EQ(dlg.commands, std::vector<UINT>{1002});
    EXPECT_TRUE(tray.remove());
}
#endif
