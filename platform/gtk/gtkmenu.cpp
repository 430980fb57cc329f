#include "platform/gtk/gtkmenu.h"

namespace p2ptoolkit::platform {

namespace {
const char* const kCommandKey = "p2p-command";
}

GtkWidget* buildGtkMenu(const std::vector<MenuItem>& items, GCallback onActivate, gpointer data) {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (const MenuItem& item : items) {
        GtkWidget* entry;
        if (item.flags & MF_SEPARATOR) {
            entry = gtk_separator_menu_item_new();
        } else {
            entry = gtk_menu_item_new_with_label(item.text.c_str());
            g_object_set_data(G_OBJECT(entry), kCommandKey, GUINT_TO_POINTER(item.id));
            g_signal_connect(entry, "activate", onActivate, data);
        }
        gtk_widget_show(entry);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    return menu;
}

UINT menuCommandOf(GtkMenuItem* item) {
    return static_cast<UINT>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey)));
}

}  // namespace p2ptoolkit::platform
