#include "toolkit/libs/transports/tlspeernames.h"

#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit::tls {

namespace {

bool sameName(const String& allowed, const String& presented) { return !allowed.isEmpty() && allowed == presented; }

}  // namespace

bool peerNameAllowed(const List<String>& allowed, const String& commonName, const Vector<String>& dnsNames) {
    for (const String& name : allowed)
        if (sameName(name, commonName)) return true;
    for (const String& dns : dnsNames)
        for (const String& name : allowed)
            if (sameName(name, dns)) return true;
    return false;
}

String peerNameRefusal(const List<String>& allowed, const String& commonName, const Vector<String>& dnsNames) {
    String message("The peer names are [");
    for (const String& name : allowed) message.append(" ", name);
    message.append("]", " but the peer certificate is only valid for :", commonName);
    for (const String& dns : dnsNames) message.append(",", dns);
    return message;
}

}  // namespace p2ptoolkit::tls
