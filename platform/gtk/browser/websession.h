// The browser's session: the web context that every browser shares, whose
// cookies and website data persist per user.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace p2ptoolkit::platform {

// The per-user folder of the browser's cookies and website data
// ("browser" in the client's data folder, made 0700 level by level); empty
// when it cannot be made.
std::string browserStoreFolder();
// A web context whose cookies (an SQLite file) and website data persist in
// `storeFolder`; an ephemeral one when `storeFolder` is empty. Its downloads
// ask the user first (gtkdownloads.h).
WebKitWebContext* makeWebContext(const std::string& storeFolder);

}  // namespace p2ptoolkit::platform
