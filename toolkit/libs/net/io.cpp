#include "toolkit/libs/net/io.h"

#include <cstring>

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/net/socketio.h"

namespace p2ptoolkit {

namespace {

using FilterRegistry = Dict<String, IO::Creator, NoMutex>;

// Written only during static start-up and exit. Constant-initialised: empty
// before any static constructor runs.
constinit IO::Creator g_creators[IO::kRoles][IO::kProtocols] = {};

FilterRegistry& filters(int role) {
    static FilterRegistry registries[IO::kRoles];
    return registries[role];
}

bool inRange(int role, int protocol) {
    return role >= 0 && role < IO::kRoles && protocol >= 0 && protocol < IO::kProtocols;
}

// The TCP socket IO answers both roles from the start.
const bool g_tcpRegistered = (SocketIO::registerCreators(), true);

}  // namespace

IO::~IO() = default;

gc::Ptr<IO> IO::getTlsLayer() {
    if (hasNext()) {
        gc::Ptr<IO> next = getNext();
        return next->getTlsLayer();
    }
    return gc::Ptr<IO>();
}

gc::Ptr<IO> IO::getTlsLayer() const {
    if (hasNext()) {
        gc::Ptr<IO> next = getNext();
        return static_cast<const IO&>(*next).getTlsLayer();
    }
    return gc::Ptr<IO>();
}

void IO::setRecvTimeout(int ms) {
    if (hasNext()) getNext()->setRecvTimeout(ms);
}

void IO::setSendTimeout(int ms) {
    if (hasNext()) getNext()->setSendTimeout(ms);
}

bool IO::isOpen() const {
    if (!hasNext()) return false;
    gc::Ptr<IO> next = getNext();
    return next->isOpen();
}

bool IO::canRead() { return isOpen(); }
bool IO::canWrite() { return isOpen(); }

void IO::setNonBlocking() { getNext()->setNonBlocking(); }
void IO::setBlocking() { getNext()->setBlocking(); }

void IO::init() {
    if (hasNext()) getNext()->init();
}

IO* IO::accept(int timeoutMs, IMutex& lock) { return getNext()->accept(timeoutMs, lock); }

void IO::connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String& text) {
    getNext()->connect(address, timeoutMs, lock, text);
}

void IO::listen(const SocketAddress& address, bool reuseAddress, int backlog, const String& text) {
    getNext()->listen(address, reuseAddress, backlog, text);
}

void IO::shutdown(int how) {
    if (hasNext()) getNext()->shutdown(how);
}

void IO::close() {
    if (hasNext()) getNext()->close();
}

void IO::setHardClose() {
    if (hasNext()) getNext()->setHardClose();
}

Memory IO::read(unsigned max, IMutex& lock) { return getNext()->read(max, lock); }
int IO::read(void* buffer, unsigned length, IMutex& lock) { return getNext()->read(buffer, length, lock); }
int IO::write(const String& data, IMutex& lock) { return getNext()->write(data, lock); }
int IO::write(const void* data, unsigned length, IMutex& lock) { return getNext()->write(data, length, lock); }

int IO::readFully(void* buffer, unsigned count, IMutex& lock) {
    char* at = static_cast<char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        int n = read(at + done, count - done, lock);
        if (n <= 0) {
            log(kLogTrace, "IO", "read", "problem when read data");
            P2P_THROW(IOException);
        }
        done += static_cast<unsigned>(n);
    }
    return static_cast<int>(done);
}

String IO::readFully(unsigned count, IMutex& lock) {
    String result;
    while (result.length() < count) {
        Memory chunk = read(count - result.length(), lock);
        if (chunk.isEmpty()) {
            log(kLogTrace, "IO", "read", "problem when read data");
            P2P_THROW(IOException);
        }
        result.append(chunk.data(), chunk.size());
    }
    return result;
}

int IO::writeFully(const void* data, unsigned count, IMutex& lock) {
    const char* at = static_cast<const char*>(data);
    unsigned done = 0;
    while (done < count) {
        int n = write(at + done, count - done, lock);
        if (n <= 0) {
            log(kLogTrace, "IO", "write", "problem when writing data");
            P2P_THROW(IOException);
        }
        done += static_cast<unsigned>(n);
    }
    return static_cast<int>(done);
}

