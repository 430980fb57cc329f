// The pages of the fake portal that the client is tried against: the login
// answers with a session cookie and a redirect to the server page, which
// goes on to the host checker and then to the resources, whose first entry
// opens its launch page in a window of its own; the log-off page says
// goodbye; anything else is a 404.
#pragma once

#include "tests/support/app/ui/fakeportal.h"

namespace p2ptoolkit::test {

PortalResponse portalSite(const PortalRequest& request);

}  // namespace p2ptoolkit::test
