// The GTK menu of a list of entries, built one way for the pop-up menus
// that the desktop tracks and for the menu an application indicator's host
// shows.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "platform/trayicon.h"

namespace p2ptoolkit::platform {

// A menu of `items`, shown and referenced (the caller destroys and unrefs
// it); choosing an entry calls `onActivate(item, data)`.
GtkWidget* buildGtkMenu(const std::vector<MenuItem>& items, GCallback onActivate, gpointer data);

// The command id that an entry (of a menu built by buildGtkMenu, or a button
// standing for one) carries.
void setMenuCommand(GObject* entry, UINT id);
UINT menuCommandOf(GObject* entry);

}  // namespace p2ptoolkit::platform
