// p2ptoolkit::xmlrpc::ServerMethod: the base of every method an XML-RPC
// server dispatches to. A name, fixed at construction, and `execute`.
#pragma once

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {

class ServerMethod {
public:
    explicit ServerMethod(const String& name) : m_name(name) {}
    virtual ~ServerMethod();
    ServerMethod(const ServerMethod&) = delete;
    ServerMethod& operator=(const ServerMethod&) = delete;

    // Runs on a connection's thread, possibly on several at once, with no
    // lock of the server held. `params` is invalid for a call without
    // parameters, else an array of them, index 0 first.
    virtual Value execute(const Value& params) = 0;

    const String& name() const noexcept { return m_name; }

private:
    const String m_name;
};

}  // namespace p2ptoolkit::xmlrpc
