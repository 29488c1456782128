/*
 * Builds small scripts as assembler text, runs them and compares what they trace after Array sort
 * and sortOn. The helpers return code fragments rather than results: items or counting fills the
 * script variable `a`, a call sorts it, and ids or trace prints the outcome. They pass data
 * through fixed script variables (`a`, `o`, `i`, `ids`), so fragments have to be joined in that
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "BuiltinScriptSupport.h"

namespace array_sort_rows {

using namespace as2;

const std::string a = var("a");

// An object with the member x (none when the value is empty) and an id.
std::string item(const std::string& x, const std::string& id)
{
    // x is already a code fragment such as str("b"), while id is plain text that gets wrapped
    // here. The object is left in `o`, with nothing on the stack.
    const std::string o = var("o");
    return setv("o", make("Object")) + (x.empty() ? "" : setm(o, "x", x)) + setm(o, "id", str(id));
}

// Builds `a` from items and traces the ids in order after the sort.
std::string items(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string code = setv("a", array({}));
    for (const auto& [x, id] : entries) {
        // `o` is overwritten for each entry, so it must be pushed before the next item is built.
        // drop removes the length that push answers.
        code += item(x, id) + drop(call(a, "push", {var("o")}));
    }
    return code;
}

std::string ids()
{
    // Appends the id of each element to the variable `ids` until `i` reaches the length. The
    // labels loop and done are fixed text, so a script uses this fragment once.
    std::string code = setv("ids", str(""));
    code += setv("i", lit("0")) + "loop: " + var("i") + get(a, "length") + "less2\nnot\nif done\n";
    code += setv("ids", var("ids") + get(get_at(a, var("i")), "id") + "add2\n");
    code += setv("i", var("i") + lit("1") + "add2\n") + "jump loop\ndone:\n";
    return code + trace(var("ids"));
}

// `a` holding 0 .. count - 1.
std::string counting(int count)
{
    // The test stands at the end of the loop, so the body runs at least once and count must be 1
    // or more.
    return setv("a", array({})) + setv("i", lit("0")) + "fill: " + drop(call(a, "push", {var("i")})) +
           setv("i", var("i") + lit("1") + "add2\n") + var("i") + lit(std::to_string(count)) + "less2\nif fill\n";
}

TEST(ArraySort, FlagsAndCompareFunctions)
{
    const std::string bac = array({str("b"), str("a"), str("C")});
    const std::string numbers = array({lit("10"), lit("9"), lit("100")});
    // Leaves x - y as its answer. For 2 and 1 that is 1 and the pair is swapped; for 3 and 1 it is
    // 2, which does not count, and the array stays 3,1.
    const std::string minus = "definefunction \"minus\" x y -> me\n" + var("x") + var("y") + "subtract\nreturn\nme:\n";
    // The numeric arguments are flags: 1 ignores case, 2 sorts descending, 16 compares numbers,
    // and 18 is 2 + 16. Without 16 the numbers sort as text, giving 10,100,9. With flag 1 "B"
    // still comes before "b", although "b" was first in the array.
    const struct {
        const char* name;
        std::string script;
        const char* printed;
    } rows[] = {
        {"texts", trace(call(bac, "sort")) + trace(call(bac, "sort", {lit("1")})), "C,a,b\na,b,C\n"},
        {"texts equal but for case keep byte order",
         trace(call(array({str("b"), str("B"), str("a")}), "sort", {lit("1")})), "a,B,b\n"},
        {"descending texts", trace(call(array({str("a"), str("c"), str("b")}), "sort", {lit("2")})), "c,b,a\n"},
        {"numbers by text, by value and descending",
         trace(call(numbers, "sort")) + trace(call(numbers, "sort", {lit("16")})) +
             trace(call(numbers, "sort", {lit("18")})),
         "10,100,9\n9,10,100\n100,10,9\n"},
        {"UNIQUESORT and RETURNINDEXEDARRAY return the array itself",
         setv("a", array({lit("1"), lit("1")})) + trace(call(a, "sort", {lit("4")}) + a + "equals2\n") + trace(a) +
             setv("a", array({lit("3"), lit("1")})) + trace(call(a, "sort", {lit("8")}) + a + "equals2\n") + trace(a),
         "true\n1,1\ntrue\n1,3\n"},
        {"a compare function is called with (b, a) and must answer exactly 1",
         minus + trace(call(array({lit("2"), lit("1")}), "sort", {var("minus")})) +
             trace(call(array({lit("3"), lit("1")}), "sort", {var("minus")})),
         "1,2\n3,1\n"},
        {"an empty array", trace(get(call(array({}), "sort"), "length")), "0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.script), row.printed);
    }
}

TEST(ArraySort, SortOnAndStability)
{
    // Reversing an ascending result would break the descending row: b,a,c would become c,a,b, but
    // the equal keys of a and c must stay in order, giving acb. In the last row both elements have
    // the same key, so nothing moves.
    const struct {
        const char* name;
        std::string script;
        const char* printed;
    } rows[] = {
        {"by member text; a missing member is the text undefined",
         items({{str("b"), "1"}, {"", "2"}, {str("a"), "3"}}) + trace(call(a, "sortOn", {str("x")})) + ids(),
         "undefined\n312\n"},
        {"equal keys keep their order",
         items({{lit("1"), "a"}, {lit("0"), "b"}, {lit("1"), "c"}, {lit("0"), "d"}}) +
             drop(call(a, "sortOn", {str("x"), lit("16")})) + ids(),
         "bdac\n"},
        {"descending keeps equal keys in order too",
         items({{lit("1"), "a"}, {lit("0"), "b"}, {lit("1"), "c"}}) + drop(call(a, "sortOn", {str("x"), lit("18")})) +
             ids(),
         "acb\n"},
        {"a name that is no string reads the empty name",
         items({{str("b"), "1"}, {str("a"), "2"}}) + drop(call(a, "sortOn", {lit("5")})) + ids(), "12\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.script), row.printed);
    }
}

// Compare functions that are no order, or that change the array they sort,
// leave a sorted copy of the original elements and never reach outside it.
TEST(ArraySort, HostileCompareFunctionsStayInBounds)
{
    // Claims that x belongs after y for any pair, so no order satisfies it and the sort must still
    // come to an end.
    const std::string always = "definefunction \"always\" x y -> ae\npush 1\nreturn\nae:\n";
    // Both functions change the variable `a` while it is being sorted, and drop the result of push
    // or pop so that only their answer is left on the stack.
    const std::string grows =
        "definefunction \"grows\" x y -> ge\n" + drop(call(a, "push", {str("g")})) + "push 1\nreturn\nge:\n";
    const std::string shrinks =
        "definefunction \"shrinks\" x y -> se\n" + drop(call(a, "pop")) + "push -1\nreturn\nse:\n";
    // Pushed elements stay behind the sorted thousand, so position 1000 reads "g". After the pops
    // the thousand are written back in full, and since -1 never asks for a swap, element 0 is
    // still 0.
    const struct {
        const char* name;
        std::string script;
        const char* printed;
    } rows[] = {
        {"always 1", always + counting(1000) + drop(call(a, "sort", {var("always")})) + trace(get(a, "length")),
         "1000\n"},
        {"pushing onto the array",
         grows + counting(1000) + drop(call(a, "sort", {var("grows")})) +
             trace(get(a, "length") + lit("1000") + "greater\n") + trace(get_at(a, lit("1000"))),
         "true\ng\n"},
        {"popping off the array",
         shrinks + counting(1000) + drop(call(a, "sort", {var("shrinks")})) + trace(get(a, "length")) +
             trace(get_at(a, lit("0"))),
         "1000\n0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.script), row.printed);
    }
}

}  // namespace array_sort_rows
