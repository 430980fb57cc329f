// A fake gateway portal for the window tests: the tests' HTTP server
// (127.0.0.1 at a port the OS picks, one thread per connection, answers
// from a handler, a record of every request) under the portal's names.
#pragma once

#include <string>

#include "tests/support/testhttpserver.h"

namespace p2ptoolkit::test {

using PortalRequest = p2ptoolkit::test::HttpRequest;
using PortalResponse = p2ptoolkit::test::HttpResponse;

class FakePortal : public p2ptoolkit::test::TestHttpServer {
public:
    using TestHttpServer::TestHttpServer;

    // "http://127.0.0.1:port"
    std::string site() const { return url(""); }

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort() { return p2ptoolkit::test::closedPort(); }
};

}  // namespace p2ptoolkit::test
