// p2ptoolkit::Peer: a peer endpoint named by one colon-separated text, host
// and port first, then any number of further items (alternative ports,
// tags): "gateway:443:a:b" is the address "gateway:443" with the items "a"
// and "b". Serialisable, under the key "peer" in keyed archives.
#pragma once

#include "toolkit/libs/base/array.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class Peer : public ISerialize {
public:
    using Items = SerializeArray<String, NoMutex>;

    Peer() = default;

    // Takes the text trimmed of blanks, CR, LF, tabs and NULs and split at
    // ":" (empty pieces included): two pieces or more make the address of
    // the first two and append the others to the items; a single piece is
    // the address, the items staying as they are. Items are appended, never
    // cleared first.
    void parse(const String& text);
    // The address, then ":" and each item in order.
    String toString() const;

    const String& address() const noexcept { return m_address; }
    void setAddress(const String& address) { m_address = address; }
    Items& items() noexcept { return m_items; }
    const Items& items() const noexcept { return m_items; }

    // Keyed: `toString` as one String under the key "peer"; read back
    // through `parse` (nothing changes when the key is missing).
    void readKeyed(IKeyReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    // Plain: the address, then the items joined by ":", as two Strings; read
    // back by splitting the second at ":" and appending each piece. An empty
    // second String is no items (so a Peer without items reads back without
    // any).
    void read(IReader& reader) override;
    void write(IWriter& writer) override;

private:
    void appendItems(const String& joined);

    String m_address;
    Items m_items;
};

// The process's peer list, built with the statics (place peerList).
extern Peer peers;

}  // namespace p2ptoolkit
