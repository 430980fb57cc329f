// XML-RPC servers on loopback, one call per connection, with 1, 8 and 64
// clients calling at once: calls per second and the median and 99th
// percentile latency of a call. Our server runs side by side with Python's
// threading xmlrpc.server and with xmlrpc-c's Abyss server (when the bench
// was built with it), each as a child process. Every server gets the same
// bytes from the same plain-socket clients.
//
// Counters: calls_per_s, p50_us, p99_us, failed (calls without a good
// answer); for our server also threads_left and fds_left, the threads and
// descriptors of the process above their count before the server was made,
// once it is gone (both must be 0).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/processcounts.h"
#include "toolkit/libs/xmlrpc/server.h"
#include "toolkit/libs/xmlrpc/servermethod.h"
#include "toolkit/libs/xmlrpc/value.h"

extern char** environ;

namespace {

using namespace p2ptoolkit;

constexpr int kTotalCalls = 6400;

const std::string kBody =
    "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>echo</methodName>\r\n"
    "<params><param><value>hello</value></param></params></methodCall>\r\n";

std::string requestFor(uint16_t port) {
    return "POST /rpc HTTP/1.1\r\nUser-Agent: Korvel-RPC v1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: text/xml\r\nContent-length: " + std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
}

using p2ptoolkit::test::fdCount;
using p2ptoolkit::test::threadCount;

// The length announced by a response header, or npos.
size_t announced(const std::string& data, size_t headerEnd) {
    for (size_t at = 0; at < headerEnd;) {
        size_t line = data.find('\n', at);
        if (line == std::string::npos) break;
        const char* p = data.data() + at;
        if (line - at > 15 && ::strncasecmp(p, "content-length:", 15) == 0) return std::stoul(data.substr(at + 15));
        at = line + 1;
    }
    return std::string::npos;
}

// One call on a new connection: the whole answer read (by its length), then
// a hard close, as our client does. True for an answer that echoes the text.
bool callOnce(uint16_t port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool good = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::string data;
        char chunk[4096];
        size_t wanted = std::string::npos;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) break;
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            data.append(chunk, static_cast<size_t>(n));
            if (wanted == std::string::npos) {
                size_t end = data.find("\r\n\r\n");
                if (end != std::string::npos) {
                    size_t length = announced(data, end);
                    if (length == std::string::npos) break;
                    wanted = end + 4 + length;
                }
            }
            if (wanted != std::string::npos && data.size() >= wanted) {
                good = data.find("hello") != std::string::npos;
                break;
            }
        }
    }
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    return good;
}

// `clients` threads share kTotalCalls calls; each call's latency is kept.
void load(benchmark::State& state, uint16_t port) {
    const int clients = static_cast<int>(state.range(0));
    const int perClient = std::max(1, kTotalCalls / clients);
    const std::string request = requestFor(port);
    std::vector<double> all;
    std::atomic<int> failed{0};
    double seconds = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                std::vector<double>& mine = latencies[static_cast<size_t>(c)];
                mine.reserve(static_cast<size_t>(perClient));
                for (int i = 0; i < perClient; ++i) {
                    const auto t0 = std::chrono::steady_clock::now();
                    if (!callOnce(port, request)) failed.fetch_add(1);
                    mine.push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
                }
            });
        }
        for (std::thread& t : threads) t.join();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        seconds += wall;
        for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    }
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) {
        return all.empty() ? 0.0 : all[static_cast<size_t>(q * static_cast<double>(all.size() - 1))];
    };
    state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(all.size()) / seconds);
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["failed"] = failed.load();
}

// A child process that prints its port on its first line.
class ChildServer {
public:
    explicit ChildServer(std::vector<std::string> argv) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        std::string line;
        char c;
        pollfd p{pipeFds[0], POLLIN, 0};
        while (m_pid > 0 && ::poll(&p, 1, 30000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(pipeFds[0]);
        m_port = static_cast<uint16_t>(std::atoi(line.c_str()));
    }
    ~ChildServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    uint16_t port() const { return m_port; }

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

const char* const kPythonServer = R"(
import socketserver
from xmlrpc.server import SimpleXMLRPCServer, SimpleXMLRPCRequestHandler
class Handler(SimpleXMLRPCRequestHandler):
    rpc_paths = ("/rpc",)
class Server(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True
    request_queue_size = 128
server = Server(("127.0.0.1", 0), requestHandler=Handler, logRequests=False)
server.register_function(lambda text: text, "echo")
print(server.server_address[1], flush=True)
server.serve_forever()
)";

class Echo : public xmlrpc::ServerMethod {
public:
    Echo() : ServerMethod(String("echo")) {}
    xmlrpc::Value execute(const xmlrpc::Value& params) override { return params[0]; }
};

void BM_Ours(benchmark::State& state) {
    const size_t threadsBefore = threadCount();
    const size_t fdsBefore = fdCount();
    {
        Echo echo;
        xmlrpc::Server server;
        server.addMethod(&echo);
        server.listen(String("127.0.0.1:0"), IO::TCP, 128);
        const uint16_t port = static_cast<uint16_t>(server.localAddress().port().toInt());
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            while (!stop.load()) server.work(50);
        });
        load(state, port);
        stop.store(true);
        worker.join();
    }
    // A finished thread can linger a moment in the task list after its join.
    for (int i = 0; i < 200 && threadCount() > threadsBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.counters["threads_left"] = static_cast<double>(threadCount()) - static_cast<double>(threadsBefore);
    state.counters["fds_left"] = static_cast<double>(fdCount()) - static_cast<double>(fdsBefore);
}

void BM_PythonThreading(benchmark::State& state) {
    ChildServer python({"python3", "-c", kPythonServer});
    if (python.port() == 0) {
        state.SkipWithError("python3 is not available");
        return;
    }
    load(state, python.port());
}

#ifdef P2P_XMLRPCC_SERVER
void BM_XmlrpcC(benchmark::State& state) {
    ChildServer abyss({P2P_XMLRPCC_SERVER});
    if (abyss.port() == 0) {
        state.SkipWithError("the xmlrpc-c server did not start");
        return;
    }
    load(state, abyss.port());
}
#endif

void clients(benchmark::internal::Benchmark* b) {
    b->ArgName("clients")->Arg(1)->Arg(8)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Ours)->Apply(clients);
BENCHMARK(BM_PythonThreading)->Apply(clients);
#ifdef P2P_XMLRPCC_SERVER
BENCHMARK(BM_XmlrpcC)->Apply(clients);
#endif

}  // namespace

BENCHMARK_MAIN();
