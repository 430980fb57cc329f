#include "toolkit/libs/xml/arena.h"

#include <cstdint>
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

// Objects carry no header. Where one came from shows in its address:
// - one from the heap starts at a multiple of 16;
// - one from an arena starts 8 bytes past a multiple of 16, in a page of
//   kPage bytes (aligned to kPage) that starts with its arena's address.
// Nodes and attributes hold pointers and 32-bit numbers only: pointer
// alignment is all they need.
constexpr std::uintptr_t kPage = 4096;
constexpr std::size_t kGrain = 16;
constexpr std::size_t kPageHeader = sizeof(void*);  // the arena
constexpr std::size_t kPrefetchAhead = 512;

std::size_t grains(std::size_t size) noexcept { return (size + kGrain - 1) & ~(kGrain - 1); }

bool fromArena(const void* object) noexcept { return (reinterpret_cast<std::uintptr_t>(object) & 8) != 0; }

Arena* arenaOf(const void* object) noexcept {
    if (!fromArena(object)) return nullptr;
    return *reinterpret_cast<Arena* const*>(reinterpret_cast<std::uintptr_t>(object) & ~(kPage - 1));
}

thread_local Arena* t_current = nullptr;

}  // namespace

class Arena {
public:
    // The blocks grow from kFirstBlock to kLargestBlock bytes, the first one
    // holding the arena itself: a small document costs one allocation, a
    // large one few. Each block costs a page more than it holds (see
    // newBlock): the large ones keep that small.
    static constexpr std::size_t kFirstBlock = kPage;
    static constexpr std::size_t kLargestBlock = 64 * kPage;

    // A new arena, which lives in its first block.
    static Arena* create(const gc::Ptr<MemoryBlock>& document) {
        Block* block = newBlock(kFirstBlock, nullptr);
        char* at = reinterpret_cast<char*>(block) + kBlockHeader;
#ifdef P2P_XML_ASAN
        ASAN_UNPOISON_MEMORY_REGION(at, sizeof(Arena));
#endif
        auto* arena = new (at) Arena(document, block);
        arena->m_next = at + grains(sizeof(Arena));  // 8 past a multiple of 16, as `at`
        arena->m_pageEnd = reinterpret_cast<char*>(block) + kPage;
        arena->m_blockEnd = reinterpret_cast<char*>(block) + kFirstBlock;
        *reinterpret_cast<Arena**>(block) = arena;
        return arena;
    }

    const gc::Ptr<MemoryBlock>& document() const noexcept { return m_document; }

    // Whether the n bytes at p lie in the document.
    bool inDocument(const char* p, uint32_t n) const noexcept {
        const MemoryBlock* d = m_document.get();
        return d && p >= d->buffer() && n <= d->capacity() &&
               p - d->buffer() <= static_cast<std::ptrdiff_t>(d->capacity() - n);
    }

