#include "toolkit/libs/base/linkedlist.h"

#include "toolkit/libs/base/log.h"

namespace p2ptoolkit {

DoubleLinkedList::Item::~Item() {
    if (m_next || m_previous) log(kLogTrace, "DoubleLinkedList.Item", "~Item", "the node is not removed from the list");
}

DoubleLinkedList::~DoubleLinkedList() {
    if (m_count != 0) log(kLogTrace, "DoubleLinkedList", "~DoubleLinkedList", "the list is not empty");
}

void DoubleLinkedList::pushFront(Item* item) noexcept {
    item->m_previous = nullptr;
    item->m_next = m_head;
    if (m_head) m_head->m_previous = item;
    ++m_count;
    m_head = m_cursor = m_startMark = item;
}

DoubleLinkedList::Item* DoubleLinkedList::begin() noexcept {
    m_startMark = m_cursor;
    return m_cursor;
}

DoubleLinkedList::Item* DoubleLinkedList::next() noexcept {
    if (!m_cursor) return nullptr;
    m_cursor = m_cursor->m_next ? m_cursor->m_next : m_head;
    return m_cursor == m_startMark ? nullptr : m_cursor;
}

void DoubleLinkedList::remove(Item* item) noexcept {
    if (!item->m_next && !item->m_previous && item != m_head) {
        log(kLogTrace, "DoubleLinkedList", "remove", "the node is not in the list");
        return;
    }
    Item* after = item->m_next;
    if (item->m_previous) item->m_previous->m_next = after;
    if (after) after->m_previous = item->m_previous;
    if (m_head == item) m_head = after;
    if (m_cursor == item) m_cursor = after ? after : m_head;
    if (m_startMark == item) m_startMark = after ? after : m_head;
    item->m_next = item->m_previous = nullptr;
    --m_count;
}

SimpleLinkedList::Item::~Item() {
    if (m_next) log(kLogTrace, "SimpleLinkedList.Item", "~Item", "the node is not removed from the list");
}

void SimpleLinkedList::push(Item* item) noexcept {
    item->m_next = nullptr;
    if (m_tail)
        m_tail->m_next = item;
    else
        m_head = item;
    m_tail = item;
    m_count.fetch_add(1, std::memory_order_acq_rel);
}

SimpleLinkedList::Item* SimpleLinkedList::pop() noexcept {
    Item* item = m_head;
    if (!item) return nullptr;
    m_head = item->m_next;
    if (!m_head) m_tail = nullptr;
    item->m_next = nullptr;
    m_count.fetch_sub(1, std::memory_order_acq_rel);
    return item;
}

}  // namespace p2ptoolkit
