// A bounded HTTP GET over libcurl whose answer is not read, and the
// background runner of such requests (the log-off request).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace p2ptoolkit::platform {

struct HttpGetOptions {
    std::string userAgent;
    // "name=value; name2=value2", or empty.
    std::string cookieHeader;
    // The proxy to go through ("http://host:port", "socks5h://host:port");
    // empty: libcurl's own choice from the *_proxy environment variables.
    std::string proxy;
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 10000;
};

struct HttpGetResult {
    bool transferred = false;  // an answer arrived
    long status = 0;           // its HTTP status
    std::string error;         // libcurl's text when nothing arrived
};

// Runs the GET on the calling thread; never throws.
HttpGetResult httpGet(const std::string& url, const HttpGetOptions& options);

// Runs tasks on threads of their own and lets the program wait for them.
class BackgroundTasks {
public:
    static BackgroundTasks& instance();
    void start(std::function<void()> task);
    // Waits until no task runs, at most `milliseconds`; true when none runs.
    bool waitIdle(uint32_t milliseconds);
    int running() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

}  // namespace p2ptoolkit::platform
