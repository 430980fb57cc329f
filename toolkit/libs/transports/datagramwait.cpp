#include "toolkit/libs/transports/datagramwait.h"

namespace p2ptoolkit {

DatagramWait waitForDatagram(Socket& socket, Memory& buffer, uint32_t max, uint32_t timeoutMs, IMutex& lock) {
    DatagramWait wait;
    Socket::selectFlags flags;
    flags.read = true;
    flags.except = true;
    socket.select(flags, timeoutMs, lock);
    if (flags.read) {
        if (buffer.size() < max) buffer.resize(max);
        wait.received = socket.recvfrom(buffer.data(), max, wait.from, lock);
    }
    wait.exceptional = flags.except;
    return wait;
}

}  // namespace p2ptoolkit
