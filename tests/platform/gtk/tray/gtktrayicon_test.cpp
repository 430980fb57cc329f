// The tray icon on a display: against an XEmbed tray host that the test
// starts (trayer, clicked with xdotool as a user would), and with no host,
// where a window of ours stands in for the icon.
#include "platform/gtk/gtktrayicon.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/gtk/gtkdesktop.h"
#include "platform/gtk/gtktraywindow.h"
#include "platform/shellnotify.h"
#include "tests/support/app/program/childprocess.h"
#include "tests/support/platform/gtktest.h"
#include "tests/support/platform/testdialogs.h"
#include "tests/support/platform/traydialog.h"

// Last: Xlib's macros (None, Status, ...) clash with names above.
#include <gdk/gdkx.h>

using namespace p2ptoolkit::platform;

namespace {

using namespace p2ptoolkit::test;

bool installed(const char* program) {
    gchar* path = g_find_program_in_path(program);
    g_free(path);
    return path != nullptr;
}

// A program of the test's own found on the PATH, its output discarded,
// ended (SIGTERM) when the object goes.
class Child {
public:
    explicit Child(std::vector<std::string> arguments) {
        gchar* path = g_find_program_in_path(arguments[0].c_str());
        if (path != nullptr) {
            arguments[0] = path;
            g_free(path);
            m_process.emplace(ChildProcess::Options{std::move(arguments), {}, "", ""});
        }
    }
    ~Child() {
        if (m_process) {
            m_process->signal(SIGTERM);
            m_process->wait(60000);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_process && m_process->started(); }
    bool exited() { return !m_process || !m_process->running(); }

private:
    std::optional<ChildProcess> m_process;
};

std::unique_ptr<Child> startTrayHost() {
    return std::make_unique<Child>(std::vector<std::string>{"trayer", "--edge", "top", "--align", "left", "--widthtype",
                                                            "pixel", "--width", "64", "--height", "32", "--SetDockType",
                                                            "false", "--expand", "true"});
}

class TrayTest : public p2ptoolkit::test::GtkDesktopTest {
protected:
    void setUpOnDesktop() override {
        p2ptoolkit::test::registerTestResources();
        ASSERT_TRUE(dlg.Create(p2ptoolkit::test::kSampleDialog));
    }
    void tearDownOnDesktop() override {
        removeAllTrayIcons();
        gtkDesktop()->setTrayHostWait(3000);
        runUntil([] { return false; }, 0);
    }

    ITrayIcon* addIcon() {
        NOTIFYICONDATA nid =
            p2ptoolkit::test::trayIconData(dlg.GetSafeHwnd(), "Korvel Connect\nClosed", p2ptoolkit::test::kImageUp);
        if (!Shell_NotifyIcon(NIM_ADD, &nid)) {
            return nullptr;
        }
        return findTrayIcon(dlg.GetSafeHwnd(), kTrayId);
    }

    p2ptoolkit::test::TrayMenuDlg dlg;
};

// ---- with a tray host ----

// The tray menu open on the display, or null.
GtkMenu* openMenu() {
    GtkMenu* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
        if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && child != nullptr && GTK_IS_MENU(child)) {
            found = GTK_MENU(child);
        }
    }
    g_list_free(windows);
    return found;
}

// The centre of the menu's entry `label` on the screen.
bool entryCentre(GtkMenu* menu, const std::string& label, int& x, int& y) {
    bool found = false;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i != nullptr && !found; i = i->next) {
        GtkWidget* item = GTK_WIDGET(i->data);
        const char* text = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
        if (text == nullptr || label != text) {
            continue;
        }
        GtkWidget* top = gtk_widget_get_toplevel(item);
        GtkAllocation a;
        gtk_widget_get_allocation(item, &a);
        int tx = 0;
        int ty = 0;
        int ox = 0;
        int oy = 0;
        if (gtk_widget_translate_coordinates(item, top, a.width / 2, a.height / 2, &tx, &ty)) {
            gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
            x = ox + tx;
            y = oy + ty;
            found = true;
        }
    }
    g_list_free(items);
    return found;
}

