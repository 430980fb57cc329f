// Allocation of the tree's nodes and attributes. While a document is parsed,
// they come from an arena of large blocks that the tree's nodes share: a
// pointer bump each, and the blocks are freed at once when the last node
// made in them is deleted. Nodes made at any other time come from the heap.
// Either way a node is deleted with `delete`, on its own or with its tree.
//
// A tree belongs to one thread at a time (the XML layer has no locks); the
// arena's count of live nodes is kept under the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

namespace p2ptoolkit::xml {

class Arena;

// The base of every class whose objects make up a tree. Such classes need no
// more than pointer alignment.
class ArenaAllocated {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

protected:
    ArenaAllocated() = default;
    ~ArenaAllocated() = default;
};

// Makes the nodes allocated on this thread, for its lifetime, come from a new
// arena. When it ends, an arena that no node uses any more is freed.
class ArenaScope {
public:
    ArenaScope();
    ~ArenaScope();
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

private:
    Arena* m_arena;
    Arena* m_previous;
};

}  // namespace p2ptoolkit::xml
