#include "toolkit/libs/xml/node.h"

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xml/comment.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/text.h"

namespace p2ptoolkit::xml {

namespace {
// Filled at compile time, so that no static initialiser can run before it.
constinit Node::Creator g_slots[Node::Factory::kSlots] = {
    &Element::create, nullptr,          &Text::create, nullptr, nullptr, nullptr,
    nullptr,          &Comment::create, nullptr,       nullptr, nullptr, nullptr,
};
}  // namespace

Node::Creator& Node::Factory::slot(int type) {
    if (static_cast<unsigned>(type) >= static_cast<unsigned>(kSlots)) {
        log(kLogTrace, "Node::Factory", "create", String::fromInt(type) + ": invalid xml type");
        P2P_THROW(XmlException);
    }
    return g_slots[type];
}

void Node::Factory::add(int type, Creator creator) { slot(type) = creator; }

Node* Node::create(int type) {
    Creator creator = Factory::slot(type);
    if (!creator) {
        log(kLogTrace, "xml.Node", "create", "cannot create for type: " + String::fromInt(type));
        return nullptr;
    }
    return creator();
}

void Node::deleteChain(Node* first) noexcept {
    // The children of each element are spliced in front of the nodes still to
    // delete, so that every destructor finds neither siblings nor children.
    // A node of a document whose texts are all views of it (or literals) has
    // nothing to destroy: its memory goes back to its arena at once.
    Node* node = first;
    while (node) {
        Node* rest = node->m_next;
        node->m_next = nullptr;
        bool bare;
        if (node->m_type == kElement && static_cast<Element*>(node)->m_documentRoot) {
            // Its destructor gives its whole tree back at once when it can.
            delete node;
            node = rest;
            continue;
        }
        if (node->m_type == kElement) {
            auto* element = static_cast<Element*>(node);
            Node* lastChild = nullptr;
            Node* children = element->detachChildren(lastChild);
            if (children) {
                lastChild->m_next = rest;
                rest = children;
            }
            bare = node->m_inDocument && element->releaseForDeletion();
        } else if (node->m_type == kText) {
            bare = node->m_inDocument && !static_cast<Text*>(node)->m_content.block();
        } else if (node->m_type == kComment) {
            bare = node->m_inDocument && !static_cast<Comment*>(node)->m_text.block();
        } else {
            bare = false;
        }
        if (bare)
            ArenaAllocated::operator delete(node, node->m_type == kElement ? sizeof(Element)
                                                  : node->m_type == kText  ? sizeof(Text)
                                                                           : sizeof(Comment));
        else
            delete node;
        node = rest;
    }
}

Node::~Node() {
    if (m_next) {
        Node* rest = m_next;
        m_next = nullptr;
        deleteChain(rest);
    }
}

void Node::readKeyed(IKeyReader&) { P2P_THROW(ENotImplemented); }

void Node::writeKeyed(IKeyWriter&) { P2P_THROW(ENotImplemented); }

}  // namespace p2ptoolkit::xml
