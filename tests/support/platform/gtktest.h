// The GTK desktop for the tests that run under a display (the CI runs every
// test under xvfb-run): the one desktop of the process, a loop runner, the
// lookups of a window's GTK parts, and a fixture base that skips when no
// display can be opened.
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/gtk/gtkdesktop.h"
#include "platform/gtk/gtkdialogwindow.h"
#include "platform/wnd.h"
#include "tests/support/eventually.h"

namespace p2ptoolkit::test {

// A data folder of the tests' own (XDG_DATA_HOME), so that the browser's
// store never lands in the user's, with a home folder of their own in it
// (HOME, XDG_CONFIG_HOME): made once, removed when the process ends.
void useTestDataFolder();

// Starts GTK in the test's process as the tests want it: the desktop's
// settings from memory and no accessibility bridge. False without a display.
bool initGtk();

// The process's GTK desktop, made at the first call; null without a display.
p2ptoolkit::platform::GtkDesktop* gtkDesktop();

// Runs the GTK loop until `done` holds or `seconds` passed; returns `done()`.
template <typename Predicate>
bool runUntil(Predicate done, int seconds = 60) {
    return eventually(done, std::chrono::seconds(seconds),
                      [] { return g_main_context_iteration(nullptr, FALSE) != 0; });
}

// The GTK window of a window object created on the GTK desktop.
p2ptoolkit::platform::GtkDialogWindow& gtkWindowOf(p2ptoolkit::platform::CWnd& wnd);

// The web view among the controls of `wnd`, or null.
WebKitWebView* webViewOf(p2ptoolkit::platform::CWnd& wnd);

// Runs `script` in `view` (the loop runs meanwhile, up to 30 seconds): the
// string it gives, or "" for anything else.
std::string evaluate(WebKitWebView* view, const std::string& script);

// The visible top-level windows titled `title`.
std::vector<GtkWindow*> windowsTitled(const std::string& title);

// Saves a picture of `wnd` as a PNG file at `path`, once the window is
// mapped and has had a moment to draw itself.
void saveScreenshot(p2ptoolkit::platform::CWnd& wnd, const std::string& path);

// Sets the GTK desktop up for each test, with the session options reset,
// or skips the test without a display. A fixture sets up and tears down its
// own parts in setUpOnDesktop() and tearDownOnDesktop(), which run only
// when the test was not skipped.
class GtkDesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void setUpOnDesktop() {}
    virtual void tearDownOnDesktop() {}
};

}  // namespace p2ptoolkit::test
