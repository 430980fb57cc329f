// Feeds arbitrary bytes to the XML parser; the tree it yields is printed,
// searched and deleted.
#include <cstddef>
#include <cstdint>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/stringparser.h"

using namespace p2ptoolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    String text = String::copy(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    try {
        std::unique_ptr<xml::Element> root = xml::StringParser::parse(text);
        String printed = root->toXml(String());
        (void)printed;
        (void)root->countChildren("a");
        (void)root->findAttribute("a");
    } catch (const Exception&) {
    }
    return 0;
}
