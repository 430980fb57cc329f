// A compact picture of a parsed tree for the tests: an element is its name,
// its attributes in brackets and its children in parentheses; a text is in
// single quotes, a comment follows "#".
//   <a k="v">x<!-- c --><b/></a>   gives   a[k="v"]('x',#c,b)
#pragma once

#include <string>

#include "toolkit/libs/xml/comment.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/text.h"

namespace p2ptoolkit::test {

inline std::string shape(const xml::Node* node) {
    if (node->type() == xml::Node::kText) return "'" + node->text().toStdString() + "'";
    if (node->type() == xml::Node::kComment) return "#" + node->text().toStdString();
    const auto* e = static_cast<const xml::Element*>(node);
    std::string out = e->name().toStdString();
    if (e->firstAttribute()) {
        out += '[';
        for (const xml::Attribute* a = e->firstAttribute(); a; a = a->next()) {
            if (a != e->firstAttribute()) out += ' ';
            out += a->name().toStdString();
            if (a->hasValue()) out += "=" + a->attributeValue().toXml().toStdString();
        }
        out += ']';
    }
    if (e->firstChild()) {
        out += '(';
        for (const xml::Node* c = e->firstChild(); c; c = c->next()) {
            if (c != e->firstChild()) out += ',';
            out += shape(c);
        }
        out += ')';
    }
    return out;
}

}  // namespace p2ptoolkit::test
