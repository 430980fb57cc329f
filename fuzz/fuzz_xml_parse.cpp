// Feeds arbitrary bytes to the XML parser; the tree it yields is printed,
// searched and deleted, and the texts taken from it are read after both the
// tree and the source are gone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/stringparser.h"
#include "toolkit/libs/xml/text.h"

using namespace p2ptoolkit;

namespace {

// Every name, text and value of the tree, walked without recursion.
void collect(const xml::Element* root, std::vector<String>& out) {
    std::vector<const xml::Node*> pending{root};
    while (!pending.empty() && out.size() < 4096) {
        const xml::Node* node = pending.back();
        pending.pop_back();
        out.push_back(node->name());
        out.push_back(node->text());
        if (node->type() != xml::Node::kElement) continue;
        const auto* element = static_cast<const xml::Element*>(node);
        for (const xml::Attribute* a = element->firstAttribute(); a; a = a->next()) {
            out.push_back(a->name());
            out.push_back(a->value());
            out.push_back(a->attributeValue().text());
        }
        for (const xml::Node* c = element->firstChild(); c; c = c->next()) pending.push_back(c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<String> taken;
    {
        String text = String::copy(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
        try {
            std::unique_ptr<xml::Element> root = xml::StringParser::parse(text);
            String printed = root->toXml(String());
            (void)printed;
            (void)root->countChildren("a");
            (void)root->findAttribute("a");
            collect(root.get(), taken);
        } catch (const Exception&) {
        }
    }
    // The tree and the document are gone: what was taken must still be whole.
    unsigned sum = 0;
    for (const String& s : taken)
        for (uint32_t i = 0; i < s.length(); ++i) sum += static_cast<unsigned char>(s[i]);
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
