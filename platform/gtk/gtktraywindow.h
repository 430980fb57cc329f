// The window that stands in for the tray icon while no tray host shows it
// (a desktop without a notification area): the icon's tip as its title and
// status line, a button that shows or hides the panel (the icon's double
// click) and one button per entry of the icon's menu. Its close box
// minimises it, so the program stays reachable until it quits.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/trayicon.h"

namespace p2ptoolkit::platform {

class GtkTrayWindow {
public:
    // Shown at once, near the corner where a tray would be.
    explicit GtkTrayWindow(ITrayEvents& events);
    ~GtkTrayWindow();
    GtkTrayWindow(const GtkTrayWindow&) = delete;
    GtkTrayWindow& operator=(const GtkTrayWindow&) = delete;

    void setTip(const std::string& tip);
    void setIcon(GdkPixbuf* pixbuf);
    void setMenu(const std::vector<MenuItem>& items);

    GtkWindow* window() const { return m_window; }
    // The buttons in order, the show/hide button first (tests).
    std::vector<GtkButton*> buttons() const;

private:
    void place();
    static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer data);
    static gboolean onFocusIn(GtkWidget* widget, GdkEvent* event, gpointer data);
    static void onShowHide(GtkButton* button, gpointer data);
    static void onEntry(GtkButton* button, gpointer data);

    ITrayEvents& m_events;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_image = nullptr;
    GtkWidget* m_status = nullptr;
    GtkWidget* m_showHide = nullptr;
    GtkWidget* m_entries = nullptr;  // box of the menu's buttons
    std::vector<MenuItem> m_items;
};

}  // namespace p2ptoolkit::platform
