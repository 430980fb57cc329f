// Build tool: draws an SVG picture into a PNG file, at the picture's own size
// (the client's built-in pictures), or fitted into a square size (the icon
// sizes that desktops look up besides the scalable one).
//   usage: svgtopng <input.svg> [<size>] <output.png>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: svgtopng <input.svg> [<size>] <output.png>\n");
        return 2;
    }
    const char* output = argv[argc - 1];
    GError* error = nullptr;
    GdkPixbuf* picture = nullptr;
    if (argc == 4) {
        const int size = std::atoi(argv[2]);
        if (size <= 0) {
            std::fprintf(stderr, "svgtopng: the size must be a positive number: %s\n", argv[2]);
            return 2;
        }
        picture = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
    } else {
        picture = gdk_pixbuf_new_from_file(argv[1], &error);
    }
    if (picture == nullptr || !gdk_pixbuf_save(picture, output, "png", &error, nullptr)) {
        std::fprintf(stderr, "svgtopng: %s: %s\n", argv[1],
                     error != nullptr ? error->message : "cannot draw the picture");
        return 1;
    }
    g_object_unref(picture);
    return 0;
}
