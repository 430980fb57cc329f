// The socket defaults put on every listening and every accepted TCP socket.
#pragma once

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/net/selectconfig.h"

namespace p2ptoolkit {

class SocketData : public ISerialize {
public:
    SocketData() noexcept : m_recvTimeout(90000), m_sendTimeout(90000), m_nodelay(true) {}

    // Keyed: "recv-timeout", "send-timeout", "nodelay", "selectmethod"; a keyed
    // read takes only the keys present. Plain: the same four values in order.
    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    int recvTimeout() const noexcept { return m_recvTimeout; }
    int sendTimeout() const noexcept { return m_sendTimeout; }
    bool nodelay() const noexcept { return m_nodelay; }
    const SelectMethod& selectMethod() const noexcept { return m_selectMethod; }

    // The process-wide defaults (built on first use, never changed after).
    static const SocketData& global();

private:
    int m_recvTimeout;
    int m_sendTimeout;
    bool m_nodelay;
    SelectMethod m_selectMethod;
};

}  // namespace p2ptoolkit
