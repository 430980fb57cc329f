#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit {

StringAdditionBlock::StringAdditionBlock(const String& first)
    : m_count(1), m_total(first.length()), m_own(first.length()), m_last(this) {
    m_parts[0] = first;
}

void StringAdditionBlock::add(const String& part) {
    // The total of every block on the way to the last one grows by the part.
    for (StringAdditionBlock* b = this; b; b = b->m_next.get()) b->m_total += part.length();
    StringAdditionBlock* last = m_last;
    if (last->m_count < kParts) {
        last->m_parts[last->m_count++] = part;
        last->m_own += part.length();
        return;
    }
    last->m_next = new StringAdditionBlock(part);
    m_last = last->m_next.get();
}

void StringAdditionBlock::flattenInto(String& target) const {
    if (m_total == 0) return;
    target.reserveAppend(m_total);
    for (const StringAdditionBlock* b = this; b; b = b->m_next.get()) target.appendAll(b->m_parts, b->m_own);
}

namespace {
StringAddition start(const String& a, const String& b) {
    StringAddition s(new StringAdditionBlock(a));
    s.add(b);
    return s;
}
StringAddition extend(const StringAddition& s, const String& b) {
    s.add(b);
    return s;
}
}  // namespace

StringAddition operator+(const String& a, const String& b) { return start(a, b); }
StringAddition operator+(const String& a, const char* b) { return start(a, String(b)); }
StringAddition operator+(const char* a, const String& b) { return start(String::copy(a), b); }
StringAddition operator+(const String& a, char c) { return start(a, String::fromChar(c)); }
StringAddition operator+(char c, const String& a) { return start(String::fromChar(c), a); }
StringAddition operator+(const StringAddition& s, const String& b) { return extend(s, b); }
StringAddition operator+(const StringAddition& s, const char* b) { return extend(s, String(b)); }
StringAddition operator+(const StringAddition& s, char c) { return extend(s, String::fromChar(c)); }
StringAddition operator+(StringAddition&& s, const String& b) {
    s.add(b);
    return std::move(s);
}
StringAddition operator+(StringAddition&& s, const char* b) {
    s.add(String(b));
    return std::move(s);
}
StringAddition operator+(StringAddition&& s, char c) {
    s.add(String::fromChar(c));
    return std::move(s);
}

}  // namespace p2ptoolkit
