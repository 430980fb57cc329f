// Dialogs, message tables, data exchange and the message queue, driven
// through the recording fake desktop (no display).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/messagequeue.h"
#include "platform/winapp.h"
#include "tests/support/platform/fakedesktop.h"
#include "tests/support/platform/testdialogs.h"

using namespace p2ptoolkit::platform;
using namespace p2ptoolkit::test;

namespace {

// Records every handler it runs in calls, so tests can compare the order of events. Its plain
// fields are exchanged with controls 1008, 1013 and 1012. combo and progress are bound by the
// exchange, and okButton by subclassing 1017.
class SampleDlg : public CDialog {
public:
    SampleDlg() : CDialog(p2ptoolkit::test::kSampleDialog) {}

    std::vector<std::string> calls;
    // Written into control 1008 when the dialog is created, and replaced by UpdateData(TRUE).
    std::string name = "alice";
    std::string password;
    int check = 1;
    bool enterBecomesTab = false;
    CComboBox combo;
    CBitmapButton okButton;
    CProgressCtrl progress;

    BOOL OnInitDialog() override {
        // The base call runs the exchange that binds combo and progress. The entries are added
        // only after that.
        CDialog::OnInitDialog();
        // 1017 is bound here rather than in the exchange, so LoadBitmaps on okButton reaches that
        // control.
        okButton.SubclassDlgItem(1017, this);
        combo.AddString(
            "Fran\xC3\xA7"
            "ais");
        combo.AddString("English");
        // Selects the second entry, which the first test reads back as selection 1.
        combo.SetCurSel(1);
        calls.push_back("init");
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // Rewrites Return to Tab before the base sees the key. The dialog then moves focus instead
        // of pressing OK: it logs "enter", stays visible and makes one focus move.
        if (enterBecomesTab && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
            calls.push_back("enter");
            msg->wParam = VK_TAB;
        }
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    // Runs both ways. FALSE copies the fields into the controls and TRUE reads them back, while
    // DDX_Control ties each member object to its control.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 1016, combo);
        DDX_Control(dx, 1023, progress);
        DDX_Text(dx, 1008, name);
        DDX_Text(dx, 1013, password);
        DDX_Check(dx, 1012, check);
    }
    void OnOK() override {
        calls.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override {
        calls.push_back("OnCancel");
        CDialog::OnCancel();
    }
    // Reads the check state at the time of the click. One click from check = 1 gives "check 0".
    void onCheck() { calls.push_back("check " + std::to_string(IsDlgButtonChecked(1012))); }
    void onLanguage() { calls.push_back("language " + std::to_string(combo.GetCurSel())); }
    void onValidate() { calls.push_back("1017"); }
    // Returns 7 so a test can tell a table hit from default handling, which returns 0.
    LRESULT onUser(WPARAM w, LPARAM l) {
        calls.push_back("user " + std::to_string(w) + " " + std::to_string(l));
        return 7;
    }
    // Swallows SC_MINIMIZE. Every other command, SC_CLOSE included, goes on to the base.
    void OnSysCommand(UINT id, LPARAM l) {
        calls.push_back("syscommand " + std::to_string(id));
        if (id == SC_MINIMIZE) {
            return;
        }
        CDialog::OnSysCommand(id, l);
    }
    void OnClose() {
        calls.push_back("OnClose");
        // The base turns the close into OnCancel, which hides the dialog without destroying it.
        CDialog::OnClose();
    }
    void OnDestroy() { calls.push_back("OnDestroy"); }

    DECLARE_MESSAGE_MAP()
};

// Routes clicks on 1012 and 1017, selection changes in 1016, WM_USER + 1, system commands, close
// and destroy.
BEGIN_MESSAGE_MAP(SampleDlg, CDialog)
ON_BN_CLICKED(1012, &SampleDlg::onCheck)
ON_CBN_SELCHANGE(1016, &SampleDlg::onLanguage)
ON_BN_CLICKED(1017, &SampleDlg::onValidate)
ON_MESSAGE(WM_USER + 1, &SampleDlg::onUser)
ON_WM_SYSCOMMAND()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

class Receiver : public CDialog {
public:
    // Each WM_USER + 5 is stored with the id of the thread that handled it.
    std::vector<std::pair<WPARAM, LPARAM>> got;
    std::vector<std::thread::id> threads;
    LRESULT onUser(WPARAM w, LPARAM l) {
        got.emplace_back(w, l);
        threads.push_back(std::this_thread::get_id());
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Receiver, CDialog)
ON_MESSAGE(WM_USER + 5, &Receiver::onUser)
END_MESSAGE_MAP()

class FakeDialogTest : public ::testing::Test {
protected:
    // Registers the test resources before each test, so Create can find the sample template.
    void SetUp() override { p2ptoolkit::test::registerTestResources(); }
    FakeDesktop fake;
};

}  // namespace

TEST_F(FakeDialogTest, CreateBuildsTheTemplateHiddenAndExchangesFields) {
    SampleDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    FakeWindow* w = fake.window(p2ptoolkit::test::kSampleDialog);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->title(), " Sample");
    // The window takes its 300 by 195 size from the template.
    EXPECT_EQ(w->rect(), (RECT{0, 0, 300, 195}));
    EXPECT_EQ(dlg.calls, std::vector<std::string>{"init"});
    // UpdateData(FALSE) in OnInitDialog wrote the fields to the controls.
    EXPECT_EQ(w->controlText(1008), "alice");
    EXPECT_EQ(w->check(1012), 1);
    EXPECT_EQ(w->comboCount(1016), 2);
    EXPECT_EQ(w->comboSelection(1016), 1);
    EXPECT_EQ(w->control(1023)->visible, false);  // CS_HIDDEN

