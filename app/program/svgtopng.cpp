// Build tool: draws an SVG picture at a square size into a PNG file, for the
// icon sizes that desktops look up besides the scalable one.
//   usage: svgtopng <input.svg> <size> <output.png>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: svgtopng <input.svg> <size> <output.png>\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
    if (picture == nullptr || !gdk_pixbuf_save(picture, argv[3], "png", &error, nullptr)) {
        std::fprintf(stderr, "svgtopng: %s\n", error != nullptr ? error->message : "cannot draw the picture");
        return 1;
    }
    g_object_unref(picture);
    return 0;
}
