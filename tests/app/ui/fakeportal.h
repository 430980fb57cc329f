// A fake gateway portal for the window tests: an HTTP server on 127.0.0.1
// at a port the OS picks, one thread per connection (a browser opens
// connections ahead that may never carry a request), answers from a
// handler, and a record of every request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvelconnect::test {

struct PortalRequest {
    std::string method;
    std::string target;                          // path and query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct PortalResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::string> extraHeaders;  // "Name: value"
    std::string body;
    // Never answers: the connection stays open until the portal stops.
    bool hang = false;
};

class FakePortal {
public:
    using Handler = std::function<PortalResponse(const PortalRequest&)>;
    explicit FakePortal(Handler handler);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:port"
    std::string site() const;
    std::vector<PortalRequest> requests() const;
    // How many requests of `target` arrived.
    int count(const std::string& target) const;

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort();

private:
    void acceptLoop();
    void serve(int fd);

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<int> m_open;  // descriptors of connections being served
    std::vector<PortalRequest> m_requests;
};

}  // namespace korvelconnect::test
