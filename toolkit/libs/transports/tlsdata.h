// TlsData: the TLS settings that a TLS IO holds (without owning them): the
// peer names a client accepts, whether the peer's certificate is verified,
// whether its names are checked, and the OpenSSL context connections are
// made from. The settings must outlive every IO that holds them.
#pragma once

#include "toolkit/libs/base/list.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/transports/tlswrappers.h"

namespace p2ptoolkit {

class TlsData {
public:
    // The context must be ready for use: certificates, keys, trusted
    // authorities and protocol versions are set by whoever builds it.
    explicit TlsData(const tls::Context& context, bool verifyPeer = true, bool checkPeerNames = true);
    TlsData(const TlsData&) = delete;
    TlsData& operator=(const TlsData&) = delete;

    // A copy of the allowed peer names.
    List<String> getPeerNames() const;
    void setPeerNames(const List<String>& names);
    void addPeerName(const String& name);

    bool isVerifyPeer() const noexcept { return m_verifyPeer; }
    void setVerifyPeer(bool on) noexcept { m_verifyPeer = on; }
    bool isCheckPeerNames() const noexcept { return m_checkPeerNames; }
    void setCheckPeerNames(bool on) noexcept { m_checkPeerNames = on; }

    const tls::Context& getContext() const noexcept { return m_context; }

private:
    tls::Context m_context;
    mutable Mutex m_namesLock;
    List<String> m_peerNames;
    bool m_verifyPeer;
    bool m_checkPeerNames;
};

}  // namespace p2ptoolkit
