// The fake portal as a program, to try the client against by hand: it
// serves the test site on 127.0.0.1 at a port the system picks, prints its
// address, and prints each request it receives until it is stopped.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <mutex>

#include "tests/support/app/ui/portalsite.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

}  // namespace

int main() {
    std::signal(SIGINT, &onSignal);
    std::signal(SIGTERM, &onSignal);
    std::mutex printing;
    p2ptoolkit::test::FakePortal portal([&](const p2ptoolkit::test::PortalRequest& request) {
        {
            std::lock_guard<std::mutex> hold(printing);
            std::printf("%s %s\n", request.method.c_str(), request.target.c_str());
            std::fflush(stdout);
        }
        return p2ptoolkit::test::portalSite(request);
    });
    if (portal.port() == 0) {
        std::fprintf(stderr, "fake_portal: no port could be opened\n");
        return 1;
    }
    std::printf("fake portal at %s (organisation \"acme\", any login); Ctrl+C ends it\n", portal.site().c_str());
    std::fflush(stdout);
    while (!g_stop) {
        pause();
    }
    return 0;
}
