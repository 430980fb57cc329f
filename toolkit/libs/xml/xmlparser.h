// Document load and save: any ISerialize object stored as a keyed XML file
// under a root key, and loaded back.
#pragma once

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/xmlexception.h"

namespace p2ptoolkit::xml {

class Parser {
public:
    // The largest document that read() accepts.
    static constexpr uint32_t kMaxDocumentSize = 1024 * 1024;

    // Saves the object's keyed form as the file at `path`, its root element
    // named `rootKey`; a symbolic link is followed, so that the link stays and
    // the file it names gets the text. The text goes to a new temporary file
    // beside the target ("<target>.tmp-<pid>-<n>", created exclusively with
    // mode 0600), which is put on the disk, renamed over the target in one
    // step, and the folder is put on the disk in turn. The document is
    // therefore always 0600. A file that cannot be created, a failed write or
    // a failed replacement raises EParser whose code is the system's error
    // number (ENOSPC for a full disk), and leaves the old file as it was and
    // no temporary file behind. With `followLink` false, whatever stands at
    // `path` is replaced as it is, a link included (for a caller that has
    // already decided where the text goes).
    static void write(const String& path, const String& rootKey, ISerialize& object, bool followLink = true);

    // Loads the object from the file at `path`, whose root element must be
    // named `rootKey` (ASCII case aside). A missing file, a file larger than
    // `maxSize` (refused without being read), a malformed document, another
    // root, a missing key or a bad value raises EParser; the fields read
    // before the failure keep their new values.
    static void read(const String& path, const String& rootKey, ISerialize& object,
                     uint32_t maxSize = kMaxDocumentSize);

    // Removes the temporary files that saves of `path` (a link followed)
    // killed half-way left beside it: those of processes that no longer run,
    // and those of this process, which must not be saving the same document
    // meanwhile. Only regular files of this user are removed. Returns how
    // many were.
    static int removeTemporaries(const String& path);
};

}  // namespace p2ptoolkit::xml
