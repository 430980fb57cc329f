#include "toolkit/libs/transports/tlsdata.h"

namespace p2ptoolkit {

TlsData::TlsData(const tls::Context& context, bool verifyPeer, bool checkPeerNames)
    : m_context(context), m_peerNames(String("peerName")), m_verifyPeer(verifyPeer), m_checkPeerNames(checkPeerNames) {}

List<String> TlsData::getPeerNames() const {
    Lock hold(m_namesLock);
    return m_peerNames;
}

void TlsData::setPeerNames(const List<String>& names) {
    Lock hold(m_namesLock);
    m_peerNames = names;
}

void TlsData::addPeerName(const String& name) {
    Lock hold(m_namesLock);
    m_peerNames.pushBack(name);
}

}  // namespace p2ptoolkit
