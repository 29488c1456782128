/*
 * Checks the operators on script values: splitting text, arithmetic and bit operations on numbers,
 * comparisons, and the clamp helper. The tests go through tables of inputs and expected results,
 * and SCOPED_TRACE names the row that failed. The split test calls the method as a script would,
 * through an environment's stack, and vo_elements turns the resulting array into one string to
 * compare. The number tests change an ASValue in place and then read it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>

#include "SwfTestSupport.h"
#include "swfcore/core/Clamp.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::String;
using swftest::ScopedLibrary;

// The elements of an array stand-in joined by "|", in order.
std::string vo_elements(const ASValue& array)
{
    ASObject* object = array.toObject();
    if (object == nullptr) {
        return "not an array";
    }
    ASValue length;
    object->getMemberByName(String("length"), length);
    std::string joined;
    // Elements are read as members named by their decimal index, "0", "1" and so on, up to the
    // length member.
    for (int32_t i = 0; i < length.toInt(); ++i) {
        ASValue element;
        object->getMemberByName(String(std::to_string(i).c_str()), element);
        joined += (i > 0 ? "|" : "") + std::string(element.toCString());
    }
    // The count tells apart arrays that join to the same text: one empty element gives "#1" and no
    // elements give "#0".
    return joined + "#" + std::to_string(length.toInt());
}

TEST(ValueOperators, SplitCutsAtEachSeparator)
{
    ScopedLibrary library;
    swfcore::Player player;
    // A separator at the end leaves an empty last piece, so "a,b," gives three. An empty or absent
    // separator cuts between characters, not bytes: the two bytes C3 A9 stay together as one
    // element. The second argument limits the number of pieces.
    const struct {
        const char* text;
        std::initializer_list<ASValue> args;
        const char* expected;
    } cases[] = {
        {"a,b,", {ASValue(",")}, "a|b|#3"},
        {"abc", {ASValue(""), ASValue(2)}, "a|b#2"},
        {"abc", {}, "a|b|c#3"},
        {"", {ASValue(","), ASValue(5)}, "#1"},
        // Without a limit an empty text's limit is its length, 0.
        {"", {ASValue(",")}, "#0"},
        {"a,b,c", {ASValue(","), ASValue(2)}, "a|b#2"},
        {"a,b", {ASValue(","), ASValue(0)}, "#0"},
        {"a--b", {ASValue("--")}, "a|b#2"},
        {"h\xC3\xA9", {ASValue("")}, "h|\xC3\xA9#2"},
        {"abc", {ASValue("x")}, "abc#1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ASValue self(c.text);
        ASValue method;
        ASSERT_TRUE(self.getMember(String("split"), method));
        swfcore::ASEnvironment env(&player, 4);
        // Arguments are pushed from last to first, so the first one ends on top of the stack, at
        // stackSize() - 1, the index given to the call. For {",", 2} the 2 is pushed before the
        // ",".
        for (auto it = c.args.end(); it != c.args.begin();) {
            env.push(*--it);
        }
        ASValue result;
        swfcore::call_method(result, method, &env, self, int32_t(c.args.size()), env.stackSize() - 1, "split");
        EXPECT_EQ(vo_elements(result), c.expected);
        // The array belongs to the player of the environment that made the call.
        EXPECT_EQ(result.toObject()->getPlayer(), &player);
    }
}

TEST(ValueOperators, ArithmeticComparisonAndBits)
{
    ScopedLibrary library;
    const double nan = swfcore::get_nan();
    // Out-of-range numbers convert in two ways. For xor, 2^32 becomes -2147483648, and flipping
    // its lowest bit gives -2147483647. For the unsigned shift, 2^32 + 8 wraps to 8, and 8 >> 2 is
    // 2. Shift counts use their low five bits, so 33 acts as 1. NaN counts as 0 in bit operations.
    const struct {
        const char* what;
        double left;
        std::function<void(ASValue&)> op;
        double expected;
    } cases[] = {
        {"add", 1.5, [](ASValue& v) { v.addNumber(2); }, 3.5},
        {"subtract", 1, [](ASValue& v) { v.subtractNumber(3); }, -2},
        {"multiply", 4, [](ASValue& v) { v.multiplyNumber(0.5); }, 2},
        {"divide by zero", -1, [](ASValue& v) { v.divideNumber(0); }, -INFINITY},
        {"NaN and 1", nan, [](ASValue& v) { v.bitAnd(1); }, 0},
        {"1 and NaN", 1, [nan](ASValue& v) { v.bitAnd(ASValue(nan).toInt()); }, 0},
        {"or", 5, [](ASValue& v) { v.bitOr(2); }, 7},
        {"xor out of range", 4294967296.0, [](ASValue& v) { v.bitXor(1); }, -2147483647.0},
        {"shift left wraps", 1, [](ASValue& v) { v.shiftLeft(31); }, -2147483648.0},
        {"shift left by 33", 1, [](ASValue& v) { v.shiftLeft(33); }, 2},
        {"shift right fills the sign", -8, [](ASValue& v) { v.shiftRight(1); }, -4},
        {"unsigned shift of -1 by 1", -1, [](ASValue& v) { v.shiftRightUnsigned(1); }, 2147483647},
        {"unsigned shift by 0 stays signed", -1, [](ASValue& v) { v.shiftRightUnsigned(0); }, -1},
        {"unsigned shift of 2^32 + 8", 4294967304.0, [](ASValue& v) { v.shiftRightUnsigned(2); }, 2},
        {"unsigned shift of NaN", nan, [](ASValue& v) { v.shiftRightUnsigned(1); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASValue value(c.left);
        c.op(value);
        EXPECT_EQ(value.tag(), ASValue::kNumber);
        // Exact comparison works because the expected values are exact doubles or an infinity. A
        // row that expects NaN would fail here, as NaN never equals itself.
        EXPECT_EQ(value.toNumber(), c.expected);
    }
    EXPECT_TRUE(ASValue(1).lessThan(2));
    // NaN on either side makes the comparison false, and the text "1" is compared as the number 1.
    EXPECT_FALSE(ASValue(nan).lessThan(2));
    EXPECT_FALSE(ASValue(1).lessThan(nan));
    EXPECT_TRUE(ASValue("1").lessThan(1.5));
}

TEST(ValueOperators, TextsCompareByteWise)
{
    // Bytes compare as unsigned: C3 is above "z" (7A), while as a signed char it would be negative
    // and sort first. A text that is the start of a longer one is the lesser, and equal texts are
    // neither less nor greater.
    const struct {
        const char* a;
        const char* b;
        bool less;
        bool greater;
    } cases[] = {
        {"Z", "a", true, false}, {"a", "Z", false, true},        {"ab", "abc", true, false},
        {"", "", false, false},  {"\xC3\xA9", "z", false, true}, {"abc", "abc", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(String(c.a).lessThan(String(c.b)), c.less);
        EXPECT_EQ(String(c.a).greaterThan(String(c.b)), c.greater);
    }
    EXPECT_EQ(swfcore::clamp(5, 0, 3), 3);
    EXPECT_EQ(swfcore::clamp(-1, 0, 3), 0);
    // Upside-down bounds give the lower one.
    EXPECT_EQ(swfcore::clamp(2, 4, 1), 4);
}

}  // namespace
