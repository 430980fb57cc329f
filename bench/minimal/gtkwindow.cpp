// The floor of the client's launch figures: a minimal GTK window. It shows an
// empty window and prints "ready" once its loop runs; with --init it only
// initialises GTK and ends (GTK alone).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

gboolean ready(gpointer) {
    std::puts("ready");
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    if (argc > 1 && std::strcmp(argv[1], "--init") == 0) return 0;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    g_idle_add(&ready, nullptr);
    gtk_main();
    return 0;
}
