#include "toolkit/libs/transports/datagramwait.h"

#include "toolkit/libs/base/clock.h"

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

bool timeLeft(int64_t start, uint32_t& remaining) {
    const int64_t elapsed = monotonicMs() - start;
    if (elapsed < 0 || elapsed >= int64_t(remaining)) return false;
    remaining -= static_cast<uint32_t>(elapsed);
    return true;
}

}  // namespace p2ptoolkit
