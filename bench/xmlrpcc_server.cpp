// The comparison server of bench_xmlrpc: xmlrpc-c's Abyss server with the one
// method "echo" at "/rpc" on a loopback port the system picks, printed on the
// first line of standard output. Built only when xmlrpc-c is installed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/server_abyss.hpp>

namespace {

class Echo : public xmlrpc_c::method {
public:
    void execute(xmlrpc_c::paramList const& params, xmlrpc_c::value* const result) override { *result = params[0]; }
};

}  // namespace

int main() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);

    xmlrpc_c::registry registry;
    registry.addMethod("echo", xmlrpc_c::methodPtr(new Echo));
    // As many connections at once as our server serves, the same backlog.
    xmlrpc_c::serverAbyss server(
        xmlrpc_c::serverAbyss::constrOpt().registryP(&registry).socketFd(fd).uriPath("/rpc").maxConn(64).maxConnBacklog(
            128));
    std::printf("%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
    std::fflush(stdout);
    server.run();
    return 0;
}
