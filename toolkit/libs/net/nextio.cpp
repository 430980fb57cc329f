#include "toolkit/libs/net/nextio.h"

namespace p2ptoolkit {

NextIO::~NextIO() = default;

void NextIO::setNext(const gc::Ptr<IO>& next) {
    if (next == m_next) return;
    m_next = next;
}

gc::Ptr<IO> NextIO::getNext() {
    if (!m_next) P2P_THROW(ENextIO);
    return m_next;
}

gc::Ptr<IO> NextIO::getNext() const {
    if (!m_next) P2P_THROW(ENextIO);
    return m_next;
}

bool NextIO::hasNext() const { return !m_next.isNull(); }

void NextIO::releaseNext() { m_next.release(); }

}  // namespace p2ptoolkit
