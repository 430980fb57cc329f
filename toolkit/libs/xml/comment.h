// A comment node: the trimmed text between "<!--" and "-->".
#pragma once

#include <cstdint>

#include "toolkit/libs/xml/node.h"

namespace p2ptoolkit::xml {

class Comment : public Node {
public:
    Comment() noexcept : Node(kComment) {}
    explicit Comment(const String& text) noexcept : Node(kComment), m_text(text) {}

    static Node* create();

    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    String text() const override { return counted(m_text); }
    String name() const override { return String(); }
    // indent "<!--" LF indent text LF indent "-->"; empty for an empty comment.
    String toXml(const String& indent) const override;
    // "<!--" CR LF text CR LF "// -->"; empty for an empty comment.
    String toScriptXml() const;

    // Parses the comment that starts at pos (at its "<!--", or just after it)
    // and returns the position after its end. An unterminated comment raises
    // EXmlComment.
    uint32_t parse(const String& text, uint32_t pos);

private:
    friend class Node;

    String m_text;
};

}  // namespace p2ptoolkit::xml
