// Finds the root element of an XML text and has it parse the document.
//
// The parser is forgiving and made for configuration files: tag names are
// lower-cased, texts trimmed, a closing tag closes the current element
// whatever its name, declarations ("<?xml ... ?>") and comments before the
// root are skipped, and whatever follows the root element is ignored.
#pragma once

#include <memory>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/element.h"

namespace p2ptoolkit::xml {

class StringParser {
public:
    // The tree of the document. A text without a root element raises
    // EXmlStringParser; the pieces raise their own exceptions.
    static std::unique_ptr<Element> parse(const String& text);
    // The tree of a file's contents (EFile when it cannot be read).
    static std::unique_ptr<Element> parseFile(const String& path);
    // The same for a file of at most `maxSize` bytes; a larger one raises
    // EFile without being read.
    static std::unique_ptr<Element> parseFile(const String& path, uint32_t maxSize);
};

}  // namespace p2ptoolkit::xml