int IO::writeFully(const String& data, IMutex& lock) { return writeFully(data.data(), data.length(), lock); }

String IO::readLine(unsigned max, IMutex& lock) {
    String line;
    // CR bytes are dropped from the line but count like any other byte, so a
    // stream of CRs cannot keep the loop going for ever.
    unsigned counted = 0;
    for (;;) {
        char c;
        readFully(&c, 1, lock);
        if (c == '\n') return line;
        if (c != '\r') line += c;
        if (++counted >= max) P2P_THROW(IOException);
    }
}

bool IO::readUntil(String& out, char delimiter, unsigned max, IMutex& lock) {
    for (unsigned n = 0; n < max; ++n) {
        char c;
        readFully(&c, 1, lock);
        out += c;
        if (c == delimiter) return true;
    }
    return false;
}

bool IO::readUntil(String& out, const String& delimiter, unsigned max, IMutex& lock) {
    const uint32_t size = delimiter.length();
    if (size == 0) return true;
    const uint32_t start = out.length();
    uint32_t step = size;
    for (;;) {
        char* at = out.reserveAppend(step);
        readFully(at, step, lock);
        out.setLength(out.length() + step);
        const uint32_t got = out.length() - start;
        const char* end = out.data() + out.length();
        if (got >= size && std::memcmp(end - size, delimiter.data(), size) == 0) return true;
        if (out.length() >= max) return false;
        // The longest tail of what was read that begins the delimiter: only
        // the bytes that would complete it are read next.
        uint32_t tail = size - 1 < got ? size - 1 : got;
        while (tail > 0 && std::memcmp(end - tail, delimiter.data(), tail) != 0) --tail;
        step = size - tail;
    }
}

void IO::setNext(const gc::Ptr<IO>&) { P2P_THROW(IOException); }
gc::Ptr<IO> IO::getNext() { P2P_THROW(IOException); }
gc::Ptr<IO> IO::getNext() const { P2P_THROW(IOException); }
bool IO::hasNext() const { return false; }
void IO::releaseNext() {}

bool IO::select(int timeoutMs, IMutex& lock) { return getNext()->select(timeoutMs, lock); }
bool IO::hasData(bool readable) { return getNext()->hasData(readable); }

SocketAddress IO::peerAddress() const {
    if (!hasNext()) return SocketAddress();
    gc::Ptr<IO> next = getNext();
    return static_cast<const IO&>(*next).peerAddress();
}

SocketAddress IO::localAddress() const {
    if (!hasNext()) return SocketAddress();
    gc::Ptr<IO> next = getNext();
    return static_cast<const IO&>(*next).localAddress();
}

String IO::getAttribute(const String& name) {
    if (hasNext()) return getNext()->getAttribute(name);
    return String();
}

bool IO::isOldKorvelPki() {
    if (hasNext()) return getNext()->isOldKorvelPki();
    return false;
}

int IO::handle() {
    if (hasNext()) return getNext()->handle();
    return -1;
}

int IO::protocol() { return getNext()->protocol(); }

String IO::protocolName() { return protocolName(protocol()); }

String IO::protocolName(int protocol) {
    switch (protocol) {
        case TCP:
            return String("TCP");
        case UDP:
            return String("UDP");
        case ICMP:
            return String("ICMP");
        default:
            return String();
    }
}

IO* IO::create(int role, int protocol) {
    (void)g_tcpRegistered;
    if (!inRange(role, protocol) || !g_creators[role][protocol]) P2P_THROW(IOException);
    return g_creators[role][protocol]();
}

void IO::registerCreator(Creator creator, int role, int protocol) {
    if (!inRange(role, protocol)) P2P_THROW(IOException);
    g_creators[role][protocol] = creator;
}

void IO::registerFilter(const String& name, Creator creator, int role) {
    if (!inRange(role, 0)) P2P_THROW(IOException);
    filters(role).set(name, creator);
}

void IO::unregisterFilter(const String& name, int role) {
    if (!inRange(role, 0) || !filters(role).remove(name)) P2P_THROW(IOException);
}

IO::Creator IO::filter(const String& name, int role) {
    Creator creator = nullptr;
    if (inRange(role, 0)) filters(role).lookup(name, creator);
    return creator;
}

}  // namespace p2ptoolkit
