// The About box through the recording desktop.
#include "app/ui/about.h"

#include <gtest/gtest.h>

#include "app/ui/uiresources.h"
#include "platform/fakedesktop.h"

using namespace korvelconnect;
using namespace p2ptoolkit::platform;

TEST(About, ShowsTheProductAndItsVersionModallyUntilOk) {
    FakeDesktop desktop;
    std::string shown;
    desktop.setModalAction([&](FakeWindow& window) {
        for (const ControlTemplate& c : window.dialog().controls) {
            if (c.kind == ControlKind::Label) {
                shown += window.controlText(c.id);
            }
        }
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.modal());
        window.click(IDOK);
    });
    About about;
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(shown, "Korvel Connect\nversion 8.0.0.1\nRemote access portal client");
    EXPECT_EQ(desktop.window(IDD_ABOUT), nullptr);  // gone once closed
}
