#include "toolkit/libs/base/strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/base/keyed_fake.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/file.h"

namespace p2ptoolkit {
namespace {

using test::FakeKeyReader;
using test::FakeKeyWriter;
using test::KeyNode;
using test::TempDir;

// The bytes of a literal, embedded NULs included.
template <size_t N>
std::string bytesOf(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

template <class L>
std::vector<std::string> items(const L& list) {
    std::vector<std::string> out;
    for (const String& s : list) out.push_back(s.toStdString());
    return out;
}

class SerialisedLists : public ::testing::Test {
protected:
    std::string save(ISerialize& object) {
        File f;
        EXPECT_TRUE(f.open(String::copy(path), File::kWrite));
        f.write(object);
        f.close();
        return TempDir::readBytes(path);
    }
    void load(ISerialize& object, const std::string& bytes) {
        TempDir::writeBytes(path, bytes);
        File f;
        ASSERT_TRUE(f.open(String::copy(path), File::kRead));
        f.read(object);
    }

    TempDir dir;
    std::string path = dir.file("list.bin");
};

const std::string kXY = bytesOf("\x02\x00\x00\x00\x01\x00\x00\x00x\x01\x00\x00\x00y");

TEST_F(SerialisedLists, BinaryFormAndReadingReplaces) {
    Strings strings(String("element"), {String("x"), String("y")});
    Vector<String> vector(String("element"), {String("x"), String("y")});
    EXPECT_EQ(save(strings), kXY);
    EXPECT_EQ(save(vector), kXY);

    Strings readStrings(String("element"), {String("old1"), String("old2"), String("old3")});
    Vector<String> readVector(String("element"), {String("old")});
    load(readStrings, kXY);
    load(readVector, kXY);
    EXPECT_EQ(items(readStrings), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(items(readVector), (std::vector<std::string>{"x", "y"}));

    load(readStrings, std::string(4, '\0'));
    EXPECT_EQ(readStrings.size(), 0u);
}

TEST_F(SerialisedLists, AHugeCountFailsWithoutAHugeReservation) {
    // Four billion items promised, one present: the read ends at the first
    // short read, having reserved no more than the file could hold.
    std::string bytes = bytesOf("\xff\xff\xff\xff\x01\x00\x00\x00z");
    Strings strings;
    Vector<String> vector;
    SerializeStringDict<String> dict;
    SerializeArray<unsigned> numbers;
    ISerialize* objects[] = {&strings, &vector, &dict, &numbers};
    for (ISerialize* object : objects) {
        TempDir::writeBytes(path, bytes);
        File f;
        ASSERT_TRUE(f.open(String::copy(path), File::kRead));
        EXPECT_THROW(f.read(*object), EFile);
    }
    EXPECT_LE(strings.sharedBlock()->capacity, 8u);
    EXPECT_LE(vector.items().capacity(), 8u);
}

TEST(KeyedLists, OneChildPerItemUnderTheItemKey) {
    Strings strings(String("name"), {String("a"), String("b")});
    Vector<String> vector(String("name"), {String("a"), String("b")});
    ISerialize* written[] = {&strings, &vector};
    for (ISerialize* object : written) {
        KeyNode root;
        FakeKeyWriter writer(root);
        writer.write(*object);
        ASSERT_EQ(root.children.size(), 2u);
        EXPECT_EQ(root.children[0]->name, "name");
        EXPECT_EQ(root.children[0]->text, "a");
        EXPECT_EQ(root.children[1]->text, "b");
    }

    KeyNode root;
    root.add("name", "p");
    root.add("other", "ignored");
    root.add("name", "q");
    Strings readStrings(String("name"), {String("old")});
    FakeKeyReader reader(root);
    reader.read(readStrings);
    EXPECT_EQ(items(readStrings), (std::vector<std::string>{"p", "q"}));
    for (auto& child : root.children) child->used = false;
    Vector<String> readVector(String("name"), {String("old")});
    FakeKeyReader again(root);
    again.read(readVector);
    EXPECT_EQ(items(readVector), (std::vector<std::string>{"p", "q"}));
}

TEST_F(SerialisedLists, StringDictInKeyOrder) {
    SerializeStringDict<String> dict;
    dict[String("bb")] = String("2");
    dict[String("a")] = String("1");
    EXPECT_EQ(save(dict), bytesOf("\x02\x00\x00\x00"
                                  "\x01\x00\x00\x00"
                                  "a"
                                  "\x01\x00\x00\x00"
                                  "1"
                                  "\x02\x00\x00\x00"
                                  "bb"
                                  "\x01\x00\x00\x00"
                                  "2"));

    // Read in any order, repeated keys: the result is sorted, the last wins.
    SerializeStringDict<String> back;
    back[String("old")] = String("x");
    load(back, bytesOf("\x03\x00\x00\x00"
                       "\x02\x00\x00\x00"
                       "bb"
                       "\x01\x00\x00\x00"
                       "2"
                       "\x01\x00\x00\x00"
                       "a"
                       "\x01\x00\x00\x00"
                       "1"
                       "\x02\x00\x00\x00"
                       "bb"
                       "\x01\x00\x00\x00"
                       "3"));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.get(String("a")), "1");
    EXPECT_EQ(back.get(String("bb")), "3");
    EXPECT_FALSE(back.contains(String("old")));
}

TEST(KeyedLists, StringDictElementsHoldKeyAndValue) {
    SerializeStringDict<String> dict;
    dict[String("c")] = String("3");
    dict[String("a")] = String("1");
    KeyNode root;
    FakeKeyWriter writer(root);
    writer.write(dict);
    ASSERT_EQ(root.children.size(), 2u);
    const char* expected[][2] = {{"a", "1"}, {"c", "3"}};
    for (size_t k = 0; k < 2; ++k) {
        const KeyNode& element = *root.children[k];
        EXPECT_EQ(element.name, "element");
        ASSERT_EQ(element.children.size(), 2u);
        EXPECT_EQ(element.children[0]->name, "key");
        EXPECT_EQ(element.children[0]->text, expected[k][0]);
        EXPECT_EQ(element.children[1]->name, "value");
        EXPECT_EQ(element.children[1]->text, expected[k][1]);
    }

    // An element without a value child reads as the default value.
    root.children[1]->children.pop_back();
    SerializeStringDict<String> back;
    FakeKeyReader reader(root);
    reader.read(back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.get(String("a")), "1");
    EXPECT_TRUE(back.get(String("c")).isEmpty());
}

TEST_F(SerialisedLists, ArraysOfNumbersAndObjects) {
    SerializeArray<unsigned> numbers;
    numbers.append(1);
    numbers.append(0x01020304);
    EXPECT_EQ(save(numbers), bytesOf("\x02\x00\x00\x00\x01\x00\x00\x00\x04\x03\x02\x01"));

    // Items that are objects go through the archive's own dispatch.
    SerializeArray<Strings> nested;
    nested.append(Strings(String("element"), {String("x"), String("y")}));
    std::string bytes = save(nested);
    EXPECT_EQ(bytes, std::string("\x01\x00\x00\x00", 4) + kXY);
    SerializeArray<Strings> back;
    load(back, bytes);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(items(back.at(0)), (std::vector<std::string>{"x", "y"}));
}

TEST(Strings, CopiesShareUntilChanged) {
    Strings a(String("element"), {String("x")});
    Strings b = a;
    b.append(String("y"));
    EXPECT_EQ(items(a), (std::vector<std::string>{"x"}));
    EXPECT_EQ(items(b), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(b.itemKey(), "element");
    EXPECT_TRUE(b.contains(String("y")));
    EXPECT_EQ(b.indexOf(String("y")), 1u);
    EXPECT_FALSE(a.contains(String("y")));
}

}  // namespace
}  // namespace p2ptoolkit
