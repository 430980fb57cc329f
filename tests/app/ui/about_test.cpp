// The About box through the recording desktop.
#include "app/ui/about.h"

#include <gtest/gtest.h>

#include "app/localization.h"
#include "app/ui/uiresources.h"
#include "tests/support/platform/fakedesktop.h"

using namespace korvelconnect;
using namespace p2ptoolkit::platform;
using namespace p2ptoolkit::test;

namespace {

// The texts the box shows, run modally until OK.
std::string aboutTexts(FakeDesktop& desktop) {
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
    EXPECT_EQ(desktop.window(IDD_ABOUT), nullptr);  // gone once closed
    return shown;
}

}  // namespace

TEST(About, ShowsTheProductItsVersionAndWhatItIsInTheInterfaceLanguage) {
    struct Case {
        int32_t flag;
        const char* expected;
    };
    const Case cases[] = {
        {0, "Korvel Connect\nversion 8.0.0.1\nClient du portail d'accès distant"},
        {1, "Korvel Connect\nversion 8.0.0.1\nRemote access portal client"},
    };
    const int32_t before = getLanguageFlag();
    for (const Case& c : cases) {
        FakeDesktop desktop;
        setLanguageFlag(c.flag);
        EXPECT_EQ(aboutTexts(desktop), c.expected) << "language flag " << c.flag;
    }
    setLanguageFlag(before);
}
