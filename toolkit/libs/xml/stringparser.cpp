#include "toolkit/libs/xml/stringparser.h"

#include "toolkit/libs/base/file.h"
#include "toolkit/libs/xml/arena.h"
#include "toolkit/libs/xml/comment.h"
#include "toolkit/libs/xml/scan.h"

namespace p2ptoolkit::xml {

std::unique_ptr<Element> StringParser::parse(const String& source) {
    constexpr uint32_t npos = String::npos;
    // The tree's texts are slices of the document: they must share a block
    // that they keep alive, not point into memory that the caller may free.
    String text = source.block() ? source : source.detach();

    uint32_t lt = text.find('<');
    for (;;) {
        if (lt == npos) P2P_THROW(EXmlStringParser);
        uint32_t pos;
        if (scan::startsWith(text, lt, "<!--", 4)) {
            Comment skipped;
            pos = skipped.parse(text, lt);
        } else if (scan::startsWith(text, lt, "<?xml", 5)) {
            uint32_t end = text.find("?>", 2, lt + 5, text.length());
            if (end == npos) P2P_THROW(EXmlStringParser);
            pos = end + 2;
        } else {
            break;
        }
        lt = text.find('<', pos);
    }
    uint32_t nameEnd = scan::findFirst(text, lt + 1, scan::kTagName);
    if (nameEnd == npos) P2P_THROW(EXmlStringParser);
    // The tree's nodes share one arena, freed with the last of them.
    ArenaScope arena;
    auto root = std::make_unique<Element>(scan::lowerTrimmed(text, lt + 1, nameEnd));
    root->parse(text, nameEnd);
    root->setStartOffset(lt);
    return root;
}

std::unique_ptr<Element> StringParser::parseFile(const String& path) { return parse(File::readAllFile(path)); }

std::unique_ptr<Element> StringParser::parseFile(const String& path, uint32_t maxSize) {
    return parse(File::readAllFile(path, maxSize));
}

}  // namespace p2ptoolkit::xml
