// The floor of the client's launch figures: a minimal GTK window. It shows an
// empty window and prints "ready" once its loop runs; with --init it only
// initialises GTK and ends (GTK alone).
#include <gtk/gtk.h>

#include <cstring>

#include "bench/minimal/floorwindow.h"

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    if (argc > 1 && std::strcmp(argv[1], "--init") == 0) return 0;
    return runShowing(newFloorWindow());
}
