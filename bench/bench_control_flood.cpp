// The control channel under a flood of local connections: 500 connections
// that each send a partial request line and then stay silent, each reopened
// as soon as the server closes it, for 60 s, while an "AliveKorvelConnect"
// call is made every 200 ms with a time limit of 1 s. The channel is the
// application's own (RpcServerThread with its limits), on a loopback port
// the system picks. In the half-closing run (half_close:1) each flood
// connection closes its sending side right after its partial request line,
// so that it can never complete a request.
//
// Counters: probes, answered (within 1 s), answered_pct, reopened (flood
// connections the server closed), and threads_left and fds_left: the
// process's threads and descriptors above their count before the channel was
// started, once the flood has stopped and the channel has finished its
// connections, and again once it is stopped (all must be 0).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/controlchannel.h"
#include "tests/support/eventually.h"
#include "tests/support/processcounts.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xmlrpc/client.h"

namespace {

using namespace korvelconnect;
using Clock = std::chrono::steady_clock;

constexpr int kFloodConnections = 500;
constexpr int kProbeEveryMs = 200;
constexpr uint32_t kProbeLimitMs = 1000;
const char kPartialRequest[] = "POST /rpc HTTP/1.1\r\n";

using p2ptoolkit::test::fdCount;
using p2ptoolkit::test::threadCount;

struct AliveDialog : IRpcExitKorvelConnectNotify,
                     IRpcDisconnectKorvelConnectNotify,
                     IRpcOpenConfiguratorKorvelConnectNotify,
                     IRpcAliveKorvelConnectNotify,
                     IRpcSslStatusKorvelConnectNotify {
    void OnKorvelConnectExit() override {}
    void OnKorvelConnectDisconnect() override {}
    void onOpenConfigurator() override {}
    bool onAlive() override { return true; }
    void onSslStatus(const std::string&, bool) override {}
    ControlTargets targets() { return {this, this, this, this, this}; }
};

// The flood: every connection is opened without blocking, sends the partial
// request line once connected (and then closes its sending side when
// half-closing) and is opened again once the server closes it.
class Flood {
public:
    Flood(uint16_t port, bool halfClose) : m_port(port), m_halfClose(halfClose) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_connections.resize(kFloodConnections);
        for (uint32_t i = 0; i < kFloodConnections; ++i) open(i);
        m_thread = std::thread([this] { run(); });
    }
    ~Flood() { stop(); }

    void stop() {
        if (!m_thread.joinable()) return;
        m_stop = true;
        m_thread.join();
        for (Connection& c : m_connections)
            if (c.fd >= 0) ::close(c.fd);
        ::close(m_epoll);
    }
    uint64_t reopened() const { return m_reopened.load(); }

private:
    struct Connection {
        int fd = -1;
        bool connected = false;
    };

    // `i`: the connection's place, which its epoll events carry.
    void open(uint32_t i) {
        Connection& c = m_connections[i];
        c.connected = false;
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (rc == 0) {
            connected(i);
        }
        epoll_event event{};
        event.events = (c.connected ? 0u : EPOLLOUT) | EPOLLIN | EPOLLRDHUP;
        event.data.u32 = i;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, c.fd, &event);
    }

    void connected(uint32_t i) {
        Connection& c = m_connections[i];
        c.connected = true;
        (void)::send(c.fd, kPartialRequest, sizeof kPartialRequest - 1, MSG_NOSIGNAL);
        if (m_halfClose) (void)::shutdown(c.fd, SHUT_WR);
    }

    void reopen(uint32_t i) {
        Connection& c = m_connections[i];
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        c.fd = -1;
        ++m_reopened;
        open(i);
    }

    void run() {
        std::vector<epoll_event> events(kFloodConnections);
        while (!m_stop) {
            const int n = ::epoll_wait(m_epoll, events.data(), kFloodConnections, 50);
            for (int k = 0; k < n; ++k) {
                const epoll_event& ready = events[static_cast<size_t>(k)];
                const uint32_t i = ready.data.u32;
                Connection& c = m_connections[i];
                if (c.fd < 0) {
                    open(i);
                    continue;
                }
                if (!c.connected && (ready.events & EPOLLOUT)) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                    if (error != 0) {
                        reopen(i);
                        continue;
                    }
                    connected(i);
                    epoll_event event{};
                    event.events = EPOLLIN | EPOLLRDHUP;
                    event.data.u32 = i;
                    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.fd, &event);
                    continue;
                }
                if (ready.events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                    char buffer[512];
                    const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
                    if (got > 0 || (got < 0 && errno == EAGAIN)) continue;
                    reopen(i);  // closed by the server
                }
            }
        }
    }

    uint16_t m_port;
    const bool m_halfClose;
    int m_epoll = -1;
    std::vector<Connection> m_connections;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_reopened{0};
};