    ASSERT_TRUE(w->typeText(1008, "bob"));
    ASSERT_TRUE(w->typeText(1013, "p\xC3\xA4ss"));
    EXPECT_EQ(dlg.name, "alice");  // nothing moves without an exchange
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.name, "bob");
    EXPECT_EQ(dlg.password, "p\xC3\xA4ss");

    // Control objects and GetDlgItem reach the same controls.
    dlg.GetDlgItem(1008)->EnableWindow(FALSE);
    EXPECT_FALSE(w->isControlEnabled(1008));
    EXPECT_FALSE(w->typeText(1008, "ignored"));  // a disabled edit takes no typing
    dlg.progress.ShowWindow(SW_SHOW);
    dlg.progress.SetRange(0, 100);
    dlg.progress.SetPos(40);
    EXPECT_TRUE(w->control(1023)->visible);
    EXPECT_EQ(w->control(1023)->position, 40);
    // The first bitmap becomes the control's image and the second its pressed image.
    dlg.okButton.LoadBitmaps(p2ptoolkit::test::kImageDown, p2ptoolkit::test::kImageUp);
    EXPECT_EQ(w->control(1017)->image, p2ptoolkit::test::kImageDown);
    EXPECT_EQ(w->control(1017)->pressedImage, p2ptoolkit::test::kImageUp);
    // An id the template lacks gives null.
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
}

TEST_F(FakeDialogTest, ControlCommandsGoThroughTheMessageTable) {
    SampleDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    FakeWindow* w = fake.window(p2ptoolkit::test::kSampleDialog);
    // Each simulated action reaches its handler through the table. The click flips check from 1 to
    // 0.
    ASSERT_TRUE(w->click(1012));
    ASSERT_TRUE(w->selectComboEntry(1016, 0));
    ASSERT_TRUE(w->click(1017));
    EXPECT_EQ(dlg.SendMessage(WM_USER + 1, 3, -4), 7);
    EXPECT_EQ(dlg.SendMessage(WM_USER + 2, 3, -4), 0);  // no entry: default handling
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"init", "check 0", "language 0", "1017", "user 3 -4"}));
}

TEST_F(FakeDialogTest, DialogKeysAndTheCloseBox) {
    // Return calls OnOK and Escape calls OnCancel, and each hides the dialog. Tab only moves
    // focus. Return with enterBecomesTab acts like Tab after logging.
    struct Case {
        UINT key;
        bool enterBecomesTab;
        std::vector<std::string> calls;
        bool visibleAfter;
        int focusMoves;
    } cases[] = {
        {VK_RETURN, false, {"init", "OnOK"}, false, 0},
        {VK_ESCAPE, false, {"init", "OnCancel"}, false, 0},
        {VK_TAB, false, {"init"}, true, 1},
        {VK_RETURN, true, {"init", "enter"}, true, 1},
    };
    for (const Case& c : cases) {
        // A fresh dialog per case, so calls always starts with just "init".
        SampleDlg dlg;
        dlg.enterBecomesTab = c.enterBecomesTab;
        ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
        dlg.ShowWindow(SW_SHOW);
        FakeWindow* w = fake.window(p2ptoolkit::test::kSampleDialog);
        EXPECT_TRUE(w->pressKey(c.key));
        EXPECT_EQ(dlg.calls, c.calls) << c.key;
        EXPECT_EQ(w->isVisible(), c.visibleAfter) << c.key;
        EXPECT_EQ(w->focusMoves(), c.focusMoves) << c.key;
    }
    // The close box: SC_CLOSE, then WM_CLOSE, which a dialog turns into Cancel.
    SampleDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    dlg.ShowWindow(SW_SHOW);
    fake.window(p2ptoolkit::test::kSampleDialog)->requestClose();
    // 61536 is the value of SC_CLOSE. OnSysCommand passes it to the base, which leads to OnClose
    // and then OnCancel.
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"init", "syscommand 61536", "OnClose", "OnCancel"}));
    EXPECT_TRUE(dlg.GetSafeHwnd() != 0);  // hidden, not destroyed
}

