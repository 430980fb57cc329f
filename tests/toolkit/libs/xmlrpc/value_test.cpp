/*
 * Tests the xmlrpc Value handle across its ten kinds. oneOfEach builds one Value per kind at the
 * index equal to its kind code, and several tests loop over that vector to check type codes, class
 * names, which queries answer and which raise EBadType, and cloning. Values are handles onto
 * reference-counted bodies, so copies share one body and a change through one copy shows through
 * the others. A default Value points at the single shared InvalidValue body; non-const container
 * operations replace that body with an array or struct, while const ones raise EBadType.
 */
#include "toolkit/libs/xmlrpc/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/xmlrpc/datetimes.h"
#include "toolkit/libs/xmlrpc/arrayvalue.h"
#include "toolkit/libs/xmlrpc/datetimevalue.h"
#include "toolkit/libs/xmlrpc/invalidvalue.h"
#include "toolkit/libs/xmlrpc/structvalue.h"

namespace p2ptoolkit::xmlrpc {
namespace {

// Returns a fixed DateTime, so separate calls build dates that compare equal, as ScalarAnswers and
// Equality need.
DateTime someDate() { return test::dateTime(2024, 1, 5, 8, 9, 10); }

// One Value of each kind, in kind-code order.
std::vector<Value> oneOfEach() {
    // Each container gets at least one element, so index 0 exists in the array when the conversion
    // table reads v[0].
    Value array;
    array.append(Value(1));
    Value structure;
    structure.set("a", Value(1));
    structure.set("0", Value(2));
    // The order is binding: the tests index this vector by kind code 0 to 9, with the invalid
    // value first and the fault (code 4 with its text) last.
    return {Value(),
            Value(7),
            Value(1.5),
            Value(true),
            Value("text"),
            Value(someDate()),
            array,
            structure,
            Value(Memory("ab", 2)),
            Value(4, String("bad configuration"))};
}

TEST(ValueTest, KindsAndClassNames) {
    // Indexed by kind code, matching the order of oneOfEach.
    const char* names[] = {"xmlrpc.InvalidValue", "xmlrpc.IntegerValue",  "xmlrpc.DoubleValue", "xmlrpc.BooleanValue",
                           "xmlrpc.StringValue",  "xmlrpc.DateTimeValue", "xmlrpc.ArrayValue",  "xmlrpc.StructValue",
                           "xmlrpc.Base64Value",  "xmlrpc.FaultValue"};
    std::vector<Value> values = oneOfEach();
    for (size_t kind = 0; kind < 10; ++kind) {
        EXPECT_EQ(values[kind].type(), static_cast<int>(kind));
        EXPECT_STREQ(values[kind].body()->className(), names[kind]);
        // Only kind 0 is invalid and only kind 9 is a fault.
        EXPECT_EQ(values[kind].isValid(), kind != 0);
        EXPECT_EQ(values[kind].isFault(), kind == 9);
    }
}

TEST(ValueTest, DefaultValueSharesTheInvalidBody) {
    Value a;
    Value b;
    EXPECT_EQ(a.body(), InvalidValue::shared().get());
    EXPECT_EQ(a.body(), Value::invalid.body());
    EXPECT_EQ(a.type(), 0);
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(a.size(), 0);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(a.toXml().isEmpty());
    EXPECT_TRUE(a.toParamXml().isEmpty());
    // Two default values compare equal, since both hold the same shared body.
    EXPECT_FALSE(a != b);
    // A fresh invalid body equals the shared one.
    EXPECT_FALSE(a != Value(new InvalidValue));
}

// Which kind answers which query: every cell that is not an answer raises
// EBadType and leaves the value unchanged.
TEST(ValueTest, ConversionsAnswerOrRaiseBadType) {
    using Query = std::function<void(const Value&)>;
    struct Row {
        const char* name;
        Query query;
        const char* answers;  // one character per kind: 'y' answers, 'E' raises
    };
    // Reading a row: asInteger is "EyEEyEEEEE", so only the integer (kind 1) and the string (kind
    // 4) answer. size answers for invalid, string, array, struct and base64.
    const Row rows[] = {
        {"asInteger", [](const Value& v) { (void)v.asInteger(); }, "EyEEyEEEEE"},
        {"asDouble", [](const Value& v) { (void)v.asDouble(); }, "EEyEEEEEEE"},
        {"asBoolean", [](const Value& v) { (void)v.asBoolean(); }, "EEEyyEEEyE"},
        {"asString", [](const Value& v) { (void)v.asString(); }, "EEEEyEEEEy"},
        {"asBinary", [](const Value& v) { (void)v.asBinary(); }, "EEEEEEEEyE"},
        {"asDateTime", [](const Value& v) { (void)v.asDateTime(); }, "EEEEEyEEEE"},
        {"size", [](const Value& v) { (void)v.size(); }, "yEEEyEyyyE"},
        {"get const", [](const Value& v) { (void)v[0]; }, "EEEEEEyyEE"},
        {"subArray", [](const Value& v) { (void)v.subArray(0); }, "EEEEEEyEEE"},
        {"asArray const", [](const Value& v) { (void)v.asArray(); }, "EEEEEEyEEE"},
        {"asStruct const", [](const Value& v) { (void)v.asStruct(); }, "EEEEEEEyEE"},
    };
    std::vector<Value> values = oneOfEach();
    for (const Row& row : rows) {
        for (size_t kind = 0; kind < 10; ++kind) {
            const std::string label = std::string(row.name) + " of kind " + std::to_string(kind);
            const Value& v = values[kind];
            if (row.answers[kind] == 'y') {
                EXPECT_NO_THROW(row.query(v)) << label;
            } else {
                // EXPECT_THROW is not enough here, because the test also checks the exception's
                // name and the file it was raised in.
                try {
                    row.query(v);
                    // Reached only when the query returned normally. An exception of any other
                    // type escapes the catch and fails the test.
                    ADD_FAILURE() << label << " did not raise";
                } catch (const EBadType& e) {
                    EXPECT_EQ(e.name(), "EBadType") << label;
                    EXPECT_EQ(e.file(), "objectvalue.cpp") << label;
                }
                // The failed query must leave the kind as it was; for kind 0 this means a const
                // query never turns the invalid value into a container.
                EXPECT_EQ(v.type(), kind) << label;
            }
        }
    }
}

TEST(ValueTest, BadTypeIsAnExceptionOfTheValueFamily) {
    // Catching as EValue shows that EBadType is in the EValue family while name() still reports
    // the concrete type.
    try {
        (void)Value(true).asInteger();
        FAIL();
    } catch (const EValue& e) {
        EXPECT_EQ(e.name(), "EBadType");
    }
    // Each operation throws from its own line.
    int lines[3] = {};
    try {
        (void)Value(7).asBoolean();
    } catch (const Exception& e) {
        lines[0] = e.line();
    }
    try {
        (void)Value(7).asDouble();
    } catch (const Exception& e) {
        lines[1] = e.line();
    }
    try {
        (void)Value(true).asInteger();
    } catch (const Exception& e) {
        lines[2] = e.line();
    }
    // Three pairwise checks are needed, because any two could share a line while the third
    // differs.
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_NE(lines[1], lines[2]);
    EXPECT_NE(lines[0], lines[2]);
}

TEST(ValueTest, ScalarAnswers) {
    EXPECT_EQ(Value(-7).asInteger(), -7);
    EXPECT_EQ(Value(2.25).asDouble(), 2.25);
    EXPECT_TRUE(Value(true).asBoolean());
    // A string converts to an integer from its leading digits: "42abc" gives 42, leading spaces
    // are skipped, no digits give 0, and an overflow is clamped to the int32 maximum.
    EXPECT_EQ(Value("42abc").asInteger(), 42);
    EXPECT_EQ(Value("  -12").asInteger(), -12);
    EXPECT_EQ(Value("abc").asInteger(), 0);
    EXPECT_EQ(Value("99999999999").asInteger(), std::numeric_limits<int32_t>::max());
    // A string's boolean tests only whether it is non-empty, so "0" is true.
    EXPECT_FALSE(Value("").asBoolean());
    EXPECT_TRUE(Value("0").asBoolean());
    // A string's size counts bytes, and this literal holds three.
    EXPECT_EQ(Value("h\xC3\xA9").size(), 3);
    // Binary data is true when it holds any bytes.
    EXPECT_TRUE(Value(Memory("x", 1)).asBoolean());
    EXPECT_FALSE(Value(Memory()).asBoolean());
    EXPECT_EQ(Value(Memory("xyz", 3)).size(), 3);
    EXPECT_EQ(Value(someDate()).asDateTime(), someDate());
}

TEST(ValueTest, FaultTextHasTheCodeAsUnsigned) {
    EXPECT_EQ(Value(4, String("bad configuration")).asString(), "4: bad configuration");
    // The code is printed as a 32-bit unsigned number, so -1 appears as 4294967295.
    EXPECT_EQ(Value(-1, String("x")).asString(), "4294967295: x");
    EXPECT_EQ(Value::faultBadConfiguration.asString(), "4: bad configuration");
}

TEST(ValueTest, IsEmptyPerKind) {
    struct Case {
        Value value;
        bool empty;
    };
    // Numbers and booleans are empty at zero or false, and -0.0 counts as zero. Strings and binary
    // data are empty when they hold nothing. Dates are never empty, not even a default DateTime. A
    // fault is empty only when its code is 0 and its text is empty.
    const Case cases[] = {
        {Value(0), true},
        {Value(3), false},
        {Value(0.0), true},
        {Value(-0.0), true},
        {Value(0.1), false},
        {Value(false), true},
        {Value(true), false},
        {Value(""), true},
        {Value(" "), false},
        {Value(someDate()), false},
        {Value(DateTime()), false},
        {Value(Memory()), true},
        {Value(Memory("a", 1)), false},
        {Value(0, String()), true},
        {Value(0, String("x")), false},
        {Value(1, String()), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.isEmpty(), c.empty) << c.value.body()->className();
}

TEST(ValueTest, PredefinedFaults) {
    struct Case {
        // Holds references, since the predefined faults are static Values that the loop reads in
        // place.
        const Value& value;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {Value::faultUnknownMethod, 1, "unknown method name"},
        {Value::faultNetworkTimeout, 2, "network timeout"},
        {Value::faultBadParameter, 3, "bad parameter"},
        {Value::faultBadConfiguration, 4, "bad configuration"},
        {Value::faultNotFound, 5, "not found"},
        {Value::faultInternalError, 6, "internal error"},
        {Value::faultNoGateway, 7, "no gateway"},
        {Value::faultGatewayNotConnected, 8, "gateway not connected"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.value.isFault());
        // Each predefined fault formats as "code: text", with codes 1 to 8 in order.
        EXPECT_EQ(c.value.asString(), (std::to_string(c.code) + ": " + c.text).c_str());
        // A copy shares the fault body.
        Value copy = c.value;
        EXPECT_EQ(copy.body(), c.value.body());
    }
    EXPECT_FALSE(Value::invalid.isValid());
}

TEST(ValueTest, Equality) {
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    DateTime other = someDate();
    // Changing only the daylight field is enough to make the dates unequal, so the comparison
    // includes that field.
    other.daylight = -1;
    // Values of different kinds never compare equal even with matching content, for example 1,
    // true and 1.0, or the same bytes as binary and as a string. Doubles compare numerically, so
    // 0.0 equals -0.0 and NaN never equals NaN.
    const Case cases[] = {
        {Value(1), Value(1), true},
        {Value(1), Value(2), false},
        {Value(1), Value(true), false},
        {Value(1), Value(1.0), false},
        {Value(0.0), Value(-0.0), true},
        {Value(std::nan("")), Value(std::nan("")), false},
        {Value(true), Value(true), true},
        {Value("abc"), Value("abc"), true},
        {Value("abc"), Value("abd"), false},
        {Value("abc"), Value("ab"), false},
        {Value(Memory("ab", 2)), Value(Memory("ab", 2)), true},
        {Value(Memory("ab", 2)), Value("ab"), false},
        {Value(someDate()), Value(someDate()), true},
        {Value(someDate()), Value(other), false},
        {Value(3, String("x")), Value(3, String("x")), true},
        {Value(3, String("x")), Value(4, String("x")), false},
        {Value(3, String("x")), Value(3, String("y")), false},
        {Value(), Value(1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!(c.a != c.b), c.equal) << c.a.toXml().toStdString() << " vs " << c.b.toXml().toStdString();
        // Each pair is also checked in reverse, so the comparison must be symmetric.
        EXPECT_EQ(!(c.b != c.a), c.equal) << "reversed";
    }
    // The same body is equal even when its content equals nothing.
    Value nan(std::nan(""));
    Value shared = nan;
    // A value compares equal to itself or to a copy because they share a body, even though the NaN
    // content is unequal to everything.
    EXPECT_FALSE(nan != nan);
    EXPECT_FALSE(nan != shared);
}

TEST(ValueTest, CloneHasEqualContentAndANewBody) {
    for (const Value& v : oneOfEach()) {
        // clone makes a new body held only by the new handle, hence a reference count of 1, with
        // content equal to the original for every kind.
        Value copy(v.body()->clone());
        EXPECT_NE(copy.body(), v.body());
        EXPECT_EQ(copy.body()->refCount(), 1);
        EXPECT_FALSE(copy != v) << v.body()->className();
    }
}

TEST(ValueTest, CopiesShareTheBody) {
    Value a;
    // Setting into the invalid value turns a into an array, and b then shares that array body, so
    // the later set is seen through b.
    a.set(0, Value(1));
    Value b = a;
    a.set(0, Value(2));
    EXPECT_EQ(b[0].asInteger(), 2);

    // An invalid value turns into a container alone: its copies stay invalid.
    Value c;
    Value d = c;
    // c gets a new array body in place of the shared invalid one, so d, Value::invalid and the
    // shared InvalidValue all keep kind kInvalid.
    c.set(0, Value(5));
    EXPECT_EQ(c.type(), kArray);
    EXPECT_FALSE(d.isValid());
    EXPECT_FALSE(Value::invalid.isValid());
    EXPECT_EQ(InvalidValue::shared()->type, kInvalid);
}

TEST(ValueTest, InvalidBecomesArrayOrStruct) {
    struct Case {
        const char* name;
        std::function<void(Value&)> operation;
        int kind;
        int size;
    };
    // Index operations grow the array to index plus one, so set(2) gives size 3 and get(1) gives
    // size 2. Getting a name on a struct adds that member. asArray and asStruct give empty
    // containers.
    const Case cases[] = {
        {"set(2)", [](Value& v) { v.set(2, Value(1)); }, kArray, 3},
        {"get(1)", [](Value& v) { (void)v.get(1); }, kArray, 2},
        {"append", [](Value& v) { v.append(Value(1)); }, kArray, 1},
        {"asArray", [](Value& v) { (void)v.asArray(); }, kArray, 0},
        {"set(name)", [](Value& v) { v.set("a", Value(1)); }, kStruct, 1},
        {"set(String)", [](Value& v) { v.set(String("a"), Value(1)); }, kStruct, 1},
        {"get(name)", [](Value& v) { (void)v.get("a"); }, kStruct, 1},
        {"get(String)", [](Value& v) { (void)v.get(String("a")); }, kStruct, 1},
        {"asStruct", [](Value& v) { (void)v.asStruct(); }, kStruct, 0},
    };
    for (const Case& c : cases) {
        Value v;
        c.operation(v);
        EXPECT_EQ(v.type(), c.kind) << c.name;
        EXPECT_EQ(v.size(), c.size) << c.name;
    }
    Value v;
    v.set(2, Value(9));
    // Indices skipped by set(2) are filled with invalid values.
    EXPECT_FALSE(v[0].isValid());
    EXPECT_FALSE(v[1].isValid());
    EXPECT_EQ(v[2].asInteger(), 9);

    // A value set into itself while invalid: the element is the old, invalid value.
    Value self;
    self.set(0, self);
    // The array holds one element, not a reference to itself.
    EXPECT_EQ(self.size(), 1);
    EXPECT_FALSE(self[0].isValid());

    // The const operations do not convert.
    const Value constant;
    // The same reads that convert a non-const invalid value raise EBadType on a const one, and it
    // stays invalid.
    EXPECT_THROW((void)constant[0], EBadType);
    EXPECT_THROW((void)constant.get("a"), EBadType);
    EXPECT_THROW((void)constant.subArray(0), EBadType);
    EXPECT_FALSE(constant.isValid());
}

TEST(ValueTest, ScalarsRefuseContainerOperations) {
    Value v(3);
    EXPECT_THROW(v.set(0, Value(1)), EBadType);
    EXPECT_THROW(v.set("a", Value(1)), EBadType);
    EXPECT_THROW(v.append(Value(1)), EBadType);
    EXPECT_THROW((void)v.get(0), EBadType);
    // hasMember returns false on a scalar instead of raising, and the refused operations leave the
    // integer unchanged.
    EXPECT_FALSE(v.hasMember("a"));
    EXPECT_EQ(v.asInteger(), 3);
}

}  // namespace
}  // namespace p2ptoolkit::xmlrpc
