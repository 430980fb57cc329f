// WebKitGTK's own user agent, read by a small program of the layer's
// ("useragent", next to the modules) while the program starts, so that the
// program's process does not load WebKitGTK before it shows a web page.
#pragma once

#include <string>

namespace p2ptoolkit::platform {

// Starts the probe in the background (once); nothing happens when the probe
// program is not there or no display is named.
void startUserAgentProbe();

// The probe's answer, waiting for it at most 10 s. False when no probe was
// started or it gave no answer: the caller then asks WebKitGTK itself.
bool probedUserAgent(std::string& agent);

}  // namespace p2ptoolkit::platform
