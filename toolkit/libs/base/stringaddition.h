// Lazy concatenation: `a + b + c` collects the parts without copying and the
// bytes are copied once, into one reservation, when the chain becomes a String.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class StringAdditionBlock : public gc::ObjectDelete {
public:
    static constexpr uint32_t kParts = 8;

    explicit StringAdditionBlock(const String& first);
    void add(const String& part);
    void flattenInto(String& target) const;

    uint32_t count() const noexcept { return m_count; }
    uint32_t total() const noexcept { return m_total; }
    const gc::Ptr<StringAdditionBlock>& next() const noexcept { return m_next; }
    const char* className() const override { return "StringAdditionBlock"; }

private:
    String m_parts[kParts];
    uint32_t m_count;
    gc::Ptr<StringAdditionBlock> m_next;
    uint32_t m_total;
    uint32_t m_own;
    // The last block of the chain, so that adding a part does not walk it.
    StringAdditionBlock* m_last;
};

// The result of `+` on Strings: meant to be consumed once, by the expression
// that built it.
class StringAddition {
public:
    explicit StringAddition(StringAdditionBlock* first) : m_first(first) {}
    void add(const String& part) const { m_first->add(part); }
    void flattenInto(String& target) const { m_first->flattenInto(target); }
    const gc::Ptr<StringAdditionBlock>& first() const noexcept { return m_first; }

private:
    gc::Ptr<StringAdditionBlock> m_first;
};

StringAddition operator+(const String& a, const String& b);
StringAddition operator+(const String& a, const char* b);
StringAddition operator+(const char* a, const String& b);
StringAddition operator+(const String& a, char c);
StringAddition operator+(char c, const String& a);
StringAddition operator+(const StringAddition& s, const String& b);
StringAddition operator+(const StringAddition& s, const char* b);
StringAddition operator+(const StringAddition& s, char c);
// The usual case, `a + b + c`: the chain is handed on without touching its count.
StringAddition operator+(StringAddition&& s, const String& b);
StringAddition operator+(StringAddition&& s, const char* b);
StringAddition operator+(StringAddition&& s, char c);

}  // namespace p2ptoolkit
