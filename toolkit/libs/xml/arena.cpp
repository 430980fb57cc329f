#include "toolkit/libs/xml/arena.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define P2P_XML_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define P2P_XML_ASAN 1
#endif
#endif
#ifdef P2P_XML_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace p2ptoolkit::xml {

namespace {

// Every allocation is preceded by the arena it came from (null: the heap).
// Nodes and attributes hold pointers and 32-bit numbers only: pointer
// alignment is all they need.
constexpr std::size_t kAlign = alignof(void*);
struct Header {
    Arena* arena;
#ifdef P2P_XML_ASAN
    std::size_t size;  // of the object, to poison it when it is deleted
#endif
};
static_assert(sizeof(Header) % kAlign == 0);

thread_local Arena* t_current = nullptr;

}  // namespace

class Arena {
public:
    // The blocks grow from kFirstBlock to kLargestBlock bytes, the first one
    // holding the arena itself: a small document costs one allocation, a
    // large one few. The largest stays
    // below the size that the C library maps and unmaps for each request.
    static constexpr std::size_t kFirstBlock = 4096;
    static constexpr std::size_t kLargestBlock = 64 * 1024;

    explicit Arena(const gc::Ptr<MemoryBlock>& document) noexcept
        : m_document(document),
          m_blocks(nullptr),
          m_next(nullptr),
          m_left(0),
          m_nextSize(kFirstBlock),
          m_live(0),
          m_open(true),
          m_changed(false) {}

    // A new arena, which lives at the start of its first block.
    static Arena* create(const gc::Ptr<MemoryBlock>& document) {
        void* memory = std::malloc(kFirstBlock);
        if (!memory) throw std::bad_alloc();
        auto* arena = new (memory) Arena(document);
        constexpr std::size_t self = (sizeof(Arena) + kAlign - 1) & ~(kAlign - 1);
        arena->m_next = static_cast<char*>(memory) + self;
        arena->m_left = kFirstBlock - self;
        arena->m_nextSize = 2 * kFirstBlock;
#ifdef P2P_XML_ASAN
        ASAN_POISON_MEMORY_REGION(arena->m_next, arena->m_left);
#endif
        return arena;
    }

    const gc::Ptr<MemoryBlock>& document() const noexcept { return m_document; }

    // Whether the n bytes at p lie in the document.
    bool inDocument(const char* p, uint32_t n) const noexcept {
        const MemoryBlock* d = m_document.get();
        return d && p >= d->buffer() && n <= d->capacity() &&
               p - d->buffer() <= static_cast<std::ptrdiff_t>(d->capacity() - n);
    }

    void* allocate(std::size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > m_left) grow(size);
        char* p = m_next;
        m_next += size;
        m_left -= size;
        ++m_live;
        return p;
    }

    void release() noexcept {
        if (--m_live == 0 && !m_open) destroy();
    }

    void markChanged() noexcept { m_changed = true; }

    // Every object but `keep` is given back.
    bool releaseAllBut(std::size_t keep) noexcept {
        if (m_changed || m_live < keep) return false;
        m_live = keep;
        return true;
    }

    // The scope ends: the arena lives on as long as its nodes do.
    void close() noexcept {
        m_open = false;
        if (m_live == 0) destroy();
    }

private:
    // Each block starts with the link to the one before it.
    struct Block {
        Block* previous;
        std::size_t size;
    };
    static constexpr std::size_t kBlockHeader = (sizeof(Block) + kAlign - 1) & ~(kAlign - 1);

    void grow(std::size_t size) {
        std::size_t bytes = m_nextSize;
        if (bytes < size + kBlockHeader) bytes = size + kBlockHeader;
        auto* block = static_cast<Block*>(std::malloc(bytes));
        if (!block) throw std::bad_alloc();
        block->previous = m_blocks;
        block->size = bytes;
        m_blocks = block;
#ifdef P2P_XML_ASAN
        // Poisoned until handed out.
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(block) + kBlockHeader, bytes - kBlockHeader);
#endif
        m_next = reinterpret_cast<char*>(block) + kBlockHeader;
        m_left = bytes - kBlockHeader;
        if (m_nextSize < kLargestBlock) m_nextSize *= 2;
    }

    void destroy() noexcept {
        Block* block = m_blocks;
        while (block) {
            Block* previous = block->previous;
#ifdef P2P_XML_ASAN
            ASAN_UNPOISON_MEMORY_REGION(block, block->size);
#endif
            std::free(block);
            block = previous;
        }
#ifdef P2P_XML_ASAN
        ASAN_UNPOISON_MEMORY_REGION(this, kFirstBlock);
#endif
        this->~Arena();
        std::free(this);
    }

    gc::Ptr<MemoryBlock> m_document;
    Block* m_blocks;
    char* m_next;
    std::size_t m_left;
    std::size_t m_nextSize;
    std::size_t m_live;
    bool m_open;
    bool m_changed;
};

void* ArenaAllocated::operator new(std::size_t size) {
    Arena* arena = t_current;
    Header* header;
    if (arena) {
        header = static_cast<Header*>(arena->allocate(sizeof(Header) + size));
#ifdef P2P_XML_ASAN
        ASAN_UNPOISON_MEMORY_REGION(header, sizeof(Header) + size);
#endif
    } else {
        header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!header) throw std::bad_alloc();
    }
    header->arena = arena;
#ifdef P2P_XML_ASAN
    header->size = size;
#endif
    return header + 1;
}

void ArenaAllocated::operator delete(void* p) noexcept {
    if (!p) return;
    Header* header = static_cast<Header*>(p) - 1;
    if (header->arena) {
        Arena* arena = header->arena;
#ifdef P2P_XML_ASAN
        // A node used after its deletion is caught as with the heap.
        ASAN_POISON_MEMORY_REGION(header, sizeof(Header) + header->size);
#endif
        arena->release();
    } else {
        std::free(header);
    }
}

bool ArenaAllocated::viewsDocument(const void* object, const String& text) noexcept {
    // Only while the document is parsed: the nodes made then come from the arena.
    const Arena* arena = (static_cast<const Header*>(object) - 1)->arena;
    return arena && arena == t_current && text.block() && arena->document() == text.block();
}

String ArenaAllocated::counted(const void* object, const String& s) noexcept {
    if (s.block() || s.isEmpty()) return s;
    const Arena* arena = (static_cast<const Header*>(object) - 1)->arena;
    if (!arena || !arena->inDocument(s.data(), s.length())) return s;
    return String(s.data(), s.length(), arena->document());
}

void ArenaAllocated::markChanged(const void* object) noexcept {
    if (Arena* arena = (static_cast<const Header*>(object) - 1)->arena) arena->markChanged();
}

bool ArenaAllocated::sameArena(const void* a, const void* b) noexcept {
    return (static_cast<const Header*>(a) - 1)->arena == (static_cast<const Header*>(b) - 1)->arena;
}

bool ArenaAllocated::releaseTree(const void* root) noexcept {
    Arena* arena = (static_cast<const Header*>(root) - 1)->arena;
    return arena && arena->releaseAllBut(1);
}

ArenaScope::ArenaScope() : ArenaScope(gc::Ptr<MemoryBlock>()) {}

ArenaScope::ArenaScope(const gc::Ptr<MemoryBlock>& document)
    : m_arena(Arena::create(document)), m_previous(t_current) {
    t_current = m_arena;
}

ArenaScope::~ArenaScope() {
    t_current = m_previous;
    m_arena->close();
}

}  // namespace p2ptoolkit::xml
