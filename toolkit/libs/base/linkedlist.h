// Intrusive linked lists. Neither locks: their owners do. Neither frees its items.
#pragma once

#include <atomic>
#include <cstdint>

namespace p2ptoolkit {

// A list walked in a circle from a start mark: `begin` marks the cursor,
// `next` moves on (wrapping from the last item to the head) and returns null
// once the walk is back at the mark.
class DoubleLinkedList {
public:
    class Item {
    public:
        Item() noexcept = default;
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;
        // Logs when the item is destroyed while still linked.
        virtual ~Item();

        Item* next() const noexcept { return m_next; }
        Item* previous() const noexcept { return m_previous; }

    private:
        friend class DoubleLinkedList;
        Item* m_next = nullptr;
        Item* m_previous = nullptr;
    };

    DoubleLinkedList() noexcept = default;
    DoubleLinkedList(const DoubleLinkedList&) = delete;
    DoubleLinkedList& operator=(const DoubleLinkedList&) = delete;
    // Logs when items remain.
    ~DoubleLinkedList();

    // Puts the item first; the cursor and the start mark move to it.
    void pushFront(Item* item) noexcept;
    // Marks the cursor as the start of a walk and returns it.
    Item* begin() noexcept;
    // The item after the cursor (the head after the last), or null when the
    // walk is back at its start.
    Item* next() noexcept;
    // Unlinks the item; logs and does nothing when it is not in the list.
    void remove(Item* item) noexcept;

    Item* head() const noexcept { return m_head; }
    uint32_t count() const noexcept { return m_count; }
    bool isEmpty() const noexcept { return m_count == 0; }

private:
    Item* m_head = nullptr;
    Item* m_cursor = nullptr;
    Item* m_startMark = nullptr;
    uint32_t m_count = 0;
};

// A singly linked queue: push at the tail, pop from the head.
class SimpleLinkedList {
public:
    class Item {
    public:
        Item() noexcept = default;
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;
        // Logs when the item is destroyed while still linked.
        virtual ~Item();

        Item* next() const noexcept { return m_next; }

    private:
        friend class SimpleLinkedList;
        Item* m_next = nullptr;
    };

    SimpleLinkedList() noexcept = default;
    SimpleLinkedList(const SimpleLinkedList&) = delete;
    SimpleLinkedList& operator=(const SimpleLinkedList&) = delete;

    void push(Item* item) noexcept;
    // The head, unlinked, or null when the list is empty.
    Item* pop() noexcept;
    // May be read without the owner's lock.
    uint32_t count() const noexcept { return m_count.load(std::memory_order_acquire); }
    bool isEmpty() const noexcept { return count() == 0; }

private:
    Item* m_head = nullptr;
    Item* m_tail = nullptr;
    std::atomic<uint32_t> m_count{0};
};

}  // namespace p2ptoolkit
