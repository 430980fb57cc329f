// What the two floor programs of bench_client share: a 320x200 top-level
// window that ends the program when it goes, and a loop that prints "ready"
// once it runs.
#pragma once

#include <gtk/gtk.h>

#include <cstdio>

namespace {

gboolean printReady(gpointer) {
    std::puts("ready");
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

GtkWidget* newFloorWindow() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return window;
}

// Shows `window` and runs the loop until it goes.
int runShowing(GtkWidget* window) {
    gtk_widget_show_all(window);
    g_idle_add(&printReady, nullptr);
    gtk_main();
    return 0;
}

}  // namespace
