// CInternetSession: the one-shot GET of an address (the portal log-off).
// OpenURL starts the request in the background with the browser session's
// cookies, 5 s to connect and 10 s in all, and returns at once; failures
// are silent, and nothing of the answer is read.
#pragma once

#include <string>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

class CInternetSession {
public:
    // `agent`: the User-Agent of the session's requests.
    explicit CInternetSession(const std::string& agent = std::string()) : m_agent(agent) {}
    // Starts the GET of `url`; TRUE when it was started.
    BOOL OpenURL(const std::string& url);
    void Close() {}
    const std::string& agent() const { return m_agent; }

private:
    std::string m_agent;
};

}  // namespace p2ptoolkit::platform
