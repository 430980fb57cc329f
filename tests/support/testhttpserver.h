// A small HTTP server for the tests: 127.0.0.1 on a port the OS picks, one
// request per connection and one thread per connection (a browser opens
// connections ahead that may never carry a request, and they must not hold
// up the others), answers from a handler, records every request. It can
// bind its port and refuse connections until start(), and can hand each
// connection to a handler of another protocol on the same port and threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace p2ptoolkit::test {

struct HttpRequest {
    std::string method;
    std::string target;                          // path and query
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::string> extraHeaders;  // "Name: value"
    std::string body;
    // Never answers: the connection stays open until the server stops.
    bool hang = false;
    // The Content-Length sent when it is not the body's size: more than the
    // body cuts the transfer short (the connection closes after the body).
    std::optional<size_t> contentLength;
};

class TestHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Serves a connection in place of HTTP; it ends when the server stops.
    using ConnectionHandler = std::function<void(int fd)>;
    // Later: the port is bound but refuses connections until start().
    enum class Start { Now, Later };
    explicit TestHttpServer(Handler handler, Start start = Start::Now);
    explicit TestHttpServer(ConnectionHandler serve);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Listens and serves from now on; false when it cannot listen.
    bool start();
    int port() const { return m_port; }
    // "http://127.0.0.1:port" followed by `path`.
    std::string url(const std::string& path) const;
    std::vector<HttpRequest> requests() const;
    // How many requests of `target` arrived.
    int count(const std::string& target) const;
    // Waits until `count` requests arrived, at most `milliseconds`.
    bool waitForRequests(size_t count, int milliseconds) const;

private:
    void acceptLoop();
    void serve(int fd);
    // Reads one request and answers it from the handler.
    void answer(int fd);

    Handler m_handler;
    ConnectionHandler m_serve;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<std::thread> m_connections;
    std::vector<int> m_open;  // descriptors of connections being served
    std::vector<HttpRequest> m_requests;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
uint16_t closedPort();

}  // namespace p2ptoolkit::test
