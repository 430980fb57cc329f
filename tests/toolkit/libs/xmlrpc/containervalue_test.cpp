#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/libs/xmlrpc/arrayvalue.h"
#include "toolkit/libs/xmlrpc/structvalue.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {
namespace {

Value arrayOf(std::initializer_list<int> items) {
    Value v;
    (void)v.asArray();
    for (int i : items) v.append(Value(i));
    return v;
}

std::vector<int> integers(const Value& array) {
    std::vector<int> out;
    for (int k = 0; k < array.size(); ++k) out.push_back(array[k].asInteger());
    return out;
}

// Names of the members in storage order.
std::vector<std::string> names(const Value& structure) {
    std::vector<std::string> out;
    for (const auto& item : structure.asStruct().members) out.push_back(item.key.toStdString());
    return out;
}

TEST(ArrayValueTest, ConstReadPastTheEndLeavesTheArrayAlone) {
    Value a = arrayOf({1, 2});
    Value sharer = a;
    ArrayValue& body = a.asArray();
    const auto block = body.items.sharedBlock();
    EXPECT_FALSE(a[5].isValid());
    EXPECT_FALSE(a[-1].isValid());
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(sharer.size(), 2);
    EXPECT_EQ(body.items.sharedBlock()->capacity, block->capacity);
}

TEST(ArrayValueTest, ConstReadOfAnArrayWithoutElementsRaisesBadItem) {
    Value a;
    (void)a.asArray();
    EXPECT_THROW((void)a[0], EBadItem);
    // Nor does an empty array with storage (an empty sub-array) answer.
    Value empty = arrayOf({1}).subArray(0, 0);
    ASSERT_EQ(empty.type(), kArray);
    EXPECT_THROW((void)empty[0], EBadItem);
}

TEST(ArrayValueTest, WritingGrowsWithInvalidElements) {
    Value a = arrayOf({1});
    a.set(3, Value(4));
    ASSERT_EQ(a.size(), 4);
    EXPECT_FALSE(a[1].isValid());
    EXPECT_FALSE(a[2].isValid());
    a.get(5) = Value(6);
    EXPECT_EQ(a.size(), 6);
    EXPECT_EQ(a[5].asInteger(), 6);
    EXPECT_THROW(a.set(-1, Value(1)), EBadItem);
    EXPECT_EQ(a.size(), 6);
}

TEST(ArrayValueTest, KeysDesignateTheirLeadingNumber) {
    Value a = arrayOf({10, 20, 30});
    EXPECT_EQ(a.get("2").asInteger(), 30);
    EXPECT_EQ(a.get("x").asInteger(), 10);
    EXPECT_EQ(a.get(String("1abc")).asInteger(), 20);
    a.set("1", Value(21));
    EXPECT_EQ(integers(a), (std::vector<int>{10, 21, 30}));
}

TEST(ArrayValueTest, CloneSharesStorageUntilAChange) {
    Value nested = arrayOf({1});
    Value a = arrayOf({});
    a.append(nested);
    Value clone(a.body()->clone());
    clone.append(Value(2));
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(clone.size(), 2);
    // Element bodies stay shared: the nested array is one body.
    nested.append(Value(3));
    EXPECT_EQ(a[0].size(), 2);
    EXPECT_EQ(clone[0].size(), 2);
    EXPECT_EQ(a[0].body(), clone[0].body());
}

TEST(ArrayValueTest, SubArrays) {
    Value a = arrayOf({1, 2, 3});
    EXPECT_EQ(integers(a.subArray(1)), (std::vector<int>{2, 3}));
    EXPECT_FALSE(a.subArray(3).isValid());
    EXPECT_EQ(integers(a.subArray(0, 2)), (std::vector<int>{1, 2}));
    EXPECT_EQ(integers(a.subArray(1, 100)), (std::vector<int>{2, 3}));
    Value empty = a.subArray(2, 0);
    EXPECT_EQ(empty.type(), kArray);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_FALSE(a.subArray(5, 1).isValid());
    Value withoutElements;
    (void)withoutElements.asArray();
    EXPECT_FALSE(withoutElements.subArray(0).isValid());
    // Elements are shared, not copied.
    EXPECT_EQ(a.subArray(1)[0].body(), a[1].body());
}

TEST(ArrayValueTest, Equality) {
    Value noStorage;
    (void)noStorage.asArray();
    Value alsoNoStorage;
    (void)alsoNoStorage.asArray();
    Value emptyWithStorage = arrayOf({1}).subArray(0, 0);
    EXPECT_FALSE(noStorage != alsoNoStorage);
    // Storage is not seen from outside: empty arrays are equal.
    EXPECT_FALSE(noStorage != emptyWithStorage);
    EXPECT_FALSE(arrayOf({1, 2}) != arrayOf({1, 2}));
    EXPECT_TRUE(arrayOf({1, 2}) != arrayOf({1}));
    EXPECT_TRUE(arrayOf({1, 2}) != arrayOf({2, 1}));
    Value s;
    (void)s.asStruct();
    EXPECT_TRUE(noStorage != s);
}

TEST(ArrayValueTest, RefusesStructOperations) {
    Value a = arrayOf({1});
    EXPECT_THROW((void)a.asStruct(), EBadType);
    EXPECT_FALSE(a.hasMember("0"));
}

TEST(StructValueTest, MembersSortShorterNamesFirst) {
    Value s;
    s.set("bb", Value(1));
    s.set("a", Value(2));
    s.set("c", Value(3));
    EXPECT_EQ(names(s), (std::vector<std::string>{"a", "c", "bb"}));
    s.set("a", Value(4));
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(s["a"].asInteger(), 4);
    EXPECT_TRUE(s.hasMember("bb"));
    EXPECT_TRUE(s.hasMember(String("c")));
    EXPECT_FALSE(s.hasMember("d"));
}

TEST(StructValueTest, LookupAndCreation) {
    Value s;
    s.set("3", Value(33));
    EXPECT_EQ(s[3].asInteger(), 33);  // the name of the digits
    EXPECT_THROW((void)s["missing"], EBadItem);
    EXPECT_THROW((void)s[String("missing")], EBadItem);
    EXPECT_THROW((void)s[4], EBadItem);
    EXPECT_EQ(s.size(), 1);
    Value& created = s.get("new");
    EXPECT_FALSE(created.isValid());
    EXPECT_EQ(s.size(), 2);
    s.get(7) = Value(7);
    EXPECT_EQ(s["7"].asInteger(), 7);
    // A name from a transient buffer is copied.
    {
        char transient[] = "tmp";
        s.set(transient, Value(1));
        transient[0] = 'x';
    }
    EXPECT_TRUE(s.hasMember("tmp"));
}

TEST(StructValueTest, CloneAndEquality) {
    Value s;
    s.set("a", Value(1));
    s.set("b", Value("x"));
    Value clone(s.body()->clone());
    EXPECT_FALSE(s != clone);
    clone.set("c", Value(3));
    EXPECT_EQ(s.size(), 2);
    EXPECT_TRUE(s != clone);

    Value other;
    other.set("a", Value(1));
    other.set("b", Value("y"));
    EXPECT_TRUE(s != other);
    Value renamed;
    renamed.set("a", Value(1));
    renamed.set("c", Value("x"));
    EXPECT_TRUE(s != renamed);
    Value empty1;
    (void)empty1.asStruct();
    Value empty2;
    (void)empty2.asStruct();
    EXPECT_FALSE(empty1 != empty2);
}

TEST(StructValueTest, RefusesArrayOperations) {
    Value s;
    s.set("a", Value(1));
    EXPECT_THROW(s.append(Value(1)), EBadType);
    EXPECT_THROW((void)s.subArray(0), EBadType);
    EXPECT_THROW((void)s.asArray(), EBadType);
}

}  // namespace
}  // namespace p2ptoolkit::xmlrpc
