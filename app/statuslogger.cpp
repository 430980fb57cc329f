#include "app/statuslogger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/configuration.h"

namespace korvelconnect {

bool StatusLogger::log(const std::string& line) {
    const Configuration& c = Configuration::instance();
    return send(line, c.getSendToLogger(), c.getLoggerIP(), c.getLoggerPort());
}

bool StatusLogger::send(const std::string& line, bool sendToLogger, const std::string& loggerIP, int32_t loggerPort) {
    if (!sendToLogger) return true;
    if (loggerPort < 1 || loggerPort > 65535) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(loggerPort));
    if (inet_pton(AF_INET, loggerIP.c_str(), &to.sin_addr) != 1) return false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    ssize_t sent =
        ::sendto(fd, line.data(), line.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
    return sent == static_cast<ssize_t>(line.size());
}

}  // namespace korvelconnect
