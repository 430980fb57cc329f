// Secure-desktop switching, which no desktop session here supports.
#include "app/ui/securedesktop.h"

#include <gtest/gtest.h>

#include "app/localization.h"
#include "app/ui/uiresources.h"
#include "platform/dialog.h"
#include "platform/shellnotify.h"
#include "tests/support/platform/fakedesktop.h"

using namespace korvelconnect;
using namespace p2ptoolkit::platform;
using namespace p2ptoolkit::test;

// With a null parent the switcher returns 0 and records only this fixed message, so no desktop
// call is reached.
TEST(SecureDesktop, WithoutAParentWindowNothingIsTried) {
    FakeDesktop desktop;
    DesktopSwitcher switcher;
    EXPECT_EQ(switcher.SwitchToDesktop("Secure", nullptr), 0);
    EXPECT_EQ(switcher.lastError(), "Unable to get a parent window!");
}

TEST(SecureDesktop, AFailedSwitchLeavesTheClientAndItsTrayIconInPlace) {
    FakeDesktop desktop;
    registerUiResources();
    CDialog parent(IDD_ABOUT);
    ASSERT_TRUE(parent.Create(IDD_ABOUT));
    NOTIFYICONDATA nid;
    nid.hWnd = parent.GetSafeHwnd();
    // The same icon id 153 is what findTrayIcon looks up below, which shows the failed switch did
    // not remove the icon.
    nid.uID = 153;
    nid.uFlags = NIF_MESSAGE | NIF_TIP;
    nid.uCallbackMessage = WM_USER + 1;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));

    DesktopSwitcher switcher;
    EXPECT_EQ(switcher.SwitchToDesktop("Secure", &parent), 0);
    // rfind with position 0 matches only at the start, so this requires the error to begin with
    // "OpenDesktop:"; the next check requires some text after that prefix.
    EXPECT_EQ(switcher.lastError().rfind("OpenDesktop:", 0), 0u) << switcher.lastError();
    EXPECT_GT(switcher.lastError().size(), std::string("OpenDesktop:").size());
    EXPECT_NE(findTrayIcon(parent.GetSafeHwnd(), 153), nullptr);  // the icon stays
    Shell_NotifyIcon(NIM_DELETE, &nid);
    parent.DestroyWindow();
}

TEST(SecureDesktop, ManagerFlagAndEntries) {
    FakeDesktop desktop;
    SecureDesktopManager manager;
    EXPECT_FALSE(manager.isSecure());
    // The call returns 0, yet the flag below is set all the same, so isSecure reflects the
    // requested desktop rather than a successful switch.
    EXPECT_EQ(manager.switchToSecure(), 0);  // no main window, no such desktop
    EXPECT_TRUE(manager.isSecure());
    manager.registry().add(new SecureEntry("Documents"));
    manager.entryNames().push_back("DOCUMENTS");
    // The entry was added as "Documents" and is found by its lower-case name.
    EXPECT_TRUE(manager.registry().contains("documents"));
    EXPECT_EQ(manager.switchToDefault(), 0);
    EXPECT_FALSE(manager.isSecure());
    // switchToDefault also returns 0 here and clears the flag, while the registry keeps its one
    // entry.
    EXPECT_EQ(manager.registry().size(), 1u);  // no completion port: nothing is handed back
}

TEST(SecureDesktop, ConfirmationTexts) {
    setLanguageFlag(1);
    EXPECT_EQ(secureSwitchQuestion(true, ""), loadLocalizedString(kMessageSwitchToSecureDesktop));
    // With a folder and the default-desktop direction, the question is the switch message, a blank
    // line, the preserved-folder message, then the path on its own line followed by a blank line.
    EXPECT_EQ(secureSwitchQuestion(false, "/srv/secure"), loadLocalizedString(kMessageSwitchToDefaultDesktop) + "\n\n" +
                                                              loadLocalizedString(kMessagePreservedFolder) +
                                                              "\n/srv/secure\n\n");
    // The language flag is shared global state, so it is reset to keep the following tests on flag
    // 0.
    setLanguageFlag(0);
}
