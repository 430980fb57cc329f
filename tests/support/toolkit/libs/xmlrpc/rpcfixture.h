// Fixtures of the XML-RPC tests: a server worked by a thread of its own on a
// loopback port the system picks, a plain socket client that sends exact
// bytes, a scripted HTTP peer for the client, and child processes (Python).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xmlrpc/server.h"
#include "toolkit/libs/xmlrpc/servermethod.h"
#include "toolkit/libs/xmlrpc/value.h"

extern char** environ;

namespace p2ptoolkit::test {

// Far above what any step needs on a loaded machine.
constexpr int kGenerousMs = 30000;

inline int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A method whose body is a function; counts its calls.
class FunctionMethod : public xmlrpc::ServerMethod {
public:
    using Body = std::function<xmlrpc::Value(const xmlrpc::Value&)>;
    FunctionMethod(const char* name, Body body) : ServerMethod(String::copy(name)), m_body(std::move(body)) {}
    xmlrpc::Value execute(const xmlrpc::Value& params) override {
        calls.fetch_add(1);
        return m_body(params);
    }
    std::atomic<int> calls{0};

private:
    Body m_body;
};

// A Server listening on 127.0.0.1 and a port the system picks, worked in
// short passes by a thread of its own until the fixture goes.
class RunningServer {
public:
    explicit RunningServer(const std::vector<xmlrpc::ServerMethod*>& methods,
                           const xmlrpc::ServerLimits& limits = xmlrpc::ServerLimits(), uint32_t passMs = 20)
        : m_server(new xmlrpc::Server) {
        for (xmlrpc::ServerMethod* method : methods) m_server->addMethod(method);
        m_server->setLimits(limits);
        m_server->listen(String("127.0.0.1:0"), IO::TCP, 128);
        m_port = static_cast<uint16_t>(m_server->localAddress().port().toInt());
        m_worker = std::thread([this, passMs] {
            while (!m_stop.load()) m_server->work(passMs);
        });
    }
    ~RunningServer() { stop(); }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    uint16_t port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Stops the passes and destroys the server (which ends every connection).
    void stop() {
        m_stop.store(true);
        if (m_worker.joinable()) m_worker.join();
        m_server.reset();
    }
    // Runs `f` with the server between two passes (the worker paused).
    template <class F>
    void paused(F f) {
        m_stop.store(true);
        if (m_worker.joinable()) m_worker.join();
        f(*m_server);
        m_stop.store(false);
        m_worker = std::thread([this] {
            while (!m_stop.load()) m_server->work(20);
        });
    }

private:
    std::unique_ptr<xmlrpc::Server> m_server;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    uint16_t m_port = 0;
};

// A plain TCP connection to a loopback port.
class RawConnection {
public:
    explicit RawConnection(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // False when the peer no longer takes bytes.
    bool send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // True when the peer closed the connection without sending anything.
    bool closedByPeer() {
        std::string received;
        return readToEnd(received) && received.empty();
    }

    // True when nothing has come from the peer, not even its close.
    bool stillOpen() const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    // Reads until the peer closes (true) or `limitMs` pass (false); what came
    // is appended to `received`. A reset counts as closed.
    bool readToEnd(std::string& received, int limitMs = kGenerousMs) {
        const int64_t end = steadyMs() + limitMs;
        char chunk[65536];
        for (;;) {
            const int64_t left = end - steadyMs();
            if (left <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            int rc = ::poll(&p, 1, static_cast<int>(left));
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) return false;
            ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                m_reset = errno == ECONNRESET;
                return true;
            }
            if (n == 0) return true;
            received.append(chunk, static_cast<size_t>(n));
        }
    }
    bool wasReset() const { return m_reset; }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_reset = false;
};

struct RawReply {
    std::string bytes;
    bool closed = false;  // the server closed within the limit
};

// Sends `request` on a new connection and reads until the server closes.
inline RawReply rawExchange(uint16_t port, const std::string& request, int limitMs = kGenerousMs) {
    RawReply reply;
    RawConnection connection(port);
    EXPECT_TRUE(connection.connected());
    connection.send(request);
    reply.closed = connection.readToEnd(reply.bytes, limitMs);
    return reply;
}

// The request our client sends, for any body.
inline std::string request(const std::string& body, const std::string& hostPort = "127.0.0.1:9192") {
    return "POST /rpc HTTP/1.1\r\nUser-Agent: Korvel-RPC v1.0\r\nHost: " + hostPort +
           "\r\nContent-Type: text/xml\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string callBody(const std::string& method, const std::string& params = "") {
    return "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method + "</methodName>\r\n" +
           (params.empty() ? "" : "<params>" + params + "</params>") + "</methodCall>\r\n";
}

// The body after the header of an HTTP answer (everything when there is no header end).
inline std::string bodyOf(const std::string& response) {
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

// A peer for the client: serves one connection at a time on a loopback port.
// Each request (header and announced body) is recorded, answered with the
// scripted bytes (or left unanswered) and the connection closed.
class ScriptedHttpServer {
public:
    // Trickle: the answer a byte every 20 ms, until the client leaves.
    enum class Mode { Answer, Silent, CloseAtOnce, Trickle };

    explicit ScriptedHttpServer(std::string response, Mode mode = Mode::Answer)
        : m_response(std::move(response)), m_mode(mode) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 16), 0);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedHttpServer() {
        m_stop.store(true);
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    uint16_t port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string lastRequest() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_request;
    }
    // Whether the client's close of the last connection was a reset.
    bool lastCloseWasReset() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_reset;
    }
    int served() const { return m_served.load(); }
    // Whether the client left before the whole trickled answer was sent.
    bool clientLeftEarly() const { return m_leftEarly.load(); }