    // Null when the object does not fit in a page: the heap takes it.
    void* allocate(std::size_t size) {
        size = grains(size);
        if (size > kPage - kPageHeader - kBlockHeader - 8) return nullptr;
        if (size > static_cast<std::size_t>(m_pageEnd - m_next)) nextPage();
        char* p = m_next;
        m_next += size;
        ++m_live;
        // The tree is written in the order of the arena: the lines a few
        // nodes ahead are asked for now, to be there when they are written.
        __builtin_prefetch(p + kPrefetchAhead, 1);
#ifdef P2P_XML_ASAN
        ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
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
    // Each block starts with its first page's arena address, then the link
    // to the block before it, the allocation that holds it and its size.
    struct Block {
        Arena* arena;
        Block* previous;
        void* memory;
        std::size_t size;
        std::size_t unused;  // for the first object's place
    };
    static constexpr std::size_t kBlockHeader = sizeof(Block);
    static_assert(kBlockHeader % kGrain == 8, "the first object of a block starts 8 past a multiple of 16");

    Arena(const gc::Ptr<MemoryBlock>& document, Block* first) noexcept
        : m_document(document),
          m_blocks(first),
          m_next(nullptr),
          m_pageEnd(nullptr),
          m_blockEnd(nullptr),
          m_nextSize(2 * kFirstBlock),
          m_live(0),
          m_open(true),
          m_changed(false) {}

    // The block is cut out of a larger allocation at its first page: the bytes
    // before and after are never written.
    static Block* newBlock(std::size_t bytes, Block* previous) {
        void* memory = std::malloc(bytes + kPage);
        if (!memory) throw std::bad_alloc();
        auto* block = reinterpret_cast<Block*>((reinterpret_cast<std::uintptr_t>(memory) + kPage - 1) & ~(kPage - 1));
#ifdef P2P_XML_ASAN
        // Poisoned until handed out, page headers included.
        ASAN_POISON_MEMORY_REGION(block, bytes);
        ASAN_UNPOISON_MEMORY_REGION(block, kBlockHeader);
#endif
        block->previous = previous;
        block->memory = memory;
        block->size = bytes;
        return block;
    }

    // Moves on to the next page, in a new block when this one is full.
    void nextPage() {
        char* page = m_pageEnd;
        if (page == m_blockEnd) {
            Block* block = newBlock(m_nextSize, m_blocks);
            m_blocks = block;
            page = reinterpret_cast<char*>(block);
            m_blockEnd = page + m_nextSize;
            if (m_nextSize < kLargestBlock) m_nextSize *= 2;
            m_next = page + kBlockHeader;
        } else {
#ifdef P2P_XML_ASAN
            ASAN_UNPOISON_MEMORY_REGION(page, kPageHeader);
#endif
            m_next = page + kPageHeader;
        }
        *reinterpret_cast<Arena**>(page) = this;
        m_pageEnd = page + kPage;
    }

    void destroy() noexcept {
        Block* block = m_blocks;
        while (block) {
            Block* previous = block->previous;
            void* memory = block->memory;
#ifdef P2P_XML_ASAN
            ASAN_UNPOISON_MEMORY_REGION(block, block->size);
#endif
            if (!previous) this->~Arena();  // the first block holds the arena
            std::free(memory);
            block = previous;
        }
    }

    gc::Ptr<MemoryBlock> m_document;
    Block* m_blocks;  // the newest first
    char* m_next;
    char* m_pageEnd;
    char* m_blockEnd;
    std::size_t m_nextSize;
    std::size_t m_live;
    bool m_open;
    bool m_changed;
};

void* ArenaAllocated::operator new(std::size_t size) {
    if (Arena* arena = t_current)
        if (void* p = arena->allocate(size)) return p;
    void* p = std::aligned_alloc(kGrain, grains(size));
    if (!p) throw std::bad_alloc();
    return p;
}

void ArenaAllocated::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    Arena* arena = arenaOf(p);
    if (!arena) {
        std::free(p);
        return;
    }
#ifdef P2P_XML_ASAN
    // An object used after its deletion is caught as with the heap.
    ASAN_POISON_MEMORY_REGION(p, grains(size));
#else
    (void)size;
#endif
    arena->release();
}

bool ArenaAllocated::viewsDocument(const void* object, const String& text) noexcept {
    // Only while the document is parsed: the nodes made then come from the arena.
    const Arena* arena = arenaOf(object);
    return arena && arena == t_current && text.block() && arena->document() == text.block();
}

String ArenaAllocated::counted(const void* object, const String& s) noexcept {
    if (s.block() || s.isEmpty()) return s;
    const Arena* arena = arenaOf(object);
    if (!arena || !arena->inDocument(s.data(), s.length())) return s;
    return String(s.data(), s.length(), arena->document());
}

void ArenaAllocated::markChanged(const void* object) noexcept {
    if (Arena* arena = arenaOf(object)) arena->markChanged();
}

bool ArenaAllocated::sameArena(const void* a, const void* b) noexcept { return arenaOf(a) == arenaOf(b); }

bool ArenaAllocated::releaseTree(const void* root) noexcept {
    Arena* arena = arenaOf(root);
    return arena && arena->releaseAllBut(1);
}

ArenaScope::ArenaScope() : ArenaScope(gc::Ptr<MemoryBlock>()) {}

ArenaScope::ArenaScope(const gc::Ptr<MemoryBlock>& document) : m_arena(Arena::create(document)), m_previous(t_current) {
    t_current = m_arena;
}

ArenaScope::~ArenaScope() {
    t_current = m_previous;
    m_arena->close();
}

}  // namespace p2ptoolkit::xml
