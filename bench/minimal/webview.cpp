// The floor of a program that shows web pages: a minimal GTK window holding
// one WebKitGTK web view on about:blank. It prints "ready" once its loop runs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/minimal/floorwindow.h"

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    GtkWidget* window = newFloorWindow();
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
    return runShowing(window);
}
