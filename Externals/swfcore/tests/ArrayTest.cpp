/*
 * Checks how script arrays are built, indexed, listed and changed. Most tests are rows of
 * assembler text put together by helpers, run by run_rows and compared with the traced output. The
 * last test skips the assembler: it fills an environment's stack by hand and calls as_array_init
 * directly, to pin down how elements are taken from the stack.
 */
#include <gtest/gtest.h>

#include <string>

#include "BuiltinScriptSupport.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASEnvironment.h"

namespace array_rows {

using namespace as2;

// The script is a std::string because the helpers join it at run time; printed is the whole
// expected trace, one line per traced value.
struct Row {
    const char* name;
    std::string script;
    const char* printed;
};

void run_rows(const Row* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(run(rows[i].script), rows[i].printed);
    }
}

const std::string a = var("a");

// The array expression is inserted twice and so evaluated twice. Pass a variable such as `a`, not
// an expression that changes something.
std::string length_and_text(const std::string& array)
{
    return trace(get(array, "length")) + trace(array);
}

TEST(ArrayObject, ConstructionAndElements)
{
    // A single number sets the length, but the text "3" and NaN each become the one element. Digit
    // names are read as numbers, so "02" reaches element 2, and the empty name reads element 0.
    // Indices below 0 or from 2^24 = 16777216 up are stored as members and leave the length alone.
    // In the for-in row names are pushed as n, 0, 1 and popped from the top, so the text reads
    // 10n. Register 0 keeps the name because equals2 consumes it.
    const Row rows[] = {
        {"new Array(3)", setv("a", make("Array", {lit("3")})) + length_and_text(a) + trace(get_at(a, lit("0"))),
         "3\nundefined,undefined,undefined\nundefined\n"},
        {"new Array(\"3\")", setv("a", make("Array", {str("3")})) + length_and_text(a), "1\n3\n"},
        {"new Array(NaN)", setv("a", make("Array", {lit("double:nan")})) + length_and_text(a), "1\nNaN\n"},
        {"Array called without new", setv("a", callf("Array", {lit("1"), lit("2")})) + length_and_text(a), "2\n1,2\n"},
        {"InitArray keeps the written order", setv("a", array({lit("1"), str("b"), lit("3")})) + length_and_text(a),
         "3\n1,b,3\n"},
        {"writing element 5 of an empty array",
         setv("a", array({})) + setm_at(a, lit("5"), str("x")) + length_and_text(a),
         "6\nundefined,undefined,undefined,undefined,undefined,x\n"},
        {"names of digits reach elements",
         setv("a", array({lit("10"), lit("11"), lit("12")})) + trace(get(a, "2")) + trace(get(a, "02")) +
             trace(get_at(a, lit("2"))) + trace(get(a, "")) + setm(a, "x", lit("5")) + trace(get(a, "x")) +
             setm(a, "1", str("one")) + length_and_text(a),
         "12\n12\n12\n10\n5\n3\n10,one,12\n"},
        {"length cannot be written", setv("a", array({lit("1")})) + setm(a, "length", lit("10")) + length_and_text(a),
         "1\n1\n"},
        {"indices of 2^24 and more are ordinary members",
         setv("a", array({})) + setm_at(a, lit("16777216"), lit("7")) + setm(a, "99999999999", lit("8")) +
             trace(get(a, "16777216")) + trace(get(a, "99999999999")) + trace(get(a, "length")),
         "7\n8\n0\n"},
        {"a negative index is an ordinary member",
         setv("a", array({})) + setm_at(a, lit("-1"), lit("4")) + trace(get_at(a, lit("-1"))) + trace(get(a, "length")),
         "4\n0\n"},
        {"for-in lists named members, then the indices",
         setv("a", array({str("p"), str("q")})) + setm(a, "n", lit("1")) + setv("seen", str("")) + a +
             "enumerate2\nnext: storeregister 0\npush null\nequals2\nif done\n" +
             setv("seen", var("seen") + "push r:0\nadd2\n") + "jump next\ndone:\n" + trace(var("seen")),
         "10n\n"},
        {"arrays are instances of Array",
         trace(array({lit("1")}) + var("Array") + "instanceof\n") +
             trace(make("Array") + var("Array") + "instanceof\n") +
             trace(make("Object") + var("Array") + "instanceof\n"),
         "true\ntrue\nfalse\n"},
        {"an array holding itself converts without recursing for ever",
         setv("a", array({lit("1")})) + drop(call(a, "push", {a})) + trace(get(a, "length")), "2\n"},
    };
    run_rows(rows, std::size(rows));
}

