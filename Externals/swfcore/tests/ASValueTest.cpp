/*
 * Tests the script value type: printing and parsing numbers, conversions, equality, copying,
 * reference counts, property getters and the natives and members of primitives. Most tests run a
 * table of rows, with SCOPED_TRACE naming the row that fails. Ownership is checked through the
 * reference count of a plain object, where the test's own reference always accounts for one. The
 * getter tests report through file-wide variables, since a native has only the call to work with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "zktest/DecimalCommaLocale.h"

namespace {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::FunctionCall;
using swfcore::String;
using swftest::ScopedLibrary;

// toString may return a reference to scratch, so the text is copied out before scratch goes away.
std::string text_of(const ASValue& value)
{
    String scratch;
    return value.toString(scratch).c_str();
}

ASValue text_value(const char* text)
{
    return ASValue(text);
}

TEST(ASValue, NumbersReadAndPrintTheCWayInAnyLocale)
{
    ScopedLibrary library;
    // Held for the whole test, so a conversion that followed the locale would print "0,1" or
    // accept "1,5" and fail a row below.
    zktest::DecimalCommaLocale locale;
    // Numbers print with at most 14 significant digits: 1/3 gives fourteen threes. 123456789012345
    // has fifteen digits, so it turns to exponent form, and its final 5, an exact tie, rounds to
    // the even 4.
    const struct {
        double number;
        const char* text;
    } printed[] = {{0.1, "0.1"},
                   {100, "100"},
                   {swfcore::get_nan(), "NaN"},
                   {INFINITY, "Infinity"},
                   {-INFINITY, "-Infinity"},
                   {-2.5, "-2.5"},
                   {1e21, "1e+21"},
                   {1.0 / 3, "0.33333333333333"},
                   {123456789012345.0, "1.2345678901234e+14"}};
    for (const auto& c : printed) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_of(ASValue(c.number)), c.text);
    }
    // A leading space is skipped, but anything left over after the number, even one space, makes
    // the whole reading NaN, as does empty text.
    const struct {
        const char* text;
        double number;  // NaN: the reading fails
    } read[] = {{" 12", 12},  {"12 ", NAN},   {"", NAN},    {"1.5", 1.5},
                {"1,5", NAN}, {"-3e2", -300}, {"abc", NAN}, {"-Infinity", -INFINITY}};
    for (const auto& c : read) {
        SCOPED_TRACE(c.text);
        const double number = text_value(c.text).toNumber();
        // NaN equals nothing, itself included, so those rows need isnan instead of a comparison.
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(number));
        } else {
            EXPECT_EQ(number, c.number);
        }
    }
}

TEST(ASValue, ConversionsOfEachKind)
{
    ScopedLibrary library;
    auto object = swftest::make_plain_object();
    // A typed null pointer makes the null value, which is distinct from the undefined one of a
    // default ASValue.
    const ASValue null(static_cast<ASObject*>(nullptr));
    const ASValue nan(swfcore::get_nan());
    // Some rows are easy to get wrong: NaN is true as a boolean, and text is true whenever it is
    // not empty, so "0" is true although its number is 0.
    const struct {
        const char* name;
        ASValue value;
        const char* text;
        double number;  // NaN: NaN
        bool boolean;
        const char* type;
    } cases[] = {
        {"undefined", ASValue(), "undefined", NAN, false, "undefined"},
        {"true", ASValue(true), "true", 1, true, "boolean"},
        {"false", ASValue(false), "false", 0, false, "boolean"},
        {"NaN", nan, "NaN", NAN, true, "number"},
        {"zero", ASValue(0), "0", 0, false, "number"},
        {"minus zero", ASValue(-0.0), "-0", -0.0, false, "number"},
        {"text 0", text_value("0"), "0", 0, true, "string"},
        {"empty text", text_value(""), "", NAN, false, "string"},
        {"null", null, "null", NAN, false, "null"},
        {"object", ASValue(object.get()), "[object Object]", NAN, true, "object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(c.value), c.text);
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(c.value.toNumber()));
        } else {
            // 0.0 and -0.0 compare equal here, so the sign of "minus zero" is checked only by its
            // text "-0".
            EXPECT_EQ(c.value.toNumber(), c.number);
        }
        EXPECT_EQ(c.value.toBool(), c.boolean);
        EXPECT_STREQ(c.value.typeOf(), c.type);
    }
    auto function = swftest::make_native(swfcore::as_do_nothing);
    EXPECT_STREQ(ASValue(function.get()).typeOf(), "function");
    // The rest of the text is an address that changes from run to run, so only the start is
    // compared.
    EXPECT_EQ(text_of(ASValue(function.get())).rfind("<function 0x", 0), 0u);
    EXPECT_EQ(text_of(ASValue(function.get())).find("0x0x"), std::string::npos);
    // The player's NaN is the negative quiet pattern.
    EXPECT_TRUE(std::signbit(swfcore::get_nan()));
}

TEST(ASValue, ToIntTruncatesAndPinsOutOfRange)
{
    ScopedLibrary library;
    // Fractions are cut toward zero. A number too large in either direction gives INT32_MIN, so
    // 3e9 turns negative, while NaN gives 0. 2147483647 is the largest value that still fits and
    // must come through unchanged.
    const struct {
        double number;
        int32_t expected;
    } cases[] = {{3e9, INT32_MIN}, {-2.7, -2}, {2.7, 2}, {-3e9, INT32_MIN}, {2147483647.0, 2147483647}, {NAN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ASValue(c.number).toInt(), c.expected);
    }
}

TEST(ASValue, EqualityTable)
{
    ScopedLibrary library;
    auto a = swftest::make_plain_object();
    auto b = swftest::make_plain_object();
    const ASValue null(static_cast<ASObject*>(nullptr));
    // The left side picks the conversion, so the order of operands matters. With a boolean on the
    // left the right side is read as a boolean, and true equals 5. With a number on the left, true
    // is read as 1, and 2 does not equal true. Undefined and null equal each other but neither 0
    // nor text.
    const struct {
        const char* name;
        ASValue left;
        ASValue right;
        bool equal;
    } cases[] = {
        {"undefined undefined", ASValue(), ASValue(), true},
        {"undefined null", ASValue(), null, true},
        {"null undefined", null, ASValue(), true},
        {"null null", null, null, true},
        {"true 5", ASValue(true), ASValue(5), true},
        {"false 0", ASValue(false), ASValue(0), true},
        {"1 true", ASValue(1), ASValue(true), true},
        {"2 true", ASValue(2), ASValue(true), false},
        {"text 1 true", text_value("1"), ASValue(true), true},
        {"true text 1", ASValue(true), text_value("1"), true},
        {"true true", ASValue(true), ASValue(true), true},
        {"true false", ASValue(true), ASValue(false), false},
        {"NaN NaN", ASValue(swfcore::get_nan()), ASValue(swfcore::get_nan()), false},
        {"number text", ASValue(12), text_value(" 12"), true},
        {"text number", text_value("12"), ASValue(12), true},
        {"same bytes", text_value("abc"), text_value("abc"), true},
        {"case differs", text_value("abc"), text_value("ABC"), false},
        {"same object", ASValue(a.get()), ASValue(a.get()), true},
        {"two objects", ASValue(a.get()), ASValue(b.get()), false},
        {"object null", ASValue(a.get()), null, false},
        {"undefined 0", ASValue(), ASValue(0), false},
        {"undefined text", ASValue(), text_value("undefined"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.left.equals(c.right), c.equal);
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
}

TEST(ASValue, AssignmentCarriesFlagsAndSharesPermanentStrings)
{
    ScopedLibrary library;
    ASValue hidden(3);
    hidden.setFlags(ASValue::kDontEnumerate);
    ASValue copy;
    copy = hidden;
    // Flags belong to the value and come along with an assignment.
    EXPECT_EQ(copy.flags(), ASValue::kDontEnumerate);
    // Assigning undefined also wipes the flags the target had.
    copy = ASValue();
    EXPECT_EQ(copy.flags(), 0);
    EXPECT_TRUE(copy.isUndefined());

    String permanent("name");
    // A permanent string is shared by address, as the checks below show, so it has to outlive the
    // values that refer to it. It is declared before them here and so destroyed after them.
    permanent.setPermanent();
    ASValue shared;
    shared.setString(permanent);
    const ASValue sharedCopy(shared);
    EXPECT_EQ(sharedCopy.tag(), ASValue::kSharedString);
    EXPECT_EQ(&sharedCopy.getStringRef(), &permanent);
    const ASValue owned("text");
    const ASValue ownedCopy(owned);
    EXPECT_EQ(ownedCopy.tag(), ASValue::kOwnedString);
    // Text the value owns is duplicated on copy, so the two values can be changed or destroyed
    // independently.
    EXPECT_NE(&ownedCopy.getStringRef(), &owned.getStringRef());
    EXPECT_STREQ(ownedCopy.toCString(), "text");
    // toCString does not convert: a value that is not text gives an empty string.
    EXPECT_STREQ(ASValue(5).toCString(), "");
}

TEST(ASValue, ObjectValuesHoldOneCount)
{
    ScopedLibrary library;
    auto object = swftest::make_plain_object();
    {
        ASValue value(object.get());
        // One count is the local reference and one is the value's.
        EXPECT_EQ(object->getRefCount(), 2);
        ASValue copy(value);
        EXPECT_EQ(object->getRefCount(), 3);
        // Storing another kind of value must release the object that was held before.
        copy.setNumber(1);
        EXPECT_EQ(object->getRefCount(), 2);
    }
    // The end of the block destroyed value, which gave back the last extra count.
    EXPECT_EQ(object->getRefCount(), 1);
}

// Every kind of value copied over every kind: the copy reads as the source,
// carries its flags (undefined carries none) and the counts of the objects
// held before and after come out even.
TEST(ASValue, CopiesOfEachKindOverEachKind)
{
    ScopedLibrary library;
    auto object = swftest::make_plain_object();
    String permanent("shared");
    permanent.setPermanent();
    struct Kind {
        const char* name;
        ASValue value;
    };
    // A function and not a shared list, so sources and targets are separate values and the counts
    // they hold end with their loops.
    const auto kinds = [&]() {
        std::vector<Kind> list;
        list.push_back({"undefined", ASValue()});
        list.push_back({"true", ASValue(true)});
        list.push_back({"number", ASValue(2.5)});
        list.push_back({"int", ASValue(int32_t(-7))});
        list.push_back({"owned text", ASValue("owned")});
        ASValue shared;
        shared.setString(permanent);
        list.push_back({"shared text", shared});
        list.push_back({"object", ASValue(object.get())});
        list.push_back({"null", ASValue(static_cast<ASObject*>(nullptr))});
        return list;
    };
    for (const Kind& source : kinds()) {
        for (const Kind& target : kinds()) {
            SCOPED_TRACE(std::string(source.name) + " over " + target.name);
            ASValue from = source.value;
            from.setFlags(ASValue::kReadOnly);
            ASValue to = target.value;
            // Differs from the source's flag, so the check below can tell a carried flag from one
            // that was left over in the target.
            to.setFlags(ASValue::kDontEnumerate);
            to = from;
            EXPECT_EQ(to.tag(), source.value.tag());
            EXPECT_EQ(to.flags(), source.value.isUndefined() ? 0 : ASValue::kReadOnly);
            EXPECT_EQ(text_of(to), text_of(source.value));
            EXPECT_EQ(to.toBool(), source.value.toBool());
            EXPECT_EQ(to.toObject(), source.value.toObject());
        }
        // The inner list is gone by now. What remains is the local reference and the object entry
        // in the list of sources.
        EXPECT_EQ(object->getRefCount(), 2);
    }
    // With the list of sources destroyed too, any count lost or leaked by one of the copies would
    // show here.
    EXPECT_EQ(object->getRefCount(), 1);
}

int sGetterCalls = 0;
ASObject* sAnsweringGetterThis = nullptr;
int sGetterTargetCount = 0;

void answer_seven(const FunctionCall& call)
{
    ++sGetterCalls;
    sAnsweringGetterThis = call.thisObject;
    // Read during the call, because the references that protect the target are given back once the
    // getter returns.
    sGetterTargetCount = call.thisObject != nullptr ? call.thisObject->getRefCount() : 0;
    call.result->setNumber(7);
}

TEST(ASValue, PropertyValuesAreReadWhenCopiedWithATarget)
{
    ScopedLibrary library;
    sGetterCalls = 0;
    auto getter = swftest::make_native(answer_seven);
    ASValue property;
    property.makeProperty(ASValue(getter.get()), ASValue());

    // Without a target the property reference is copied, and reads as
    // undefined in every conversion.
    ASValue unbound;
    // Copies the reference itself: both values point to the same property and the getter does not
    // run.
    unbound = property;
    EXPECT_EQ(unbound.tag(), ASValue::kProperty);
    EXPECT_EQ(unbound.getProperty(), property.getProperty());
    EXPECT_EQ(text_of(unbound), "undefined");
    EXPECT_TRUE(std::isnan(unbound.toNumber()));
    EXPECT_FALSE(unbound.toBool());
    EXPECT_TRUE(unbound.equals(ASValue()));
    // Without a target there is no object to store on, so this has no effect.
    unbound.setPropertyValue(ASValue(1));
    // None of the conversions, the comparison or the store above may have run the getter.
    EXPECT_EQ(sGetterCalls, 0);

    auto target = swftest::make_plain_object();
    // Binding the target takes a count on it, which lasts until the target is replaced or cleared.
    property.setPropertyTarget(target.get());
    EXPECT_EQ(target->getRefCount(), 2);
    ASValue read;
    // Now that a target is bound, the same assignment runs the getter and stores its answer, the
    // number 7, instead of the property.
    read = property;
    EXPECT_EQ(read.tag(), ASValue::kNumber);
    EXPECT_EQ(read.toNumber(), 7);
    EXPECT_EQ(sAnsweringGetterThis, target.get());
    // The value's count, the extra count and the this value's.
    EXPECT_EQ(sGetterTargetCount, 4);
    EXPECT_EQ(target->getRefCount(), 2);
    // Only the left operand is read through its getter. A property on the right is not, so the
    // same pair compares unequal when turned around.
    EXPECT_TRUE(property.equals(ASValue(7)));
    EXPECT_FALSE(ASValue(7).equals(property));
    // Clearing the target gives its count back and leaves just the test's reference.
    property.setPropertyTarget(nullptr);
    EXPECT_EQ(target->getRefCount(), 1);
}

TEST(ASValue, ValueNativesWithoutArguments)
{
    ScopedLibrary library;
    swfcore::ASEnvironment env(nullptr, 4);
    // Stays on the stack for every row; nargs alone decides whether a native sees it.
    env.push(text_value("abc"));
    ASValue result;
    FunctionCall call;
    call.result = &result;
    call.env = &env;
    // With no argument the natives act on undefined, which is false as a boolean and NaN as a
    // number. "abc" is true because it is not empty, and NaN because it does not parse.
    const struct {
        const char* name;
        swfcore::NativeFunction native;
        int32_t nargs;
        bool expected;
    } cases[] = {{"Boolean()", swfcore::as_global_boolean, 0, false},
                 {"Boolean('abc')", swfcore::as_global_boolean, 1, true},
                 {"isNaN()", swfcore::as_global_isnan, 0, true},
                 {"isNaN('abc')", swfcore::as_global_isnan, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call.nargs = c.nargs;
        call.firstArgIndex = env.stackSize() - 1;
        // Reset so that the boolean tag checked below must come from this row's native.
        result.setUndefined();
        c.native(call);
        EXPECT_EQ(result.tag(), ASValue::kBoolean);
        EXPECT_EQ(result.toBool(), c.expected);
    }
    // Arguments beyond the count read as undefined.
    call.nargs = 1;
    EXPECT_TRUE(call.arg(1).isUndefined());
    // A negative index is refused in the same way, although the stack holds a value.
    EXPECT_TRUE(call.arg(-1).isUndefined());
    const ASValue thisValue(false);
    // A primitive this is passed by pointer, so the value must stay alive until the native has
    // returned.
    call.thisValue = &thisValue;
    swfcore::as_boolean_to_string(call);
    EXPECT_EQ(text_of(result), "false");
}

TEST(ASValue, PrimitivesAreInstancesOfTheirNativeConstructors)
{
    ScopedLibrary library;
    auto boolean = swftest::make_native(swfcore::as_global_boolean);
    auto number = swftest::make_native(swfcore::as_global_number);
    auto string = swftest::make_native(swfcore::as_global_string);
    auto object = swftest::make_native(swfcore::as_global_object);
    // Accepted for every primitive, just like the Object constructor, as the fifth column shows.
    auto nothing = swftest::make_native(swfcore::as_do_nothing);
    auto other = swftest::make_native(swfcore::as_global_isnan);
    auto plain = swftest::make_plain_object();
    const ASValue values[] = {ASValue(true), ASValue(1), text_value("a")};
    // Rows: boolean, number, string; columns as the constructors.
    ASObject* constructors[] = {boolean.get(), number.get(), string.get(), object.get(),
                                nothing.get(), other.get(),  plain.get(),  nullptr};
    // Each primitive matches its own constructor plus the Object and do-nothing natives. An
    // unrelated native, an object that is no function and null match none.
    const bool expected[3][8] = {{true, false, false, true, true, false, false, false},
                                 {false, true, false, true, true, false, false, false},
                                 {false, false, true, true, true, false, false, false}};
    for (int v = 0; v < 3; ++v) {
        for (int c = 0; c < 8; ++c) {
            // Puts row and column in one number: 12 is the number row against the string
            // constructor.
            SCOPED_TRACE(v * 10 + c);
            EXPECT_EQ(values[v].instanceOf(constructors[c]), expected[v][c]);
        }
    }
    // Undefined is not an instance even of Object, which accepts every primitive above.
    EXPECT_FALSE(ASValue().instanceOf(object.get()));
}

TEST(ASValue, PrimitiveMembersComeFromTheirTables)
{
    ScopedLibrary library;
    ASValue method;
    // Primitives hold no members of their own, yet the name is found, and without regard to case.
    EXPECT_TRUE(ASValue(true).getMember(String("TOSTRING"), method));
    EXPECT_TRUE(method.isFunction());
    // method keeps this function for the call at the end, so the two failing lookups that follow
    // must leave it alone.
    EXPECT_TRUE(ASValue(1).getMember(String("valueOf"), method));
    EXPECT_FALSE(ASValue(1).getMember(String("missing"), method));
    EXPECT_FALSE(ASValue().getMember(String("valueOf"), method));
    // A store on undefined is refused and reported as false.
    EXPECT_FALSE(ASValue().setMember(String("a"), ASValue(1)));

    // "valueOf" of a number or boolean leaves the result as it was.
    ASValue result;
    FunctionCall call;
    call.result = &result;
    method.toFunction()->call(call);
    EXPECT_TRUE(result.isUndefined());
}

}  // namespace