// What the right button did, seen from the events this process handled.
// The menu's own loop runs while it is open, so the next step (clicking an
// entry) starts from here.
struct ClickWatch {
    guint32 pressTime = 0;
    guint32 releaseTime = 0;
    bool released = false;
    bool menuOpenAfterRelease = false;
    std::string entry;  // what to click once the menu stayed open
    std::unique_ptr<Child> chooser;

    static void handle(GdkEvent* event, gpointer data) {
        auto* self = static_cast<ClickWatch*>(data);
        gtk_main_do_event(event);
        if (event->type == GDK_BUTTON_PRESS && event->button.button == 3) {
            self->pressTime = event->button.time;
        }
        if (event->type == GDK_BUTTON_RELEASE && event->button.button == 3 && !self->released) {
            self->released = true;
            self->releaseTime = event->button.time;
            GtkMenu* menu = openMenu();
            self->menuOpenAfterRelease = menu != nullptr;
            int x = 0;
            int y = 0;
            if (menu != nullptr && entryCentre(menu, self->entry, x, y)) {
                // A release within half a second of the menu's click is
                // taken for that click's own: the entry is clicked later.
                self->chooser = std::make_unique<Child>(std::vector<std::string>{"xdotool", "mousemove", "--sync",
                                                                                 std::to_string(x), std::to_string(y),
                                                                                 "sleep", "0.7", "click", "1"});
            }
        }
    }
};

TEST_F(TrayTest, RightClickOnTheHostsIconOpensTheMenuThatStaysOpenUntilAnEntryIsClicked) {
    if (!installed("trayer") || !installed("xdotool")) {
        GTEST_SKIP() << "trayer or xdotool is not installed (scripts/deps.sh installs both)";
    }
    gtkDesktop()->setTrayHostWait(600000);  // no stand-in window in the way
    auto host = startTrayHost();
    ASSERT_TRUE(host->started());
    ITrayIcon* icon = addIcon();
    ASSERT_NE(icon, nullptr);
    // The pointer on the icon as the host shows it, which may be narrower
    // than the icon's own idea of its size.
    GtkStatusIcon* status = trayStatusIcon(*icon);
    ASSERT_NE(status, nullptr);
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    std::unique_ptr<Child> move;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    ASSERT_TRUE(runUntil(
        [&] {
            const guint32 id = gtk_status_icon_get_x11_window_id(status);
            GdkWindow* plug = id != 0 ? gdk_x11_window_lookup_for_display(display, id) : nullptr;
            if (!gtk_status_icon_is_embedded(status) || plug == nullptr || (move && !move->exited())) {
                return false;
            }
            GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
            if (under != nullptr && gdk_window_get_toplevel(under) == plug) {
                return true;
            }
            move =
                std::make_unique<Child>(std::vector<std::string>{"xdotool", "mousemove", "--window", std::to_string(id),
                                                                 "0", std::to_string(gdk_window_get_height(plug) / 2)});
            return false;
        },
        60))
        << "the tray host never showed the icon under the pointer";
    G_GNUC_END_IGNORE_DEPRECATIONS

    ClickWatch watch;
    watch.entry = "Launch";
    gdk_event_handler_set(&ClickWatch::handle, &watch, nullptr);
    // A plain right click: press, release 150 ms later.
    Child click({"xdotool", "mousedown", "3", "sleep", "0.15", "mouseup", "3"});
    // Should the menu never close, it is closed after a minute.
    const guint guard = g_timeout_add_seconds(
        60,
        [](gpointer) -> gboolean {
            if (GtkMenu* menu = openMenu()) {
                gtk_menu_popdown(menu);
            }
            return G_SOURCE_CONTINUE;
        },
        nullptr);
    const bool settled = runUntil([&] { return watch.released && openMenu() == nullptr && click.exited(); }, 120);
    g_source_remove(guard);
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    runUntil([&] { return watch.chooser == nullptr || watch.chooser->exited(); });

    ASSERT_TRUE(settled) << "the right button's release never came";
    if (!watch.menuOpenAfterRelease && watch.releaseTime - watch.pressTime > 500) {
        GTEST_SKIP() << "the button was held " << watch.releaseTime - watch.pressTime
                     << " ms: a loaded machine made the click a press-and-hold";
    }
    EXPECT_TRUE(watch.menuOpenAfterRelease) << "the menu closed when the button that opened it was released";
    EXPECT_EQ(dlg.commands, std::vector<UINT>{1004}) << "the clicked entry did not run";
}

