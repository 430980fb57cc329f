/*
 * Builds GtkMenus from item lists and tags each entry with its command id as GObject data, so one
 * activate handler can tell entries apart by reading the id back with menuCommandOf; separators
 * get neither an id nor a handler.
 */
#include "platform/gtk/gtkmenu.h"

namespace p2ptoolkit::platform {

namespace {
const char* const kCommandKey = "p2p-command";
}

GtkWidget* buildGtkMenu(const std::vector<MenuItem>& items, GCallback onActivate, gpointer data) {
    GtkWidget* menu = gtk_menu_new();
    // Takes the floating reference, so the caller owns one reference and unrefs the menu after
    // destroying it.
    g_object_ref_sink(menu);
    for (const MenuItem& item : items) {
        GtkWidget* entry;
        if (item.flags & MF_SEPARATOR) {
            entry = gtk_separator_menu_item_new();
        } else {
            entry = gtk_menu_item_new_with_label(item.text.c_str());
            setMenuCommand(G_OBJECT(entry), item.id);
            g_signal_connect(entry, "activate", onActivate, data);
        }
        gtk_widget_show(entry);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    return menu;
}

void setMenuCommand(GObject* entry, UINT id) { g_object_set_data(entry, kCommandKey, GUINT_TO_POINTER(id)); }

UINT menuCommandOf(GObject* entry) {
    return static_cast<UINT>(GPOINTER_TO_UINT(g_object_get_data(entry, kCommandKey)));
}

}  // namespace p2ptoolkit::platform
