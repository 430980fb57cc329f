// Allocation of the tree's nodes and attributes. While a document is parsed,
// they come from an arena of large blocks that the tree's nodes share: a
// pointer bump each, and the blocks are freed at once when the last node
// made in them is deleted. Nodes made at any other time come from the heap.
// Either way a node is deleted with `delete`, on its own or with its tree.
//
// An arena made for the parse of a document also holds the document's block,
// once for all its nodes: the texts that those nodes take from the document
// are views of its bytes, with no count of their own, and become counted
// Strings (sharing that block) only when they leave the tree.
//
// A tree belongs to one thread at a time (the XML layer has no locks); the
// arena's count of live nodes is kept under the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/libs/base/memoryblock.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit::xml {

class Arena;

// The base of every class whose objects make up a tree. Such classes need no
// more than pointer alignment.
class ArenaAllocated {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

protected:
    ArenaAllocated() = default;
    ~ArenaAllocated() = default;

    // For an object allocated with `new` while an arena was in use: whether
    // that arena is still in use and `text` is its document, whose bytes the
    // object and the nodes made now may view.
    static bool viewsDocument(const void* object, const String& text) noexcept;
    // For such an object: `s`, or, when it views the arena's document, the
    // counted String of the same bytes.
    static String counted(const void* object, const String& s) noexcept;

    // For such an object: objects of its arena may now hold something that
    // their destructors must release (a counted text, a node from elsewhere).
    static void markChanged(const void* object) noexcept;
    static bool sameArena(const void* a, const void* b) noexcept;
    // For the root of a document's tree, which is being deleted: when nothing
    // was marked changed, every other object of the root's arena lies in its
    // tree and has nothing to release. They are all given back at once and
    // true is returned: the tree need not be walked.
    static bool releaseTree(const void* root) noexcept;
};

// text[b, b + n): a view of the bytes when `view`, else a counted slice.
inline String documentSlice(const String& text, uint32_t b, uint32_t n, bool view) noexcept {
    if (!view) return text.slice(b, n);
    return n ? String(text.data() + b, n) : String();
}

// Makes the nodes allocated on this thread, for its lifetime, come from a new
// arena. When it ends, an arena that no node uses any more is freed.
class ArenaScope {
public:
    ArenaScope();
    // The arena of the parse of `document`, which it keeps alive for its nodes.
    explicit ArenaScope(const gc::Ptr<MemoryBlock>& document);
    ~ArenaScope();
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

private:
    Arena* m_arena;
    Arena* m_previous;
};

}  // namespace p2ptoolkit::xml
