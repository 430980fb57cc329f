#include "toolkit/libs/transports/socketudpio_impl.h"

#include <cstring>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/log.h"

namespace p2ptoolkit {

bool SocketUdpIOImpl::push(const void* data, uint32_t length) {
    if (length == 0) return false;
    bool firstDrop = false;
    {
        Lock hold(m_lock);
        if (!m_open) return false;
        const bool full = m_datagrams.size() >= kMaxDatagrams || length > kMaxBytes - m_bytes;
        if (full) {
            firstDrop = !m_dropping;
            m_dropping = true;
        } else {
            Memory datagram;
            datagram.append(data, length);
            m_datagrams.push_back(std::move(datagram));
            m_bytes += length;
            m_dropping = false;
            m_ready.notifyOne();
            return true;
        }
    }
    if (firstDrop) log(kLogTrace, "SocketUdpIOImpl", "push", "queue full, datagrams dropped");
    return false;
}

bool SocketUdpIOImpl::select(int timeoutMs, IMutex& callerLock) {
    {
        Lock hold(m_lock);
        if (!m_open) P2P_THROW(Exception, String("Exception"));
        if (queued()) return true;
    }
    // The caller's lock is released first and taken back last, after the
    // queue's: the server's thread may hold it while it pushes.
    Unlock released(callerLock);
    Lock hold(m_lock);
    if (!m_open) P2P_THROW(Exception, String("Exception"));
    if (queued()) return true;
    if (!m_ready.wait(static_cast<uint32_t>(timeoutMs), m_lock)) return false;
    return queued();
}

bool SocketUdpIOImpl::hasData() {
    Lock hold(m_lock);
    if (!m_open) P2P_THROW(Exception, String("Exception"));
    return queued();
}

int SocketUdpIOImpl::read(void* buffer, uint32_t length, IMutex& callerLock) {
    for (;;) {
        {
            Lock hold(m_lock);
            if (!m_open) P2P_THROW(Exception, String("Exception"));
            if (m_remaining == 0 && !m_datagrams.empty()) {
                m_current = std::move(m_datagrams.front());
                m_datagrams.pop_front();
                m_remaining = m_current.size();
            }
            if (m_remaining > 0) {
                const uint32_t n = length < m_remaining ? length : m_remaining;
                if (n > 0) std::memcpy(buffer, m_current.data(), n);
                m_remaining -= n;
                m_bytes -= n;
                if (m_remaining == 0)
                    m_current.clear();
                else
                    m_current = m_current.subFrom(n);
                return static_cast<int>(n);
            }
        }
        select(100, callerLock);
    }
}

void SocketUdpIOImpl::close() {
    Lock hold(m_lock);
    m_open = false;
    m_datagrams.clear();
    m_current.clear();
    m_remaining = 0;
    m_bytes = 0;
    m_ready.notifyAll();
}

bool SocketUdpIOImpl::isOpen() {
    Lock hold(m_lock);
    return m_open;
}

uint32_t SocketUdpIOImpl::datagrams() {
    Lock hold(m_lock);
    return static_cast<uint32_t>(m_datagrams.size()) + (m_remaining > 0 ? 1 : 0);
}

uint32_t SocketUdpIOImpl::bytes() {
    Lock hold(m_lock);
    return m_bytes;
}

}  // namespace p2ptoolkit
