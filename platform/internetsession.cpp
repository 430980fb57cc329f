#include "platform/internetsession.h"

#include "platform/desktop.h"

namespace p2ptoolkit::platform {

BOOL CInternetSession::OpenURL(const std::string& url) {
    if (url.empty() || !hasDesktop()) {
        return FALSE;
    }
    desktop().backgroundGet(url, m_agent);
    return TRUE;
}

}  // namespace p2ptoolkit::platform