private:
    void serve() {
        while (!m_stop.load()) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string received = readRequest(fd);
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_request = received;
            }
            if (m_mode == Mode::Answer) {
                ::send(fd, m_response.data(), m_response.size(), MSG_NOSIGNAL);
                // Wait for the client's close and see how it came.
                pollfd c{fd, POLLIN, 0};
                bool reset = false;
                if (::poll(&c, 1, kGenerousMs) > 0) {
                    char byte;
                    reset = ::recv(fd, &byte, 1, 0) < 0 && errno == ECONNRESET;
                }
                std::lock_guard<std::mutex> hold(m_mutex);
                m_reset = reset;
            } else if (m_mode == Mode::Trickle) {
                size_t sent = 0;
                while (!m_stop.load() && sent < m_response.size()) {
                    if (::send(fd, m_response.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
                    ++sent;
                    pollfd c{fd, POLLIN, 0};
                    if (::poll(&c, 1, 20) > 0) break;  // the client closed
                }
                m_leftEarly.store(sent < m_response.size());
            } else if (m_mode == Mode::Silent) {
                // Keeps the connection until the client leaves.
                pollfd c{fd, POLLIN, 0};
                while (!m_stop.load() && ::poll(&c, 1, 50) == 0) {
                }
            }
            ::close(fd);
            m_served.fetch_add(1);
        }
    }

    static std::string readRequest(int fd) {
        std::string data;
        char chunk[65536];
        size_t wanted = std::string::npos;
        const int64_t end = steadyMs() + kGenerousMs;
        while (wanted == std::string::npos || data.size() < wanted) {
            pollfd p{fd, POLLIN, 0};
            const int64_t left = end - steadyMs();
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            data.append(chunk, static_cast<size_t>(n));
            size_t headerEnd = data.find("\r\n\r\n");
            if (wanted == std::string::npos && headerEnd != std::string::npos) {
                size_t at = data.find("Content-length: ");
                size_t length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
                wanted = headerEnd + 4 + length;
            }
        }
        return data;
    }

    std::string m_response;
    Mode m_mode;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_served{0};
    std::atomic<bool> m_leftEarly{false};
    mutable std::mutex m_mutex;
    std::string m_request;
    bool m_reset = false;
};

// A child process with its standard output on a pipe.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_out = pipeFds[0];
    }
    ~ChildProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }

    // One line of its output without the line end; empty after the limit or at its end.
    std::string readLine(int limitMs = kGenerousMs) {
        const int64_t end = steadyMs() + limitMs;
        for (;;) {
            size_t newline = m_pending.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_pending.substr(0, newline);
                m_pending.erase(0, newline + 1);
                return line;
            }
            const int64_t left = end - steadyMs();
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::string();
            char chunk[4096];
            ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) return std::string();
            m_pending.append(chunk, static_cast<size_t>(n));
        }
    }
    // Everything it writes until it ends (or the limit passes).
    std::string readAll(int limitMs = kGenerousMs) {
        std::string all;
        all.swap(m_pending);
        const int64_t end = steadyMs() + limitMs;
        for (;;) {
            const int64_t left = end - steadyMs();
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return all;
            char chunk[4096];
            ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) return all;
            all.append(chunk, static_cast<size_t>(n));
        }
    }
    // Its exit status, waiting at most `limitMs`; -1 when it had to be killed.
    int wait(int limitMs = kGenerousMs) {
        const int64_t end = steadyMs() + limitMs;
        int status = 0;
        for (;;) {
            pid_t rc = ::waitpid(m_pid, &status, WNOHANG);
            if (rc == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (steadyMs() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_reaped = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    std::string m_pending;
};

}  // namespace p2ptoolkit::test
