/*
 * Runs the built-in methods of strings and numbers, and the global parse functions, the way a
 * script call would, and compares each result as one "kind:text" string. pm_call finds the method
 * through the value's own member lookup, pm_global wraps a bare native function, and both push
 * their arguments and go through call_method. The number tests run under a decimal-comma locale to
 * show that neither printing nor parsing follows it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASProperty.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "zktest/DecimalCommaLocale.h"

namespace {

using swfcore::ASValue;
using swfcore::String;
using swftest::ScopedLibrary;

// "kind:text" of a result, so one table holds texts, numbers and undefined.
std::string pm_describe(const ASValue& value)
{
    String scratch;
    // The kind keeps apart results with the same text, such as the string "3" and the number 3.
    // The text is copied before scratch goes away.
    return std::string(value.typeOf()) + ":" + value.toString(scratch).c_str();
}

// Calls the method `name` of `self` found through its built-in table, the
// way a script does.
std::string pm_call(const ASValue& self, const char* name, std::initializer_list<ASValue> args)
{
    ASValue method;
    if (!self.getMember(String(name), method)) {
        // Has no colon, so it cannot be mistaken for a described result.
        return "missing";
    }
    swfcore::ASEnvironment env(nullptr, int32_t(args.size()));
    // Walks backwards so that the first argument ends on top of the stack. The iterator is stepped
    // before it is read, as end() itself holds no value, and an empty list skips the loop.
    for (auto it = args.end(); it != args.begin();) {
        env.push(*--it);
    }
    ASValue result;
    swfcore::call_method(result, method, &env, self, int32_t(args.size()), env.stackSize() - 1, name);
    return pm_describe(result);
}

// A global native called with arguments.
std::string pm_global(swfcore::NativeFunction native, std::initializer_list<ASValue> args)
{
    // Wraps the plain function pointer in a value, since call_method takes its callee as one.
    ASValue function;
    function.setNativeFunction(native);
    swfcore::ASEnvironment env(nullptr, int32_t(args.size()));
    for (auto it = args.end(); it != args.begin();) {
        env.push(*--it);
    }
    ASValue result;
    swfcore::call_method(result, function, &env, ASValue(), int32_t(args.size()), env.stackSize() - 1, "global");
    return pm_describe(result);
}

TEST(PrimitiveMethods, StringMethods)
{
    ScopedLibrary library;
    // Index 3 is one past the end: charCodeAt answers NaN there, but charAt answers undefined and
    // not an empty string.
    const ASValue abc("abc");
    // Holds each letter twice, so the effect of a start index shows: "c" is found at 2, and from 3
    // on at 5. lastIndexOf does not heed its start: from 1 it still answers 3.
    const ASValue abcabc("abcabc");
    // slice counts negative positions from the end, so -2 becomes 4 and gives "ef", while -10
    // stops at 0; a reversed range is empty. substring swaps reversed ends, 4 and 1 giving "bcd",
    // and treats negatives as 0. substr takes a start and a length, and its negative start is also
    // 0, not counted from the end.
    const ASValue abcdef("abcdef");
    // Five characters in six bytes, as the second one takes two. Positions counted in bytes would
    // put the first "l" at 3 instead of 2.
    const ASValue accented("h\xC3\xA9llo");
    // The actual texts are computed while the table is built, so the loop below just compares
    // them. fromCharCode cuts 105.9 down to 105, and the case methods change ASCII letters but
    // leave accented ones as they are.
    const struct {
        const char* what;
        std::string actual;
        const char* expected;
    } cases[] = {
        {"toString", pm_call(abc, "TOSTRING", {}), "string:abc"},
        {"fromCharCode", pm_call(abc, "fromCharCode", {ASValue(72), ASValue(105.9), ASValue(233)}),
         "string:Hi\xC3\xA9"},
        {"charCodeAt in", pm_call(accented, "charCodeAt", {ASValue(1)}), "number:233"},
        {"charCodeAt out", pm_call(abc, "charCodeAt", {ASValue(3)}), "number:NaN"},
        {"charAt in", pm_call(accented, "charAt", {ASValue(1)}), "string:\xC3\xA9"},
        {"charAt out", pm_call(abc, "charAt", {ASValue(3)}), "undefined:undefined"},
        {"concat", pm_call(abc, "concat", {ASValue(1), ASValue(true), ASValue()}), "string:abc1trueundefined"},
        {"indexOf", pm_call(abcabc, "indexOf", {ASValue("c")}), "number:2"},
        {"indexOf from", pm_call(abcabc, "indexOf", {ASValue("c"), ASValue(3)}), "number:5"},
        {"indexOf counts characters", pm_call(accented, "indexOf", {ASValue("l")}), "number:2"},
        {"indexOf missing", pm_call(abcabc, "indexOf", {ASValue("x")}), "number:-1"},
        {"indexOf no argument", pm_call(abcabc, "indexOf", {}), "number:-1"},
        {"indexOf past the end", pm_call(abc, "indexOf", {ASValue("a"), ASValue(9)}), "number:-1"},
        {"lastIndexOf", pm_call(abcabc, "lastIndexOf", {ASValue("abc")}), "number:3"},
        {"lastIndexOf from 1", pm_call(abcabc, "lastIndexOf", {ASValue("abc"), ASValue(1)}), "number:3"},
        {"lastIndexOf empty", pm_call(abc, "lastIndexOf", {ASValue("")}), "number:3"},
        {"slice from end", pm_call(abcdef, "slice", {ASValue(-2)}), "string:ef"},
        {"slice", pm_call(abcdef, "slice", {ASValue(1), ASValue(3)}), "string:bc"},
        {"slice reversed", pm_call(abcdef, "slice", {ASValue(4), ASValue(2)}), "string:"},
        {"slice far left", pm_call(abcdef, "slice", {ASValue(-10), ASValue(2)}), "string:ab"},
        {"substring swapped", pm_call(abcdef, "substring", {ASValue(4), ASValue(1)}), "string:bcd"},
        {"substring negative", pm_call(abcdef, "substring", {ASValue(-3)}), "string:abcdef"},
        {"substr", pm_call(abcdef, "substr", {ASValue(2), ASValue(3)}), "string:cde"},
        {"substr negative start", pm_call(abcdef, "substr", {ASValue(-2), ASValue(2)}), "string:ab"},
        {"substr past the end", pm_call(abc, "substr", {ASValue(5)}), "undefined:undefined"},
        {"substr no argument", pm_call(abc, "substr", {}), "undefined:undefined"},
        {"toLowerCase", pm_call(ASValue("AbC\xC3\x89"), "toLowerCase", {}), "string:abc\xC3\x89"},
        {"toUpperCase", pm_call(accented, "toUpperCase", {}), "string:H\xC3\xA9LLO"},
        {"a number has no string methods", pm_call(ASValue(1), "charAt", {}), "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(PrimitiveMethods, StringLengthIsAPropertyWithoutTarget)
{
    ScopedLibrary library;
    const ASValue text("h\xC3\xA9llo");
    ASValue length;
    // Capitals find the member here, and lower case finds it below.
    ASSERT_TRUE(text.getMember(String("LENGTH"), length));
    EXPECT_EQ(length.tag(), ASValue::kProperty);
    // Copied out of the table it has no target, so it reads as undefined...
    EXPECT_TRUE(std::isnan(length.toNumber()));
    EXPECT_EQ(pm_describe(text.getMemberValue(String("length"))), "undefined:undefined");
    // ...and its getter runs with the string as this: characters, not bytes.
    ASValue result;
    // The string is handed over as this, standing in for the target that the property lacks.
    length.callPropertyGetter(text, result);
    EXPECT_EQ(pm_describe(result), "number:5");
    // There is no setter: a write changes nothing.
    length.setPropertyValue(ASValue(1));
    EXPECT_EQ(length.getProperty()->getSetter(), nullptr);
}

TEST(PrimitiveMethods, NumberToStringInARadix)
{
    ScopedLibrary library;
    // With a comma as the decimal mark in force, 1.5 must still print with a point.
    zktest::DecimalCommaLocale locale;
    // Without an argument the number prints in full. With a radix it is first cut to a 32-bit
    // integer: 10.75 in base 2 prints as 10, "1010", and NaN becomes the lowest value. Radixes 1
    // and 37 give an empty string, while 2 and 36 work. Negative numbers print as a sign and a
    // magnitude, and the magnitude of -2147483648 no longer fits a signed 32-bit integer.
    const struct {
        double number;
        // The list does not own its elements. They live as long as the table because it is
        // brace-initialised in place; a row copied to somewhere longer-lived would dangle.
        std::initializer_list<ASValue> args;
        const char* expected;
    } cases[] = {
        {1.5, {}, "string:1.5"},
        {swfcore::get_nan(), {}, "string:NaN"},
        {-INFINITY, {}, "string:-Infinity"},
        {255, {ASValue(16)}, "string:FF"},
        {255, {ASValue(37)}, "string:"},
        {255, {ASValue(1)}, "string:"},
        {10.75, {ASValue(2)}, "string:1010"},
        {0, {ASValue(2)}, "string:0"},
        {35, {ASValue(36)}, "string:Z"},
        {-255, {ASValue(16)}, "string:-FF"},
        {-2147483648.0, {ASValue(16)}, "string:-80000000"},
        {swfcore::get_nan(), {ASValue(10)}, "string:-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(pm_call(ASValue(c.number), "toString", c.args), c.expected);
    }
}

TEST(PrimitiveMethods, ParseIntAndParseFloatReadWholeStrings)
{
    ScopedLibrary library;
    zktest::DecimalCommaLocale locale;
    // The whole string must be a number: a leading space is accepted, trailing letters give NaN.
    // parseInt does not convert a number argument, so 12 gives NaN where "12" gives 12, and values
    // beyond 32 bits stop at the nearest limit. Argument counts differ too: parseInt still reads
    // its text when given three, parseFloat refuses two.
    const struct {
        const char* what;
        swfcore::NativeFunction native;
        std::initializer_list<ASValue> args;
        const char* expected;
    } cases[] = {
        {"parseInt 12", swfcore::as_global_parse_int, {ASValue("12")}, "number:12"},
        {"parseInt leading space", swfcore::as_global_parse_int, {ASValue(" -7")}, "number:-7"},
        {"parseInt 12px", swfcore::as_global_parse_int, {ASValue("12px")}, "number:NaN"},
        {"parseInt number", swfcore::as_global_parse_int, {ASValue(12)}, "number:NaN"},
        {"parseInt 1.5", swfcore::as_global_parse_int, {ASValue("1.5")}, "number:NaN"},
        {"parseInt pinned", swfcore::as_global_parse_int, {ASValue("99999999999")}, "number:2147483647"},
        {"parseInt pinned low", swfcore::as_global_parse_int, {ASValue("-99999999999")}, "number:-2147483648"},
        {"parseInt nothing", swfcore::as_global_parse_int, {}, "number:NaN"},
        {"parseInt three", swfcore::as_global_parse_int, {ASValue("3"), ASValue(1), ASValue(2)}, "number:3"},
        {"parseFloat", swfcore::as_global_parse_float, {ASValue(" 1.5")}, "number:1.5"},
        {"parseFloat 1.5x", swfcore::as_global_parse_float, {ASValue("1.5x")}, "number:NaN"},
        {"parseFloat comma", swfcore::as_global_parse_float, {ASValue("1,5")}, "number:NaN"},
        {"parseFloat two", swfcore::as_global_parse_float, {ASValue("1.5"), ASValue(1)}, "number:NaN"},
        {"parseFloat empty", swfcore::as_global_parse_float, {ASValue("")}, "number:NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pm_global(c.native, c.args), c.expected);
    }
    // Checked before the radix call, so that the single message counted below can come from that
    // call alone. Read in base 16, "12" would be 18.
    EXPECT_TRUE(library.host.prints.empty());
    // With a radix the radix is ignored, and said so.
    EXPECT_EQ(pm_global(swfcore::as_global_parse_int, {ASValue("12"), ASValue(16)}), "number:12");
    ASSERT_EQ(library.host.prints.size(), 1u);
    EXPECT_EQ(library.host.prints[0].second, "parseInt: radix is not yet supported\n");
}

}  // namespace