TEST_F(TrayTest, StandInWindowGoesWhenATrayHostAppears) {
    if (!installed("trayer")) {
        GTEST_SKIP() << "trayer is not installed (scripts/deps.sh installs it)";
    }
    gtkDesktop()->setTrayHostWait(100);
    ITrayIcon* icon = addIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(runUntil([&] { return trayStandIn(*icon) != nullptr; }));
    EXPECT_TRUE(icon->wantsMenuAhead());

    auto host = startTrayHost();
    ASSERT_TRUE(runUntil([&] { return trayStandIn(*icon) == nullptr; }, 60)) << "the window stayed with a host";
    EXPECT_TRUE(icon->isEmbedded());
    EXPECT_FALSE(icon->wantsMenuAhead());

    // The host ends: the window comes back.
    host.reset();
    ASSERT_TRUE(runUntil([&] { return trayStandIn(*icon) != nullptr; }, 60)) << "no window after the host ended";
}

// ---- without a tray host ----

std::vector<std::string> labelsOf(const GtkTrayWindow& window) {
    std::vector<std::string> labels;
    for (GtkButton* button : window.buttons()) {
        labels.push_back(gtk_button_get_label(button));
    }
    return labels;
}

TEST_F(TrayTest, WithoutAHostAWindowOffersTheMenuOfEachStateAndThePanelsShowHide) {
    gtkDesktop()->setTrayHostWait(100);
    ITrayIcon* icon = addIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(runUntil([&] { return trayStandIn(*icon) != nullptr; })) << "no window took the icon's place";
    GtkTrayWindow& window = *trayStandIn(*icon);
    const std::vector<std::string> closed{"Show or hide the panel", "Launch", "Quit"};
    ASSERT_TRUE(runUntil([&] { return labelsOf(window) == closed; })) << testing::PrintToString(labelsOf(window));
    EXPECT_STREQ(gtk_window_get_title(window.window()), "Korvel Connect - Closed");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window.window())));
    // Wholly inside the work area, window manager or not.
    const RECT area = gtkDesktop()->workArea();
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window.window()));
    ASSERT_TRUE(runUntil([&] {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(shown, &x, &y);
        return x >= area.left && y >= area.top && x + gdk_window_get_width(shown) <= area.right &&
               y + gdk_window_get_height(shown) <= area.bottom && gdk_window_get_width(shown) > 1;
    })) << "the window is not wholly on the screen";

    // An entry runs as if picked in the menu; the menu then follows the state.
    gtk_button_clicked(window.buttons()[1]);
    ASSERT_TRUE(runUntil([&] { return !dlg.commands.empty(); }));
    EXPECT_EQ(dlg.commands, std::vector<UINT>{1004});
    const std::vector<std::string> connected{"Show or hide the panel", "Close", "Quit"};
    EXPECT_TRUE(runUntil([&] { return labelsOf(window) == connected; })) << testing::PrintToString(labelsOf(window));

    // Show/hide is the icon's double click.
    gtk_button_clicked(window.buttons()[0]);
    EXPECT_TRUE(runUntil([&] { return dlg.doubleClicks == 1; }));

    // Closing the window only minimises it.
    gtk_window_close(window.window());
    runUntil([] { return false; }, 1);
    EXPECT_EQ(trayStandIn(*icon), &window);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window.window())));

    // The icon's tip follows into the title; the icon's removal takes the window.
    NOTIFYICONDATA nid;
    nid.hWnd = dlg.GetSafeHwnd();
    nid.uID = kTrayId;
    nid.uFlags = NIF_TIP;
    std::snprintf(nid.szTip, sizeof nid.szTip, "Korvel Connect\nLaunched");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));
    EXPECT_STREQ(gtk_window_get_title(window.window()), "Korvel Connect - Launched");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
    EXPECT_TRUE(runUntil([] {
        GList* windows = gtk_window_list_toplevels();
        bool listed = false;
        for (GList* w = windows; w != nullptr; w = w->next) {
            const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
            listed = listed || (title != nullptr && std::string(title).rfind("Korvel Connect - ", 0) == 0);
        }
        g_list_free(windows);
        return !listed;
    }));
}

}  // namespace
