// A text node: the trimmed character data between two tags, as it stands in
// the document (entities are not decoded here).
#pragma once

#include <cstdint>
#include <utility>

#include "toolkit/libs/xml/node.h"

namespace p2ptoolkit::xml {

class Text : public Node {
public:
    Text() noexcept : Node(kText), m_position(String::npos) {}
    explicit Text(const String& content, uint32_t position = String::npos) noexcept
        : Node(kText), m_content(content), m_position(position) {}
    Text(String&& content, uint32_t position) noexcept
        : Node(kText), m_content(std::move(content)), m_position(position) {}

    static Node* create();

    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    String text() const override { return counted(m_content); }
    String name() const override { return String(); }
    // The content as it is; the indent is not used.
    String toXml(const String& indent) const override;

    String content() const noexcept { return counted(m_content); }
    void setContent(const String& content) noexcept {
        noteChange();
        m_content = content;
    }
    // The offset of the text in the parsed document, npos when not parsed.
    uint32_t position() const noexcept { return m_position; }
    void setPosition(uint32_t position) noexcept { m_position = position; }

private:
    friend class Node;

    String m_content;
    uint32_t m_position;
};

}  // namespace p2ptoolkit::xml
