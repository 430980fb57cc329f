#include "toolkit/libs/net/peer.h"

#include "toolkit/libs/base/statics.h"

namespace p2ptoolkit {

namespace {

constexpr char kSeparator = ':';
constexpr const char* kKey = "peer";

}  // namespace

void Peer::parse(const String& text) {
    StringTokenizer tokens(text.trim(), kSeparator);
    const String first = tokens.nextToken();
    if (!tokens.hasMoreTokens()) {
        m_address = first;
        return;
    }
    const String second = tokens.nextToken();
    String address;
    address.append(first, kSeparator);
    address.append(second);
    m_address = address;
    while (tokens.hasMoreTokens()) m_items.append(tokens.nextToken());
}

String Peer::toString() const {
    String out = m_address;
    for (const String& item : m_items) out.append(String::fromChar(kSeparator), item);
    return out;
}

void Peer::appendItems(const String& joined) {
    if (joined.isEmpty()) return;
    StringTokenizer tokens(joined, kSeparator);
    while (tokens.hasMoreTokens()) m_items.append(tokens.nextToken());
}

void Peer::readKeyed(IKeyReader& reader) {
    IKeyReader* child = reader.key(kKey);
    if (!child) return;
    String text;
    child->read(text);
    parse(text);
}

void Peer::writeKeyed(IKeyWriter& writer) {
    IKeyWriter* child = writer.key(kKey);
    if (child) child->write(toString());
}

void Peer::read(IReader& reader) {
    String address;
    String joined;
    reader.read(address);
    reader.read(joined);
    m_address = address;
    appendItems(joined);
}

void Peer::write(IWriter& writer) {
    writer.write(m_address);
    String joined;
    bool first = true;
    for (const String& item : m_items) {
        if (!first) joined += kSeparator;
        joined.append(item);
        first = false;
    }
    writer.write(joined);
}

Peer P2P_STATIC_AT(peerList) peers;

}  // namespace p2ptoolkit
