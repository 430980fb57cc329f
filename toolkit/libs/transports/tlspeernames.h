// The peer-name rule of a TLS client: the server is accepted when one of the
// allowed names equals the certificate's commonName, or else one of its
// subjectAltName DNS names, byte for byte and of the same length: no case
// folding, no wildcards, no trimming. An empty name never matches.
#pragma once

#include "toolkit/libs/base/list.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/strings.h"

namespace p2ptoolkit::tls {

bool peerNameAllowed(const List<String>& allowed, const String& commonName, const Vector<String>& dnsNames);

// "The peer names are [ a b] but the peer certificate is only valid for :cn,dns1,dns2"
String peerNameRefusal(const List<String>& allowed, const String& commonName, const Vector<String>& dnsNames);

}  // namespace p2ptoolkit::tls
