// The exceptions of the XML layer. Each is raised with its own class name,
// the source file of the class that parses the failing piece and its line.
#pragma once

#include "toolkit/libs/base/exception.h"

namespace p2ptoolkit::xml {

P2P_DECLARE_EXCEPTION(XmlException, Exception);
// Document load and save.
P2P_DECLARE_EXCEPTION(EParser, XmlException);
P2P_DECLARE_EXCEPTION(EXmlElement, XmlException);
P2P_DECLARE_EXCEPTION(EXmlStringParser, XmlException);
P2P_DECLARE_EXCEPTION(EXmlComment, XmlException);
P2P_DECLARE_EXCEPTION(EXmlAttribute, XmlException);
P2P_DECLARE_EXCEPTION(EXmlAttributeValue, XmlException);

// The deepest nesting of elements that the parser, the printer and the binary
// reader accept; one level more raises EXmlElement.
inline constexpr int kMaxDepth = 256;

}  // namespace p2ptoolkit::xml
