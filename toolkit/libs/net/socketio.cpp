#include "toolkit/libs/net/socketio.h"

#include <new>

#include "toolkit/libs/net/socketdata.h"

namespace p2ptoolkit {

SocketIO::SocketIO() { m_socket.setProtocol(TCP); }

SocketIO::~SocketIO() {
    if (m_socket.isValid()) m_socket.close();
}

void SocketIO::setRecvTimeout(int ms) { m_socket.recvtimeout(ms); }
void SocketIO::setSendTimeout(int ms) { m_socket.sendtimeout(ms); }
bool SocketIO::isOpen() const { return m_socket.isValid(); }
void SocketIO::setNonBlocking() { m_socket.setNonBlocking(); }
void SocketIO::setBlocking() { m_socket.setBlocking(); }

void SocketIO::init() {
    if (!m_socket.isValid()) m_socket.setProtocol(TCP);
}

void SocketIO::applyDefaults() {
    const SocketData& defaults = SocketData::global();
    m_socket.recvtimeout(defaults.recvTimeout());
    m_socket.sendtimeout(defaults.sendTimeout());
    m_socket.tcpnodelay(defaults.nodelay());
}

IO* SocketIO::accept(int timeoutMs, IMutex& lock) {
    SocketIO* accepted = new (std::nothrow) SocketIO();
    if (!accepted) return nullptr;
    try {
        m_socket.accept(accepted->m_socket, static_cast<uint32_t>(timeoutMs), lock);
        if (!accepted->m_socket.isValid()) {
            delete accepted;
            return nullptr;
        }
        accepted->applyDefaults();
    } catch (...) {
        if (accepted->isOpen()) accepted->close();
        delete accepted;
        throw;
    }
    return accepted;
}

void SocketIO::connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String&) {
    m_socket.connect(address, static_cast<uint32_t>(timeoutMs), lock);
}

void SocketIO::listen(const SocketAddress& address, bool reuseAddress, int backlog, const String&) {
    m_socket.bind(address, reuseAddress);
    applyDefaults();
    m_socket.listen(backlog);
}

void SocketIO::shutdown(int how) { m_socket.shutdown(how); }
void SocketIO::close() { m_socket.close(); }
void SocketIO::setHardClose() { m_socket.setHardClose(); }

Memory SocketIO::read(unsigned max, IMutex& lock) {
    Memory m;
    if (max == 0) return m;
    char* at = m.reserveAppend(max);
    int n = m_socket.recv(at, max, lock);
    if (n <= 0) return Memory();
    m.resize(static_cast<uint32_t>(n));
    return m;
}

int SocketIO::read(void* buffer, unsigned length, IMutex& lock) { return m_socket.recv(buffer, length, lock); }

int SocketIO::write(const String& data, IMutex& lock) { return write(data.data(), data.length(), lock); }

int SocketIO::write(const void* data, unsigned length, IMutex& lock) { return m_socket.send(data, length, lock); }

bool SocketIO::select(int timeoutMs, IMutex& lock) {
    Socket::selectFlags flags;
    flags.read = true;
    flags.except = true;
    m_socket.select(flags, static_cast<uint32_t>(timeoutMs), lock);
    if (flags.read) return true;
    if (flags.except) P2P_THROW(ESocketIO);
    return false;
}

bool SocketIO::hasData(bool readable) { return readable; }
SocketAddress SocketIO::peerAddress() const { return m_socket.peerAddress(); }
SocketAddress SocketIO::localAddress() const { return m_socket.localAddress(); }
int SocketIO::handle() { return m_socket.handle(); }
int SocketIO::protocol() { return TCP; }

IO* SocketIO::create() { return new (std::nothrow) SocketIO(); }

void SocketIO::registerCreators() {
    IO::registerCreator(&SocketIO::create, Server, TCP);
    IO::registerCreator(&SocketIO::create, Client, TCP);
}

}  // namespace p2ptoolkit