bool waitFor(size_t threads, size_t fds, int limitMs) {
    return p2ptoolkit::test::eventually([&] { return threadCount() == threads && fdCount() == fds; },
                                        std::chrono::milliseconds(limitMs));
}

void BM_AliveUnderFlood(benchmark::State& state) {
    const int floodSeconds = static_cast<int>(state.range(0));
    const bool halfClose = state.range(1) != 0;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    for (auto _ : state) {
        const size_t threadsBefore = threadCount();
        const size_t fdsBefore = fdCount();

        AliveDialog dialog;
        p2ptoolkit::Mutex lock;
        bool stopFlag = false;
        RpcServerThread channel(dialog.targets(), lock, stopFlag, 0);
        channel.start();
        while (!channel.isListening()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const uint16_t port = channel.boundPort();
        // The channel idle: its thread and its listener.
        const size_t threadsServing = threadCount();
        const size_t fdsServing = fdCount();

        int probes = 0;
        int answered = 0;
        uint64_t reopened = 0;
        {
            Flood flood(port, halfClose);
            const auto end = Clock::now() + std::chrono::seconds(floodSeconds);
            auto next = Clock::now() + std::chrono::milliseconds(kProbeEveryMs);
            while (Clock::now() < end) {
                std::this_thread::sleep_until(next);
                next += std::chrono::milliseconds(kProbeEveryMs);
                const auto start = Clock::now();
                p2ptoolkit::xmlrpc::Value result;
                p2ptoolkit::xmlrpc::Client client(p2ptoolkit::String("127.0.0.1:") + p2ptoolkit::String::fromUInt(port),
                                                  "/rpc", 0);
                client.execute(result, kProbeLimitMs, "AliveKorvelConnect", p2ptoolkit::xmlrpc::Value());
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                ++probes;
                if (!result.isFault() && result.type() == p2ptoolkit::xmlrpc::kBoolean && result.asBoolean() &&
                    took.count() <= kProbeLimitMs)
                    ++answered;
                if (next < Clock::now()) next = Clock::now();
            }
            reopened = flood.reopened();
        }
        // Once the flood is gone the channel lets its connections go.
        const bool drained = waitFor(threadsServing, fdsServing, 30000);
        const long threadsServingLeft = static_cast<long>(threadCount()) - static_cast<long>(threadsServing);
        const long fdsServingLeft = static_cast<long>(fdCount()) - static_cast<long>(fdsServing);

        lock.lock();
        stopFlag = true;
        lock.unlock();
        channel.stop(30000);
        waitFor(threadsBefore, fdsBefore, 10000);

        state.counters["probes"] = probes;
        state.counters["answered"] = answered;
        state.counters["answered_pct"] = probes > 0 ? 100.0 * answered / probes : 0.0;
        state.counters["reopened"] = static_cast<double>(reopened);
        state.counters["drained"] = drained ? 1 : 0;
        state.counters["threads_left_serving"] = static_cast<double>(threadsServingLeft);
        state.counters["fds_left_serving"] = static_cast<double>(fdsServingLeft);
        state.counters["threads_left"] = static_cast<double>(threadCount()) - static_cast<double>(threadsBefore);
        state.counters["fds_left"] = static_cast<double>(fdCount()) - static_cast<double>(fdsBefore);
    }
}

BENCHMARK(BM_AliveUnderFlood)
    ->ArgNames({"seconds", "half_close"})
    ->Args({60, 0})
    ->Args({60, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
