/*
 * Tests the intrusive lists. DoubleLinkedList links Items that the caller owns and has a cursor
 * that begin and next move along; SimpleLinkedList is a queue pushed at the tail and popped from
 * the head. The list functions do not free Items, so each test removes its nodes before they go
 * out of scope. Misuse, such as removing a node that is not linked, destroying a node that is
 * still linked, or destroying a list that still has items, is logged at TRACE level and is not
 * raised.
 */
#include "toolkit/libs/base/linkedlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"

namespace p2ptoolkit {
namespace {

struct Node : DoubleLinkedList::Item {
    explicit Node(int v) : value(v) {}
    int value;
};
// Gives -1 for null, so a stray null shows up as a value in the results.
int valueOf(DoubleLinkedList::Item* item) { return item ? static_cast<Node*>(item)->value : -1; }

// Walks from begin() until next() returns null.
std::vector<int> walk(DoubleLinkedList& list) {
    std::vector<int> seen;
    // As the tests show, begin() returns the item under the cursor rather than always the head,
    // and next() wraps from the tail to the head and returns null once the walk has come round
    // again.
    for (auto* item = list.begin(); item; item = list.next()) seen.push_back(valueOf(item));
    return seen;
}

struct ThreeNodes : ::testing::Test {
    Node a{1}, b{2}, c{3};
    DoubleLinkedList list;
    ThreeNodes() {
        list.pushFront(&c);
        list.pushFront(&b);
        list.pushFront(&a);  // 1 2 3, cursor and mark on 1
    }
    // Members are destroyed in reverse order, so the list goes before the nodes; the nodes are
    // unlinked first so that neither destructor logs misuse.
    ~ThreeNodes() override {
        for (Node* n : {&a, &b, &c}) list.remove(n);
    }
};

TEST_F(ThreeNodes, WalkFromTheHeadVisitsEachOnce) {
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(walk(list), (std::vector<int>{1, 2, 3}));
}

TEST_F(ThreeNodes, WalkFromTheMiddleWrapsToTheHead) {
    list.begin();
    list.next();  // cursor on 2
    EXPECT_EQ(walk(list), (std::vector<int>{2, 3, 1}));
}

TEST_F(ThreeNodes, RemovingMovesCursorAndMark) {
    struct Case {
        int removed;
        std::vector<int> walkAfter;  // from wherever the cursor moved
    };
    // Cursor and mark on the removed item move to its next, or to the head.
    for (const Case& k : {Case{1, {2, 3}}, Case{3, {1, 2}}, Case{2, {3, 1}}}) {
        Node x{1}, y{2}, z{3};
        DoubleLinkedList l;
        l.pushFront(&z);
        l.pushFront(&y);
        l.pushFront(&x);
        Node* nodes[] = {&x, &y, &z};
        // Put the cursor on the item to remove.
        l.begin();
        while (valueOf(l.begin()) != k.removed) l.next();
        l.remove(nodes[k.removed - 1]);
        EXPECT_EQ(l.count(), 2u);
        EXPECT_EQ(walk(l), k.walkAfter) << "removed " << k.removed;
        // A removed node has its links cleared, so it can be linked again.
        EXPECT_EQ(nodes[k.removed - 1]->next(), nullptr);
        EXPECT_EQ(nodes[k.removed - 1]->previous(), nullptr);
        // Removing the already removed node again is logged and changes nothing, so the list still
        // ends up empty.
        for (Node* n : nodes) l.remove(n);  // the removed one is logged as absent
        EXPECT_TRUE(l.isEmpty());
        EXPECT_EQ(l.head(), nullptr);
        EXPECT_EQ(l.next(), nullptr);
    }
}

TEST(DoubleLinkedList, MisuseIsLogged) {
    test::LogCapture log;
    Node loose{9};
    DoubleLinkedList list;
    list.remove(&loose);
    EXPECT_TRUE(log.contains("TRACE DoubleLinkedList.remove the node is not in the list"));
    EXPECT_EQ(list.count(), 0u);
    {
        DoubleLinkedList abandoned;
        Node kept{1};
        auto* linked = new Node(2);
        abandoned.pushFront(linked);
        abandoned.pushFront(&kept);
        delete linked;  // still linked
        EXPECT_TRUE(log.contains("TRACE DoubleLinkedList.Item.~Item the node is not removed from the list"));
        // Checked before the block ends, so the message that follows can only come from the list's
        // destructor.
        EXPECT_FALSE(log.contains("the list is not empty"));
    }  // the list still holds its items when it goes
    EXPECT_TRUE(log.contains("TRACE DoubleLinkedList.~DoubleLinkedList the list is not empty"));
}

struct Value : SimpleLinkedList::Item {
    explicit Value(int v) : value(v) {}
    int value;
};

TEST(SimpleLinkedList, PushAtTheTailPopFromTheHead) {
    SimpleLinkedList list;
    EXPECT_EQ(list.pop(), nullptr);
    Value a{1}, b{2}, c{3};
    list.push(&a);
    list.push(&b);
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(static_cast<Value*>(list.pop())->value, 1);
    // Pop clears the popped item's link.
    EXPECT_EQ(a.next(), nullptr);
    list.push(&c);
    EXPECT_EQ(static_cast<Value*>(list.pop())->value, 2);
    EXPECT_EQ(static_cast<Value*>(list.pop())->value, 3);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.pop(), nullptr);
    // Popping the last item also cleared the tail, so a new push starts a list of one item.
    list.push(&a);  // the tail was cleared: the list works again
    EXPECT_EQ(list.pop(), &a);
}

TEST(SimpleLinkedList, LinkedItemDestroyedIsLogged) {
    test::LogCapture log;
    SimpleLinkedList list;
    auto* first = new Value(1);
    Value second{2};
    list.push(first);
    list.push(&second);
    // The item stays in the list after the delete, and the list is never touched again.
    delete first;
    EXPECT_TRUE(log.contains("TRACE SimpleLinkedList.Item.~Item the node is not removed from the list"));
}

}  // namespace
}  // namespace p2ptoolkit
