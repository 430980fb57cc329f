// The user-agent probe: prints WebKitGTK's default user agent on standard
// output and ends with 0, or ends with 1 when it cannot (no display).
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        return 1;
    }
    WebKitSettings* settings = webkit_settings_new();
    const char* agent = webkit_settings_get_user_agent(settings);
    if (agent == nullptr || *agent == '\0') {
        return 1;
    }
    std::fputs(agent, stdout);
    std::fflush(stdout);
    // Nothing of the libraries needs cleaning up.
    _exit(0);
}
