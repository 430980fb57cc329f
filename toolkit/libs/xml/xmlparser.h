// Document load and save: any ISerialize object stored as a keyed XML file
// under a root key, and loaded back.
#pragma once

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/xmlexception.h"

namespace p2ptoolkit::xml {

class Parser {
public:
    // Saves the object's keyed form as the file at `path`, its root element
    // named `rootKey`. The text goes to a new file beside the target, which
    // then replaces the target in one step: a failure leaves the old file as
    // it was. A file that cannot be created, a failed write or a failed
    // replacement raises EParser.
    static void write(const String& path, const String& rootKey, ISerialize& object);

    // Loads the object from the file at `path`, whose root element must be
    // named `rootKey` (ASCII case aside). A missing file, a malformed document,
    // another root, a missing key or a bad value raises EParser; the fields
    // read before the failure keep their new values.
    static void read(const String& path, const String& rootKey, ISerialize& object);
};

}  // namespace p2ptoolkit::xml
