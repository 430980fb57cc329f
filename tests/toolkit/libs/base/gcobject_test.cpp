/*
 * Tests gc::Ptr, an intrusive reference-counted pointer to gc::ObjectDelete objects. Tracked
 * counts its own destructions through an outside counter, so each test can see how many times and
 * when an object was destroyed. The tests cover copying and assigning the same object, assigning
 * an object that only the old target kept alive, and dereferencing null.
 */
#include "toolkit/libs/base/gcobject.h"

#include <gtest/gtest.h>

#include "toolkit/libs/base/exception.h"

namespace p2ptoolkit {
namespace {

// next lets a test build a chain in which each node is held only by the one before it.
struct Tracked : gc::ObjectDelete {
    explicit Tracked(int* counter) : deaths(counter) {}
    ~Tracked() override { ++*deaths; }
    const char* className() const override { return "Tracked"; }
    int* deaths;
    gc::Ptr<Tracked> next;
};

TEST(GcPtr, CountsOwnersAndDestroysOnce) {
    int deaths = 0;
    auto* raw = new Tracked(&deaths);
    // A newly allocated object has a count of 0 until a Ptr takes it.
    EXPECT_EQ(raw->refCount(), 0);
    {
        gc::Ptr<Tracked> a(raw);
        EXPECT_EQ(raw->refCount(), 1);
        gc::Ptr<Tracked> b = a;
        EXPECT_EQ(raw->refCount(), 2);
        a = b;  // same object: unchanged
        a = a;  // itself: unchanged
        EXPECT_EQ(raw->refCount(), 2);
        // Assigning the raw pointer that is already held adds no count.
        a = raw;
        EXPECT_EQ(raw->refCount(), 2);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(GcPtr, AssigningAnObjectKeptAliveOnlyByTheOldOneIsSafe) {
    // p = p->next, where only the old head holds the next node.
    int deaths = 0;
    gc::Ptr<Tracked> p(new Tracked(&deaths));
    p->next = new Tracked(&deaths);
    p->next->next = new Tracked(&deaths);
    // The new target is held only by the old head's next. The assignment must take it before it
    // releases the head, or the node would die together with the head.
    p = p->next;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(p->refCount(), 1);
    p = p->next;
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(p->next.isNull());
    // release drops the last owner, so the last node is destroyed here rather than at the end of
    // the scope.
    p.release();
    EXPECT_EQ(deaths, 3);
}

TEST(GcPtr, NullDereferenceThrowsNullException) {
    gc::Ptr<Tracked> p;
    try {
        (void)p->refCount();
        FAIL() << "no exception";
    } catch (const NullException& e) {
        EXPECT_EQ(e.name(), String("p2ptoolkit::NullException"));
        EXPECT_EQ(e.file(), String("gcobject.cpp"));
        EXPECT_EQ(e.code(), 0);
        std::string text = e.toString().toStdString();
        EXPECT_EQ(text.rfind("p2ptoolkit::NullException:gcobject.cpp:", 0), 0u) << text;
    }
    // Dereferencing with operator* also raises, not just ->.
    EXPECT_THROW(*p, NullException);
}

}  // namespace
}  // namespace p2ptoolkit
