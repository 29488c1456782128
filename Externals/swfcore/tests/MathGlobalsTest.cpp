/*
 * Checks the script-visible Math object, the random generator behind it, trace, ASSetPropFlags and
 * getActiveController. Most tests build assembler text from helpers that each return a piece of
 * script, joined in stack order, and compare what the run prints. The random tests work on the
 * native side and compare draws with a separate generator. The generator and the seconds clock are
 * shared by the whole process, so those tests seed the one and restore the other themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "BuiltinScriptSupport.h"
#include "swfcore/core/Constants.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/MathObject.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"

namespace math_globals_rows {

using namespace as2;

std::string math(const std::string& name, const Args& args = {})
{
    // Returns script text that leaves the call's result on the stack; nothing runs until the text
    // is passed to run().
    return call(var("Math"), name, args);
}

struct Row {
    const char* name;
    std::string script;
    const char* printed;
};

TEST(MathObject, ConstantsAndNatives)
{
    const std::string nan = lit("double:nan");
    // Notes on the rows. A comparison with NaN is false, so max(1, NaN) gives NaN but max(NaN, 1)
    // gives 1. Rounding half up takes -2.5 to -2 and -0.5 to 0. In the last row enumerate2 puts
    // the member names above a closing null, and the loop counts names until it meets that null; 0
    // means the null came first.
    const Row rows[] = {
        {"the eight constants",
         trace(get(var("Math"), "E")) + trace(get(var("Math"), "LN2")) + trace(get(var("Math"), "LOG2E")) +
             trace(get(var("Math"), "LN10")) + trace(get(var("Math"), "LOG10E")) + trace(get(var("Math"), "PI")) +
             trace(get(var("Math"), "SQRT1_2")) + trace(get(var("Math"), "SQRT2")),
         "2.718281828459\n0.69314718055995\n1.442695040889\n2.302585092994\n0.43429448190325\n3.1415926535898\n"
         "0.70710678118655\n1.4142135623731\n"},
        {"max and min yield the second unless the first wins",
         trace(math("max", {lit("1"), nan})) + trace(math("max", {nan, lit("1")})) +
             trace(math("min", {lit("2"), lit("3")})) + trace(math("max", {lit("2"), lit("3")})) +
             // min(0, -0) is its second argument: 1 / -0 is minus infinity.
             trace(lit("1") + math("min", {lit("0.0"), lit("-0.0")}) + "divide\n"),
         "NaN\n1\n2\n3\n-Infinity\n"},
        {"round goes half up",
         trace(math("round", {lit("-0.5")})) + trace(math("round", {lit("2.5")})) +
             trace(math("round", {lit("-2.5")})) + trace(math("round", {lit("0.49999")})),
         "0\n3\n-2\n0\n"},
        {"the other natives",
         trace(math("abs", {lit("-3")})) + trace(math("floor", {lit("-1.5")})) + trace(math("ceil", {lit("1.2")})) +
             trace(math("sqrt", {lit("16")})) + trace(math("pow", {lit("2"), lit("10")})) +
             trace(math("atan2", {lit("1"), lit("0")})) + trace(math("cos", {lit("0")})) +
             trace(math("log", {lit("1")})) + trace(math("exp", {lit("0")})),
         "3\n-2\n2\n4\n1024\n1.5707963267949\n1\n0\n1\n"},
        {"a missing argument is undefined", trace(math("abs")) + trace(math("pow", {lit("2")})), "NaN\nNaN\n"},
        {"members do not enumerate",
         setv("n", lit("0")) + var("Math") + "enumerate2\nnext: push null\nequals2\nif done\n" +
             setv("n", var("n") + lit("1") + "add2\n") + "jump next\ndone:\n" + trace(var("n")),
         "0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.script), row.printed);
    }
}

TEST(MathObject, RandomReadsTheSharedGenerator)
{
    swftest::ScopedLibrary library;
    swfcore::seed_random(swfcore::kRandomSeed);
    swfcore::RandomGenerator twelve;
    twelve.seed(12345);
    swfcore::RandomGenerator zero;
    zero.seed(0);
    // Seed 0 gives the same sequence as seed 12345, compared here over four draws.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(twelve.next(), zero.next());
    }
    // The first draw after the start-up seed, as the script sees it.
    swfcore::Player player;
    // Seeded again after the player is made, because making a player advances the shared generator
    // and would shift the first draw.
    swfcore::seed_random(swfcore::kRandomSeed);
    swfcore::StrongRef<swfcore::ASObject> mathObject = swfcore::createMathObject(&player);
    swfcore::ASValue random;
    ASSERT_TRUE(mathObject->getMemberByName(swfcore::String("random"), random));
    swfcore::ASEnvironment env(&player, 4);
    swfcore::ASValue result;
    swfcore::call_method(result, random, &env, swfcore::ASValue(mathObject.get()), 0, 0, "random");
    // The 32-bit draw is divided by 4294967295, the largest value it can have, which gives about
    // 0.7378 here. The result can therefore reach 1.0 itself, and the loop below allows both ends
    // of the range.
    EXPECT_DOUBLE_EQ(result.toNumber(), 3168642946.0 / 4294967295.0);
    for (int i = 0; i < 2000; ++i) {
        swfcore::call_method(result, random, &env, swfcore::ASValue(mathObject.get()), 0, 0, "random");
        ASSERT_GE(result.toNumber(), 0.0);
        ASSERT_LE(result.toNumber(), 1.0);
    }
}

// What the replaced wall clock returns; it stands still unless a test changes it, so all players
// made meanwhile see the same second.
int64_t sSeconds = 0;
int64_t fixed_seconds()
{
    return sSeconds;
}

TEST(MathObject, PlayersMadeInTheSameSecondAdvanceTheGeneratorAlike)
{
    swftest::ScopedLibrary library;
    // The clock is process-wide, so the old one is kept and put back at the end.
    const swfcore::SecondsClock previous = swfcore::set_wall_seconds_clock(fixed_seconds);
    sSeconds = 1000;  // 1000 & 255 = 232 steps each
    swfcore::seed_random(7);
    {
        swfcore::Player first;
    }
    // The player took 232 steps from seed 7, so this is draw 233.
    const uint32_t afterOne = swfcore::random_next();
    swfcore::seed_random(7);
    {
        swfcore::Player first;
    }
    {
        swfcore::Player second;
    }
    // Two players took 2 x 232 = 464 steps from the same seed, so this is draw 465.
    const uint32_t afterTwo = swfcore::random_next();
    swfcore::RandomGenerator reference;
    reference.seed(7);
    for (int i = 0; i < 232; ++i) {
        reference.next();
    }
    EXPECT_EQ(afterOne, reference.next());
    // The reference has made 233 draws by now, the last one in the comparison above. Another 231
    // bring it to 464, and the next is draw 465; hence the minus one.
    for (int i = 0; i < 232 - 1; ++i) {
        reference.next();
    }
    EXPECT_EQ(afterTwo, reference.next());
    swfcore::set_wall_seconds_clock(previous);
}

void note_trace(void* user, const char* text)
{
    *static_cast<std::string*>(user) += std::string(text) + "|";
}

TEST(GlobalFunctions, TraceLogsAndTellsTheDebugger)
{
    std::string script = trace(lit("1.5")) + trace(array({lit("1"), str("a")})) + trace(lit("undefined"));
    swftest::LoadedMovie movie(movie_json(script, 8));
    std::string seen;
    movie.player.getDebugger().setTraceObserver(note_trace, &seen);
    movie.advance();
    EXPECT_EQ(movie.output(), "1.5\n1,a\nundefined\n");
    // The observer gets the text without the line end that the log adds. The bars mark where one
    // call stops and the next begins.
    EXPECT_EQ(seen, "1.5|1,a|undefined|");
    // `seen` is declared after the movie and is destroyed before it, so the observer must be gone
    // by then.
    movie.player.getDebugger().setTraceObserver(nullptr, nullptr);
}

// o holds a, b and c; the script changes flags, then lists what
// enumerates (in the member table's order: b, c, a),
// and checks whether a stays writable (bit 2 guards it).
std::string prop_flags(const std::string& change)
{
    const std::string o = var("o");
    // Register 0 keeps the name while the copy on the stack is compared with null. Each name is
    // added to `seen`, and the write of 9 to a comes only after the listing. "bca 9" thus means
    // all listed and a writable, "bca 1" all listed but a read-only, and " 9" nothing listed.
    return setv("o", make("Object")) + setm(o, "a", lit("1")) + setm(o, "b", lit("2")) + setm(o, "c", lit("3")) +
           change + setv("seen", str("")) + o + "enumerate2\nnext: storeregister 0\npush null\nequals2\nif done\n" +
           setv("seen", var("seen") + "push r:0\nadd2\n") + "jump next\ndone:\n" + setm(o, "a", lit("9")) +
           trace(var("seen") + str(" ") + "add2\n" + get(o, "a") + "add2\n");
}

std::string set_prop_flags(const Args& args)
{
    // The call's result is dropped, so the stack is level for the script that follows.
    return drop(callf("ASSetPropFlags", args));
}

TEST(GlobalFunctions, ASSetPropFlags)
{
    const std::string o = var("o");
    // Script text that makes a new object, used by the row that lists names as member values.
    const std::string names = make("Object");
    // The arguments are the object, the names (null for all), the bits to set and the bits to
    // clear. Bit 0 hides a member from enumeration and bit 2 makes it read-only, so 5 does both
    // and prints " 1". In the row with names, "a" and "b" are hidden, 3 is skipped and "missing"
    // matches nothing, which leaves c.
    const struct {
        const char* name;
        std::string script;
        int version;
        const char* printed;
    } rows[] = {
        {"untouched", prop_flags(""), 8, "bca 9\n"},
        {"no set, no clear hides everything", prop_flags(set_prop_flags({o, lit("null"), lit("0"), lit("0")})), 8,
         " 9\n"},
        {"missing flags are 0, so they hide everything too", prop_flags(set_prop_flags({o})), 8, " 9\n"},
        {"bit 2 makes a member read-only", prop_flags(set_prop_flags({o, lit("null"), lit("4"), lit("0")})), 8,
         "bca 1\n"},
        {"three arguments clear all bits in SWF 5",
         prop_flags(set_prop_flags({o, lit("null"), lit("5"), lit("0")}) + set_prop_flags({o, lit("null"), lit("0")})),
         5, "bca 9\n"},
        {"three arguments clear nothing in SWF 6",
         prop_flags(set_prop_flags({o, lit("null"), lit("5"), lit("0")}) + set_prop_flags({o, lit("null"), lit("0")})),
         6, " 1\n"},
        {"names held as string members; numbers skipped",
         prop_flags(setv("p", names) + setm(var("p"), "x", str("a")) + setm(var("p"), "y", str("b")) +
                    setm(var("p"), "z", lit("3")) + setm(var("p"), "w", str("missing")) +
                    set_prop_flags({o, var("p"), lit("1")})),
         8, "c 9\n"},
        {"an array of names selects nothing",
         prop_flags(set_prop_flags({o, array({str("a"), str("b")}), lit("1"), lit("0")})), 8, "bca 9\n"},
        {"no object", set_prop_flags({lit("null"), lit("null"), lit("1")}) + set_prop_flags({lit("3")}), 8,
         "error: assetpropflags for NULL object\nerror: assetpropflags for NULL object\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.script, row.version), row.printed);
    }
}

// A movie whose two frames each trace the active controller.
const char* kControllerMovie = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
    {"type": "action", "script": "push 0 \"getActiveController\"\ncallfunction\ntrace"}, {"type": "frame"},
    {"type": "action", "script": "push 0 \"getActiveController\"\ncallfunction\ntrace\nstop"}, {"type": "frame"}]})";

TEST(GlobalFunctions, GetActiveControllerFollowsTheCursorUpdates)
{
    swftest::ScopedLibrary library;
    library.host.files["ui/controller.swf"] = swftest::build_movie_bytes(kControllerMovie);
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("ui/controller.swf"));
    // The first frame's trace has to come before updateCursor and the second frame's after it, so
    // an update stands on each side of that call.
    host.update(100);
    swfcore::RenderFX::CursorInput input;
    input.x = 10;
    input.y = 20;
    // The second argument is the controller number that the next trace reports; before this call
    // the script reads 0.
    host.updateCursor(input, 2);
    host.update(100);
    std::string printed;
    for (const auto& line : library.host.prints) {
        printed += line.second;
    }
    EXPECT_EQ(printed, "0\n2\n");
    host.unload();
}

}  // namespace math_globals_rows