TEST(ArrayObject, Methods)
{
    // This is code, not an array: each use builds a fresh 1,2,3. Rows that look at the array after
    // a call store it in `a` first.
    const std::string abc = array({lit("1"), lit("2"), lit("3")});
    // Negative starts count from the end: slice(-2) of three elements starts at 3 - 2 = 1 and
    // gives 2,3. lastIndexOf(6, -3) starts at 3 - 3 = 0 and misses the 6 at position 1, while
    // indexOf(5, -10) falls before the array and starts at 0. join with a number as separator puts
    // nothing between the texts. reverse changes the array in place and answers undefined; pop and
    // shift on an empty array answer undefined too. In the last row push is borrowed by a plain
    // object, which gains no length.
    const Row rows[] = {
        {"join gives every element's text", trace(call(array({lit("1"), str("a"), lit("true")}), "join")),
         "1,a,true\n"},
        {"join with a text and with a number",
         trace(call(array({str("a"), str("b")}), "join", {str("-")})) +
             trace(call(array({str("a"), str("b")}), "join", {lit("5")})),
         "a-b\nab\n"},
        {"concat takes the elements of arrays and any other value itself",
         trace(call(array({lit("0")}), "concat", {lit("1"), array({lit("2"), lit("3")})})), "0,1,2,3\n"},
        {"slice",
         trace(call(abc, "slice", {lit("-2")})) + trace(get(call(abc, "slice", {lit("2"), lit("1")}), "length")),
         "2,3\n0\n"},
        {"splice replacing one element",
         setv("a", abc) + trace(call(a, "splice", {lit("1"), lit("1"), str("x")})) + trace(a), "2\n1,x,3\n"},
        {"splice at the end appends",
         setv("a", abc) + trace(get(call(a, "splice", {lit("3"), lit("0"), str("x")}), "length")) + trace(a),
         "0\n1,2,3,x\n"},
        {"splice inserts every item",
         setv("a", abc) + drop(call(a, "splice", {lit("0"), lit("0"), str("x"), str("y")})) + trace(a), "x,y,1,2,3\n"},
        {"splice from a negative start to the end", setv("a", abc) + trace(call(a, "splice", {lit("-2")})) + trace(a),
         "2,3\n1\n"},
        {"indexOf",
         setv("a", array({lit("5"), lit("6"), lit("5")})) + trace(call(a, "indexOf", {lit("5"), lit("2"), lit("0")})) +
             trace(call(a, "indexOf", {lit("5"), lit("1")})) + trace(call(a, "indexOf", {lit("5"), lit("-10")})) +
             trace(call(a, "indexOf", {lit("7")})) + trace(call(a, "indexOf", {lit("5"), lit("99")})),
         "0\n2\n0\n-1\n-1\n"},
        {"lastIndexOf",
         setv("a", array({lit("5"), lit("6"), lit("5")})) + trace(call(a, "lastIndexOf", {lit("5")})) +
             trace(call(a, "lastIndexOf", {lit("5"), lit("1")})) +
             trace(call(a, "lastIndexOf", {lit("5"), lit("99")})) +
             trace(call(a, "lastIndexOf", {lit("6"), lit("-3")})),
         "2\n0\n2\n-1\n"},
        {"reverse, pop and shift",
         setv("a", abc) + trace(call(a, "reverse")) + trace(a) + trace(call(a, "pop")) + trace(call(a, "shift")) +
             trace(a) + trace(call(a, "pop")) + trace(call(a, "pop")) + trace(call(a, "shift")) +
             trace(get(a, "length")),
         "undefined\n3,2,1\n1\n3\n2\n2\nundefined\nundefined\n0\n"},
        {"push and unshift answer the new length",
         setv("a", array({str("c")})) + trace(call(a, "push", {str("d"), str("e")})) +
             trace(call(a, "unshift", {str("a"), str("b")})) + trace(a),
         "3\n5\na,b,c,d,e\n"},
        {"toString", trace(call(abc, "toString")), "1,2,3\n"},
        {"a method on an object that is no array does nothing",
         setv("o", make("Object")) + setm(var("o"), "m", get(array({}), "push")) +
             trace(call(var("o"), "m", {lit("1")})) + trace(get(var("o"), "length")),
         "undefined\nundefined\n"},
    };
    run_rows(rows, std::size(rows));
}

}  // namespace array_rows

namespace {

// The call InitArray makes: count and first position -1, the count on top
// of the stack and the elements under it, the first popped becoming
// element 0. A count beyond the stack takes what is there.
TEST(ArrayObject, TheInitArrayCallTakesItsElementsFromTheStack)
{
    swftest::ScopedLibrary library;
    swfcore::Player player;
    swfcore::ASEnvironment env(&player, 8);
    // left is the number of values that must remain on the stack. With count 2, b and a are taken
    // and c stays; 9 takes all three; -1 takes none, although the count itself is popped.
    const struct {
        int count;
        const char* text;
        int left;
    } rows[] = {{2, "b,a", 1}, {9, "b,a,c", 0}, {-1, "", 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        // The environment is shared by the rows, and a row may leave values behind that the next
        // would take as elements.
        env.stack().resize(0);
        env.push(swfcore::ASValue("c"));
        env.push(swfcore::ASValue("a"));
        env.push(swfcore::ASValue("b"));
        // The count goes on last so that it lies on top, with "b" directly under it as the future
        // element 0.
        env.push(swfcore::ASValue(double(row.count)));
        swfcore::ASValue result;
        swfcore::FunctionCall call;
        // The call writes through this pointer, so result has to be declared before the call and
        // outlive it.
        call.result = &result;
        call.env = &env;
        // Both -1 values select the form that reads count and elements from the stack instead of
        // from passed arguments.
        call.nargs = -1;
        call.firstArgIndex = -1;
        swfcore::as_array_init(call);
        swfcore::ASArray* array = swfcore::as_array(result.toObject());
        // Stops before the array is used if the result is not an array object.
        ASSERT_NE(array, nullptr);
        EXPECT_STREQ(array->toString(), row.text);
        EXPECT_EQ(env.stackSize(), row.left);
    }
}

}  // namespace
