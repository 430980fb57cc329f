// What peers on the network control in the datagram transports: the bytes of
// a received datagram (the leading IPv4 header rule) and the sizes and order
// of datagrams reaching a peer's queue, against reads of any size.
//
// Input: the first byte chooses the queue; then commands of one byte each:
// a push of the next (cmd & 0x3F) + 1 bytes, or a read of (cmd & 0x3F) bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/transports/socketicmpio.h"
#include "toolkit/libs/transports/socketudpio_impl.h"
#include "toolkit/libs/transports/virtualsocketicmpio.h"

using namespace p2ptoolkit;

namespace {

void checkHeaderRule(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that reading one past the end is caught.
    char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);
    Memory out = SocketIcmpIO::withoutIpv4Header(bytes, static_cast<uint32_t>(size));
    size_t cut = 0;
    if (size > 0 && data[0] == 0x45) cut = size < 20 ? size : 20;
    if (out.size() != size - cut) std::abort();
    if (out.size() && std::memcmp(out.data(), data + cut, out.size()) != 0) std::abort();
    std::free(bytes);
}

// The model: the datagrams a reader must see, in order, with the read
// position in the first.
struct Model {
    std::deque<std::string> datagrams;
    size_t position = 0;

    // What a read of `length` bytes must return.
    std::string read(size_t length) {
        if (datagrams.empty()) return std::string();
        std::string& front = datagrams.front();
        std::string part = front.substr(position, length);
        position += part.size();
        if (position == front.size()) {
            datagrams.pop_front();
            position = 0;
        }
        return part;
    }
};

template <class Queue>
void run(Queue& queue, const uint8_t* data, size_t size, uint32_t limit) {
    Model model;
    size_t at = 1;
    while (at < size) {
        const uint8_t cmd = data[at++];
        const size_t n = cmd & 0x3F;
        if (cmd & 0x80) {
            const size_t length = n + 1;
            if (at + length > size) break;
            const std::string datagram(reinterpret_cast<const char*>(data + at), length);
            at += length;
            if (queue.pushDatagram(datagram)) model.datagrams.push_back(datagram);
            // The queue's bound, and the datagram being read.
            if (model.datagrams.size() > size_t(limit) + 1) std::abort();
        } else {
            if (model.datagrams.empty()) continue;  // a read would wait
            char buffer[64];
            const std::string expected = model.read(n);
            const int got = queue.readSome(buffer, static_cast<uint32_t>(n));
            if (got < 0 || std::string(buffer, static_cast<size_t>(got)) != expected) std::abort();
        }
    }
}

struct UdpQueue {
    SocketUdpIOImpl queue;
    bool pushDatagram(const std::string& d) { return queue.push(d.data(), static_cast<uint32_t>(d.size())); }
    int readSome(char* buffer, uint32_t n) { return queue.read(buffer, n, noMutex); }
};

struct IcmpQueue {
    // Detached: no server. The first datagram is empty (read as nothing).
    VirtualSocketIcmpIO io{nullptr, Memory(), SocketAddress(String("127.0.0.1"), String("0"))};
    IcmpQueue() { io.select(0, noMutex); }
    bool pushDatagram(const std::string& d) {
        // A full queue would wait for a reader: this sequence's reads come later.
        if (io.queued() >= VirtualSocketIcmpIO::kCapacity) return false;
        Memory m;
        m.append(d.data(), static_cast<uint32_t>(d.size()));
        io.push(m);
        return true;
    }
    int readSome(char* buffer, uint32_t n) { return io.read(buffer, n, noMutex); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    checkHeaderRule(data, size);
    if (size < 1) return 0;
    if (data[0] & 1) {
        IcmpQueue q;
        run(q, data, size, VirtualSocketIcmpIO::kCapacity);
    } else {
        UdpQueue q;
        run(q, data, size, SocketUdpIOImpl::kMaxDatagrams);
    }
    return 0;
}
