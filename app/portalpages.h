// What the portal pages that the browser reaches mean for the session: the
// page path of an address, the rules that turn paths and page markers into
// mediation and SSL states, and the names of navigation errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvelconnect {

struct IMediationStateNotify;
struct ISessionSSLState;

// The path of a URL with its query (and fragment) kept and escape sequences
// decoded; nothing when the URL cannot be split.
std::optional<std::string> pagePath(const std::string& url);

// Whether a page body marks an element with the id: "id=" followed by the id,
// "id='" followed by the id and "'", or "id=\"" followed by the id (the form
// the browser engine writes attributes back in).
bool documentHasId(const std::string& bodyHtml, const std::string& id);

// The name of a navigation error code (HTTP status or URL-moniker error),
// null for a code in neither list.
const char* navigateErrorName(int32_t code) noexcept;

// The page rules of one browser panel, with its host-checked flag.
class PortalPageRules {
public:
    // A page was reached (navigation committed): sets the mediation state of
    // the first matching path rule. `mediation` may be null.
    void onNavigateComplete(const std::string& path, IMediationStateNotify* mediation);
    // A page finished loading with this body: the post-auth error marker and
    // the event-polling expiry marker.
    void onDocumentComplete(const std::string& path, const std::string& bodyHtml, IMediationStateNotify* mediation,
                            ISessionSSLState* ssl);

    bool hostChecked() const noexcept { return m_hostChecked; }

private:
    bool m_hostChecked = false;
};

}  // namespace korvelconnect
