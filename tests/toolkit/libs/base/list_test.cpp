/*
 * Tests List<String> with a fake keyed writer and reader that build and walk a tree of KeyNodes.
 * Writing gives one child per item, named by the list's item key; reading replaces the list with
 * the text of the children that carry that name. A copy has its own items but shares the item key
 * text.
 */
#include "toolkit/libs/base/list.h"

#include <gtest/gtest.h>

#include "tests/support/toolkit/libs/base/keyed_fake.h"

namespace p2ptoolkit {
namespace {

using test::FakeKeyReader;
using test::FakeKeyWriter;
using test::KeyNode;

TEST(ListOfStrings, KeyedFormsUseTheItemKey) {
    List<String> list(String("peer"), {String("a"), String("b"), String("a")});
    KeyNode root;
    FakeKeyWriter writer(root);
    writer.write(static_cast<ISerialize&>(list));
    // Duplicates are written as separate children, in list order.
    ASSERT_EQ(root.children.size(), 3u);
    const char* expected[] = {"a", "b", "a"};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(root.children[k]->name, "peer");
        EXPECT_EQ(root.children[k]->text, expected[k]);
    }

    // Reading replaces the contents and takes only the children named by the key.
    root.add("other", "ignored");
    List<String> back(String("peer"), {String("old")});
    FakeKeyReader reader(root);
    reader.read(static_cast<ISerialize&>(back));
    ASSERT_EQ(back.size(), 3u);
    auto it = back.begin();
    for (const char* e : expected) EXPECT_EQ(*it++, e);
}

TEST(ListOfStrings, CopiesAreIndependent) {
    List<String> a(String("name"), {String("x")});
    List<String> b = a;
    b.pushBack(String("y"));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 2u);
    // Both copies point at the same key text, while their items stay separate.
    EXPECT_EQ(b.itemKey().data(), a.itemKey().data());  // the key text is shared
    EXPECT_TRUE(b.contains(String("x")));
    EXPECT_FALSE(a.contains(String("y")));
}

}  // namespace
}  // namespace p2ptoolkit