TEST_F(FakeDialogTest, DestroyWindowSendsWmDestroyAndDropsLaterPosts) {
    SampleDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    // The handle is kept so the mapping can be checked after the destroy.
    const HWND handle = dlg.GetSafeHwnd();
    EXPECT_EQ(CWnd::FromHandle(handle), &dlg);
    // Posted before the destroy. The later pump dispatches it, but "user 1 1" never appears in
    // calls.
    dlg.PostMessage(WM_USER + 1, 1, 1);
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(dlg.GetSafeHwnd(), 0u);
    EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
    EXPECT_EQ(fake.window(p2ptoolkit::test::kSampleDialog), nullptr);
    EXPECT_EQ(fake.pump(), 1u);  // dispatched to nobody
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"init", "OnDestroy"}));
    // A second destroy fails because the dialog no longer has a handle.
    EXPECT_FALSE(dlg.DestroyWindow());
}

TEST_F(FakeDialogTest, MessagesPostedFromManyThreadsArriveInOrderOnTheUiThread) {
    Receiver r;
    ASSERT_TRUE(r.Create(p2ptoolkit::test::kSampleDialog));
    constexpr int kThreads = 4;
    // 4 threads posting 200 messages each makes 800 in all.
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&r, t] {
            for (int i = 0; i < kEach; ++i) {
                // wParam carries the thread index and lParam its sequence number.
                r.PostMessage(WM_USER + 5, static_cast<WPARAM>(t), i);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Nothing is dispatched until pump runs on this thread, after all posters have joined.
    EXPECT_EQ(fake.pump(), static_cast<size_t>(kThreads * kEach));
    ASSERT_EQ(r.got.size(), static_cast<size_t>(kThreads * kEach));
    // next[t] is the number expected next from thread t. Threads may interleave freely, but each
    // thread's own numbers must run 0, 1, 2 and so on.
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& [t, i] : r.got) {
        EXPECT_EQ(i, next[t]++);  // each thread's messages in its posting order
    }
    for (const std::thread::id& id : r.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

namespace {

// A dialog on the sample template with no handlers of its own, used for DoModal.
class AboutDlg : public CDialog {
public:
    AboutDlg() : CDialog(p2ptoolkit::test::kSampleDialog) {}
};

// The application's main window: closing it logs, then the loop ends.
class MainDlg : public CDialog {
public:
    // Points at the app's journal and must be set before any close message arrives.
    std::vector<std::string>* journal = nullptr;
    void OnSysCommand(UINT id, LPARAM l) {
        if (id == SC_CLOSE) {
            journal->push_back("SC_CLOSE");
            // Queues WM_CLOSE ahead of the quit with code 3. OnClose must therefore appear in the
            // journal before ExitInstance.
            PostMessage(WM_CLOSE);
            PostQuitMessage(3);
            return;
        }
        CDialog::OnSysCommand(id, l);
    }
    // Only logs and skips the base, so the close does not lead to OnCancel.
    void OnClose() { journal->push_back("OnClose"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_CLOSE()
END_MESSAGE_MAP()

class TestApp : public CWinApp {
public:
    std::vector<std::string> journal;
    MainDlg* dlg = nullptr;
    BOOL InitInstance() override {
        // Owned by the app and deleted in ExitInstance.
        dlg = new MainDlg;
        dlg->journal = &journal;
        dlg->Create(p2ptoolkit::test::kSampleDialog);
        m_pMainWnd = dlg;
        // m_lpCmdLine holds the arguments after the program name, joined by spaces, here
        // "--hiddenmode --login=a b".
        journal.push_back("args " + m_lpCmdLine);
        // A control thread asks the application to quit.
        std::thread([d = dlg] { d->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }).join();
        return TRUE;
    }
    int ExitInstance() override {
        journal.push_back("ExitInstance");
        delete dlg;
        dlg = nullptr;
        return CWinApp::ExitInstance();
    }
};

}  // namespace

TEST_F(FakeDialogTest, DoModalRunsUntilEndDialog) {
    AboutDlg about;
    EXPECT_EQ(about.DoModal(), IDOK);  // the fake presses Enter
    EXPECT_EQ(about.GetSafeHwnd(), 0u);
    // Control 2 is the Cancel button.
    fake.setModalAction([](FakeWindow& w) { w.click(2); });  // the Cancel button
    AboutDlg second;
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    fake.setModalAction([](FakeWindow&) {});
    AboutDlg third;
    EXPECT_EQ(third.DoModal(), IDCANCEL);  // nothing ended it
}

TEST_F(FakeDialogTest, QuittingRunsTheCloseHandlerBeforeLeavingTheLoop) {
    TestApp app;
    char arg0[] = "/usr/bin/client";
    char arg1[] = "--hiddenmode";
    char arg2[] = "--login=a b";
    // The array is null-terminated, and argc counts the three real entries.
    char* argv[] = {arg0, arg1, arg2, nullptr};
    // The run's result is the code given to PostQuitMessage.
    EXPECT_EQ(AfxRunApp(3, argv), 3);
    EXPECT_EQ(app.journal,
              (std::vector<std::string>{"args --hiddenmode --login=a b", "SC_CLOSE", "OnClose", "ExitInstance"}));
    // The module path comes from argv[0].
    EXPECT_EQ(app.m_modulePath, "/usr/bin/client");
    EXPECT_EQ(fake.finishCalls(), 1);
}

TEST_F(FakeDialogTest, MessageBoxesAreRecordedWithTheDialogAsOwner) {
    SampleDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    // The next box the fake shows returns this answer.
    fake.messageBoxes().setAnswer(IDCANCEL);
    EXPECT_EQ(dlg.MessageBox("Your url is not valid!", "Configuration", MB_ICONERROR), IDCANCEL);
    ASSERT_EQ(fake.messageBoxes().calls().size(), 1u);
    const FakeMessageBox::Call& call = fake.messageBoxes().calls()[0];
    // The owner is the dialog's fake window.
    EXPECT_EQ(call.owner, fake.window(p2ptoolkit::test::kSampleDialog));
    EXPECT_EQ(call.text, "Your url is not valid!");
    EXPECT_EQ(call.caption, "Configuration");
    EXPECT_EQ(call.type, MB_ICONERROR);
}

TEST_F(FakeDialogTest, AnimationShowsOrHidesAtOnceAndScreenMetricsComeFromTheDesktop) {
    // A 1600 by 900 screen whose work area is 40 pixels shorter.
    fake.setScreen(RECT{0, 0, 1600, 900}, RECT{0, 0, 1600, 860});
    SampleDlg dlg;
    ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    FakeWindow* w = fake.window(p2ptoolkit::test::kSampleDialog);
    dlg.AnimateWindow(1000, AW_BLEND);
    EXPECT_TRUE(dlg.IsWindowVisible());
    dlg.AnimateWindow(1000, AW_BLEND);  // already shown: nothing more
    dlg.AnimateWindow(1000, AW_HIDE | AW_BLEND);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(w->visibilityLog(), (std::vector<std::string>{"fade-in", "fade-out"}));
    // All three calls are recorded as animations, but the second one, on a visible window, adds
    // nothing to the visibility log.
    EXPECT_EQ(w->animations().size(), 3u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 900);
    RECT area;
    EXPECT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area, (RECT{0, 0, 1600, 860}));
    // Puts the window in the work area's bottom-right corner: 1600 - 300 = 1300 and 860 - 195 =
    // 665.
    dlg.MoveWindow(1600 - 300, 860 - 195, 300, 195);
    RECT r;
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r, (RECT{1300, 665, 1600, 860}));
    // A control's rectangle follows its template, from the window's corner.
    dlg.GetDlgItem(1008)->GetWindowRect(&r);
    // Control 1008 sits at offset (105, 8) from the window's corner and measures 180 by 20.
    EXPECT_EQ(r, (RECT{1300 + 105, 665 + 8, 1300 + 285, 665 + 28}));
}
