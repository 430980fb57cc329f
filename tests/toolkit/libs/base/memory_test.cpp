#include "toolkit/libs/base/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/libs/base/exception.h"

namespace p2ptoolkit {
namespace {

std::string bytes(const Memory& m) { return std::string(m.data() ? m.data() : "", m.size()); }

class MemoryPool : public ::testing::Test {
protected:
    void SetUp() override { MemoryBlock::releasePool(); }
    void TearDown() override { MemoryBlock::releasePool(); }
};

TEST_F(MemoryPool, SizeClasses) {
    struct Case {
        uint32_t request, capacity;
        bool pooled;
    } cases[] = {{1, 64, true}, {64, 64, true}, {65, 128, true}, {8192, 8192, true}, {8193, 8256, false}};
    for (const Case& c : cases) {
        MemoryBlock* b = MemoryBlock::allocate(c.request);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->capacity(), c.capacity) << c.request;
        { gc::Ptr<MemoryBlock> hold(b); }
        EXPECT_EQ(MemoryBlock::isPooled(b), c.pooled) << c.request;
        if (c.pooled) {
            gc::Ptr<MemoryBlock> again(MemoryBlock::allocate(c.request));
            EXPECT_EQ(again.get(), b) << "the idle block is handed out again";
        }
        MemoryBlock::releasePool();
    }
}

TEST_F(MemoryPool, TheLastReleasedBlockWinsItsSlot) {
    gc::Ptr<MemoryBlock> a(MemoryBlock::allocate(128));
    gc::Ptr<MemoryBlock> b(MemoryBlock::allocate(128));
    MemoryBlock* second = b.get();
    a.release();
    b.release();
    EXPECT_TRUE(MemoryBlock::isPooled(second));
    EXPECT_EQ(MemoryBlock::pooledCount(), 1u);
}

TEST_F(MemoryPool, AGrownBlockGoesToTheSlotOfItsNewCapacity) {
    gc::Ptr<MemoryBlock> a(MemoryBlock::allocate(10));
    a->reserve(200);
    EXPECT_EQ(a->capacity(), 256u);
    MemoryBlock* raw = a.get();
    a.release();
    EXPECT_EQ(MemoryBlock::allocate(256), raw);
    gc::Ptr<MemoryBlock> back(raw);
}

TEST(Memory, AppendingToASharedBlockLeavesTheOtherUnchanged) {
    Memory a;
    a.append("hello", 5);
    Memory b = a;
    EXPECT_EQ(a.block().get(), b.block().get());
    b.append(" there", 6);
    EXPECT_EQ(bytes(a), "hello");
    EXPECT_EQ(bytes(b), "hello there");
}

TEST(Memory, ConcatSharesWhenOneSideIsEmpty) {
    Memory a;
    a.append("xyz", 3);
    Memory empty;
    Memory c = concat(empty, a);
    EXPECT_EQ(c.block().get(), a.block().get());
    EXPECT_EQ(a.block()->refCount(), 2);
    EXPECT_EQ(bytes(concat(a, empty)), "xyz");
    EXPECT_EQ(bytes(a + a), "xyzxyz");
}

TEST(Memory, ViewsAppendsAndResize) {
    Memory m;
    m.fill(3, 'a');
    m.append("bcd", 3);
    EXPECT_EQ(bytes(m), "aaabcd");
    EXPECT_EQ(bytes(m.slice(2, 3)), "abc");
    EXPECT_EQ(bytes(m.subFrom(4)), "cd");
    const MemoryBlock* block = m.block().get();
    m.resize(2);
    EXPECT_EQ(m.block().get(), block);
    EXPECT_EQ(bytes(m), "aa");

    Memory view = m.subFrom(1);  // starts inside the buffer: appending copies
    view.append("!", 1);
    EXPECT_EQ(bytes(view), "a!");
    EXPECT_NE(view.block().get(), block);

    Memory self;
    self.append("12345", 5);
    self.append(self);
    EXPECT_EQ(bytes(self), "1234512345");
    self.append(self.data() + 1, 2);
    EXPECT_EQ(bytes(self), "123451234523");
    Memory both;
    both.appendConcat(self.slice(0, 2), self.slice(3, 2));
    EXPECT_EQ(bytes(both), "1245");
}

TEST(Memory, StringsAndMemoriesShareBlocks) {
    String s = String::copy("text");
    Memory m(s);
    EXPECT_EQ(m.block().get(), s.block().get());
    EXPECT_EQ(m.data(), s.data());
    String back(m);
    EXPECT_EQ(back, s);
    EXPECT_NE(back.data(), s.data());  // an owned, terminated copy
    EXPECT_EQ(back.c_str(), back.data());

    Memory literal{String("lit")};
    EXPECT_TRUE(literal.block().isNull());
    literal.append("!", 1);
    EXPECT_EQ(bytes(literal), "lit!");
}

TEST(Memory, OverflowingReservationsThrow) {
    Memory m;
    m.append("x", 1);
    EXPECT_THROW(m.reserveAppend(0xFFFFFFFFu), NullException);
    EXPECT_EQ(bytes(m), "x");
}

}  // namespace
}  // namespace p2ptoolkit
