#include "toolkit/libs/net/socketdata.h"

namespace p2ptoolkit {

void SocketData::readKeyed(IKeyReader& reader) {
    if (reader.has("recv-timeout")) reader.key("recv-timeout")->read(m_recvTimeout);
    if (reader.has("send-timeout")) reader.key("send-timeout")->read(m_sendTimeout);
    if (reader.has("nodelay")) reader.key("nodelay")->read(m_nodelay);
    if (reader.has("selectmethod")) reader.key("selectmethod")->read(static_cast<ISerialize&>(m_selectMethod));
}

void SocketData::read(IReader& reader) {
    reader.read(m_recvTimeout);
    reader.read(m_sendTimeout);
    reader.read(m_nodelay);
    reader.read(static_cast<ISerialize&>(m_selectMethod));
}

void SocketData::writeKeyed(IKeyWriter& writer) {
    writer.key("recv-timeout")->write(m_recvTimeout);
    writer.key("send-timeout")->write(m_sendTimeout);
    writer.key("nodelay")->write(m_nodelay);
    writer.key("selectmethod")->write(static_cast<ISerialize&>(m_selectMethod));
}

void SocketData::write(IWriter& writer) {
    writer.write(m_recvTimeout);
    writer.write(m_sendTimeout);
    writer.write(m_nodelay);
    writer.write(static_cast<ISerialize&>(m_selectMethod));
}

const SocketData& SocketData::global() {
    static const SocketData data;
    return data;
}

}  // namespace p2ptoolkit
