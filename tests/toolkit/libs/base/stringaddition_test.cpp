#include "toolkit/libs/base/stringaddition.h"

#include <gtest/gtest.h>

#include <string>

namespace p2ptoolkit {
namespace {

TEST(StringAddition, FlattensIntoOneReservation) {
    MemoryBlock::releasePool();
    String a = String::copy("alpha"), b("-"), c = String::fromUInt(42);
    String s = a + b + c;
    EXPECT_EQ(s.toStdString(), "alpha-42");
    EXPECT_EQ(s.block()->capacity(), 64u);
    EXPECT_EQ(s.c_str(), s.data());
}

TEST(StringAddition, ChainsOfManyPartsUseContinuationBlocks) {
    String parts[20];
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        parts[i] = String::fromInt(i);
        expected += std::to_string(i);
    }
    StringAddition chain = parts[0] + parts[1];
    for (int i = 2; i < 20; ++i) chain = chain + parts[i];
    const StringAdditionBlock* first = chain.first().get();
    EXPECT_EQ(first->count(), 8u);
    EXPECT_EQ(first->next()->count(), 8u);
    EXPECT_EQ(first->next()->next()->count(), 4u);
    EXPECT_TRUE(first->next()->next()->next().isNull());
    EXPECT_EQ(first->total(), expected.size());
    EXPECT_EQ(String(chain).toStdString(), expected);
}

TEST(StringAddition, MixedOperandsAndAppending) {
    char temporary[] = "tmp";
    String s = temporary + String("|") + 'c' + "lit" + String::fromInt(-3);
    temporary[0] = 'X';  // the left C text was copied
    EXPECT_EQ(s.toStdString(), "tmp|clit-3");
    EXPECT_EQ(String('[' + String("x") + ']').toStdString(), "[x]");

    String t = String::copy("keep:");
    t += String("x") + String("y");
    EXPECT_EQ(t.toStdString(), "keep:xy");

    String empty = String() + String() + String();
    EXPECT_TRUE(empty.isEmpty());

    String self = String::copy("ab");
    self = self + self;
    EXPECT_EQ(self.toStdString(), "abab");
    self += self + String("!");
    EXPECT_EQ(self.toStdString(), "abababab!");
}

}  // namespace
}  // namespace p2ptoolkit
