// p2ptoolkit::IO: the one abstract transport. IOs form chains: an IO may hold
// a next IO and pass operations on to it, so that a filter can sit in front
// of a socket IO. Concrete IOs are made through a creator table indexed by
// role and protocol; filters are registered by name, one registry per role.
//
// Blocking operations take the caller's IMutex, held on entry; an IO that
// blocks in the system releases it for that time and takes it back before
// returning. Callers without a lock pass noMutex. Time-outs are milliseconds,
// -1 meaning without limit.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/net/errors.h"
#include "toolkit/libs/net/socketaddress.h"

namespace p2ptoolkit {

class IO : public gc::ObjectDelete {
public:
    enum Role : int { Server = 0, Client = 1 };
    enum Protocol : int { TCP = 0, UDP = 1, ICMP = 2 };
    static constexpr int kRoles = 2;
    static constexpr int kProtocols = 4;

    // Makes a new IO, owned by the caller.
    using Creator = IO* (*)();

    IO() noexcept = default;
    ~IO() override;

    // Without a next IO: the default stated beside each operation. Operations
    // marked "next" always go to the next IO and throw when there is none.
    virtual gc::Ptr<IO> getTlsLayer();        // null
    virtual gc::Ptr<IO> getTlsLayer() const;  // null
    virtual void setRecvTimeout(int ms);      // nothing
    virtual void setSendTimeout(int ms);      // nothing
    virtual bool isOpen() const;              // false
    virtual bool canRead();                   // isOpen
    virtual bool canWrite();                  // isOpen
    virtual void setNonBlocking();            // next
    virtual void setBlocking();               // next
    virtual void init();                      // nothing
    // Null when nothing was accepted in time; the caller owns the result.
    virtual IO* accept(int timeoutMs, IMutex& lock);                                                        // next
    virtual void connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String& text);    // next
    virtual void listen(const SocketAddress& address, bool reuseAddress, int backlog, const String& text);  // next
    virtual void shutdown(int how);                                                                         // nothing
    virtual void close();                                                                                   // nothing
    virtual void setHardClose();                                                                            // nothing
    virtual Memory read(unsigned max, IMutex& lock);                                                        // next
    virtual int read(void* buffer, unsigned length, IMutex& lock);                                          // next
    virtual int write(const String& data, IMutex& lock);                                                    // next
    virtual int write(const void* data, unsigned length, IMutex& lock);                                     // next
    // Reads up to and including the delimiter, never past it; false when max
    // bytes came without it (at once for max 0).
    virtual bool readUntil(String& out, char delimiter, unsigned max, IMutex& lock);
    // Reads up to and including the delimiter, never past it; false as soon
    // as `out` holds max bytes or more without it.
    virtual bool readUntil(String& out, const String& delimiter, unsigned max, IMutex& lock);
    // Exactly count bytes, or IOException.
    virtual String readFully(unsigned count, IMutex& lock);
    virtual int readFully(void* buffer, unsigned count, IMutex& lock);
    // One line without its LF; CR bytes are dropped. Every byte but the LF
    // counts against max: max bytes without an LF throw IOException.
    virtual String readLine(unsigned max, IMutex& lock);
    virtual int writeFully(const String& data, IMutex& lock);
    virtual int writeFully(const void* data, unsigned count, IMutex& lock);
    virtual void setNext(const gc::Ptr<IO>& next);  // throws IOException
    virtual gc::Ptr<IO> getNext() const;            // throws IOException
    virtual gc::Ptr<IO> getNext();                  // throws IOException
    virtual bool hasNext() const;                   // false
    virtual void releaseNext();                     // nothing
    // True when readable; false when the time ran out.
    virtual bool select(int timeoutMs, IMutex& lock);  // next
    virtual bool hasData(bool readable);               // next
    virtual SocketAddress peerAddress() const;         // the unset address
    virtual SocketAddress localAddress() const;        // the unset address
    virtual String getAttribute(const String& name);   // empty
    virtual bool isOldKorvelPki();                     // false
    virtual int handle();                              // -1
    virtual int protocol();                            // next

    // "TCP", "UDP", "ICMP" for the value of protocol(), else empty.
    String protocolName();
    static String protocolName(int protocol);

    // The IO made by the creator at [role][protocol]; IOException when the
    // pair is out of range or has no creator.
    static IO* create(int role, int protocol);
    // IOException when the pair is out of range.
    static void registerCreator(Creator creator, int role, int protocol);
    static void registerFilter(const String& name, Creator creator, int role);
    // IOException when the name is not registered.
    static void unregisterFilter(const String& name, int role);
    // The creator registered under the name, or null.
    static Creator filter(const String& name, int role);
};

}  // namespace p2ptoolkit
