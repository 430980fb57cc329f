// Loopback throughput of writeFully/readFully over SocketIO, and connections
// per second (connect, accept, close), each beside a plain POSIX loop doing
// the same work in the same run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/libs/net/socketio.h"

using namespace p2ptoolkit;

namespace {

constexpr int kGenerous = 20000;

// ---- toolkit -------------------------------------------------------------

struct IOPair {
    std::unique_ptr<IO> listener{IO::create(IO::Server, IO::TCP)};
    std::unique_ptr<IO> client{IO::create(IO::Client, IO::TCP)};
    std::unique_ptr<IO> server;
    IOPair() {
        listener->listen(SocketAddress(String("127.0.0.1:0")), true, 16, String());
        client->connect(listener->localAddress(), kGenerous, noMutex, String());
        server.reset(listener->accept(kGenerous, noMutex));
    }
};

void BM_IOWriteReadFully(benchmark::State& state) {
    const unsigned size = static_cast<unsigned>(state.range(0));
    IOPair pair;
    std::string message(size, 'm');
    // The reader takes whole messages until the writer closes.
    std::thread reader([&] {
        std::vector<char> buffer(size);
        try {
            for (;;) pair.server->readFully(buffer.data(), size, noMutex);
        } catch (const Exception&) {
        }
    });
    for (auto _ : state) pair.client->writeFully(message.data(), size, noMutex);
    pair.client->close();
    reader.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_IOConnectAcceptClose(benchmark::State& state) {
    std::unique_ptr<IO> listener(IO::create(IO::Server, IO::TCP));
    listener->listen(SocketAddress(String("127.0.0.1:0")), true, 128, String());
    SocketAddress address = listener->localAddress();
    for (auto _ : state) {
        std::unique_ptr<IO> client(IO::create(IO::Client, IO::TCP));
        client->connect(address, kGenerous, noMutex, String());
        std::unique_ptr<IO> server(listener->accept(kGenerous, noMutex));
        client->setHardClose();  // no TIME_WAIT left behind on the client's ports
        client->close();
        server->close();
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- plain POSIX ---------------------------------------------------------

int posixListener(sockaddr_in& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 128);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return fd;
}

int posixConnect(const sockaddr_in& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // As the toolkit's client: no options of its own.
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

bool sendAll(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

bool recvAll(int fd, char* p, size_t n) {
    while (n) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

void BM_PosixSendRecvLoop(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    sockaddr_in address;
    int listener = posixListener(address);
    int client = posixConnect(address);
    int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // As an accepted toolkit socket: no delay.
    int on = 1;
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string message(size, 'm');
    std::thread reader([&] {
        std::vector<char> buffer(size);
        while (recvAll(server, buffer.data(), size)) {
        }
    });
    for (auto _ : state) sendAll(client, message.data(), size);
    ::close(client);
    reader.join();
    ::close(server);
    ::close(listener);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_PosixConnectAcceptClose(benchmark::State& state) {
    sockaddr_in address;
    int listener = posixListener(address);
    for (auto _ : state) {
        int client = posixConnect(address);
        int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(client);
        ::close(server);
    }
    ::close(listener);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_IOWriteReadFully)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024)->UseRealTime();
BENCHMARK(BM_PosixSendRecvLoop)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024)->UseRealTime();
BENCHMARK(BM_IOConnectAcceptClose)->UseRealTime();
BENCHMARK(BM_PosixConnectAcceptClose)->UseRealTime();

BENCHMARK_MAIN();
