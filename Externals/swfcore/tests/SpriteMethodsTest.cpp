/*
 * Tests the script-side methods of movie clips by assembling small action scripts, running them on
 * a loaded movie and comparing the exact text they print. The string helpers build the source:
 * `call` and `call_function` leave one value on the stack, and `trace`, `name_of`, `discard` or
 * `assign` take that value up, so the pieces can be joined with +. `run_script` assembles and
 * executes the result on the root, and `run_cases` does so for a table, with a new movie for each
 * row. Where printed text is not enough, a test reads the sprite, drag state or canvas directly
 * afterwards. One test leaves scripts out and calls the builtin functions with an empty call
 * record.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "As2TestSupport.h"
#include "MovieTestSupport.h"
#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/Canvas.h"
#include "swfcore/builtins/SpriteMethods.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"

namespace sprite_methods_test {

using swfcore::SpriteInstance;
using swfcore::String;
using swftest::LoadedMovie;

// Shape 1 is a 10 x 10 square from the origin; sprite 2 ("Clip", exported)
// holds it over four frames, the third labelled "three"; sprite 3 holds a
// clip "inner" moved right (400 twips). On the root, "holder" (sprite 3) is scaled by
// 2 at depth 1 and "clip" sits at depth 2.
const char* kMethodsMovie = R"({"version": 8, "as3": false, "width": 400, "height": 400, "rate": 10, "tags": [
    {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[10, 0], [10, 10], [0, 10], [0, 0]]}]},
    {"type": "sprite", "id": 2, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"},
        {"type": "frame"}, {"type": "label", "name": "three"}, {"type": "frame"}, {"type": "frame"}]},
    {"type": "sprite", "id": 3, "tags": [
        {"type": "place", "depth": 1, "id": 2, "name": "inner", "matrix": [1, 0, 0, 1, 400, 0]}, {"type": "frame"}]},
    {"type": "export", "entries": [[2, "Clip"]]},
    {"type": "place", "depth": 1, "id": 3, "name": "holder", "matrix": [2, 0, 0, 2, 0, 0]},
    {"type": "place", "depth": 2, "id": 2, "name": "clip"},
    {"type": "frame"}]})";

// Push operands in call order, reversed for the stack (string operands
// hold no spaces).
std::string reversed_operands(const std::string& args, int& count)
{
    // Splitting is on whitespace alone and quotes are kept as part of the operand, so `"a" 5`
    // gives the two tokens `"a"` and `5`, already spelt as the assembler wants them.
    std::istringstream in(args);
    std::vector<std::string> operands;
    for (std::string operand; in >> operand;) {
        operands.push_back(operand);
    }
    // The count is set even for an empty argument text: it is then 0 and the returned string is
    // empty, which gives a call without arguments.
    count = int(operands.size());
    std::string out;
    // The callee takes its first argument from the top of the stack, so the last argument has to
    // be pushed first: `"a" 5` becomes `5 "a" `. The trailing space separates the operands from
    // the count that the callers append.
    for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
        out += *it + " ";
    }
    return out;
}

// Calls `method` of the object the variable path names, leaving the result
// on the stack.
std::string call(const std::string& path, const std::string& method, const std::string& args = "")
{
    int count = 0;
    const std::string operands = reversed_operands(args, count);
    // The stack order is arguments, count, object, method name, with the name on top for
    // callmethod. For `_root`, `createEmptyMovieClip` and `"a" 5` the first line is `push 5 "a" 2
    // "_root"`; getvariable then replaces the path with the object it names.
    return "push " + operands + std::to_string(count) + " \"" + path + "\"\ngetvariable\npush \"" + method +
           "\"\ncallmethod\n";
}

// Calls a method as a function: it works on the script's target.
std::string call_function(const std::string& name, const std::string& args = "")
{
    int count = 0;
    const std::string operands = reversed_operands(args, count);
    // Here no object is pushed: the name follows the count directly, and callfunction looks it up
    // in the current target.
    return "push " + operands + std::to_string(count) + " \"" + name + "\"\ncallfunction\n";
}

// Prints the one value that `code` leaves and takes it off the stack, so traced pieces can follow
// one another.
std::string trace(const std::string& code)
{
    return code + "trace\n";
}

// Replaces the object that `code` leaves with its `_name`, which lets a test tell which clip sits
// at a depth. The name still has to be traced or dropped.
std::string name_of(const std::string& code)
{
    return code + "push \"_name\"\ngetmember\n";
}

// Drops the result of a call made for its effect only, keeping the stack level for the code that
// follows.
std::string discard(const std::string& code)
{
    return code + "pop\n";
}

// Reads a variable or a dotted member path such as `b.xMin`. A path that no longer names anything
// prints `undefined`, which is how the removal tests see that a clip is gone.
std::string trace_variable(const std::string& path)
{
    return "push \"" + path + "\"\ngetvariable\ntrace\n";
}

// The name is pushed before `code` runs because setvariable expects the value on top and the name
// under it. `code` must therefore leave exactly one value and not touch what lies below.
std::string assign(const std::string& name, const std::string& code)
{
    return "push \"" + name + "\"\n" + code + "setvariable\n";
}

// Runs the script on the root of a fresh movie and answers what it printed.
std::string run_script(LoadedMovie& movie, const std::string& source)
{
    // The movie may have run scripts before: several tests call this repeatedly on one movie and
    // build on the effects of the earlier scripts.
    swfcore::ActionBuffer buffer = swftest::as2_buffer(source);
    buffer.executeActions(*movie.root()->getEnvironment());
    // The tests count on `output()` handing over only what was printed since it was last called.
    // That is why they call it once after loading or setup, and why a later script can be expected
    // to print nothing after an earlier one printed errors.
    return movie.output();
}

// Finds a direct child by instance name. A missing name and a child of another class both give
// null, so callers assert on the result before using it.
SpriteInstance* child_sprite(SpriteInstance* parent, const char* name)
{
    swfcore::Character* c = parent->getDisplayList().getByName(String(name));
    // The class id is checked first because the static_cast itself checks nothing; a shape or text
    // of that name must not be treated as a sprite.
    return c != nullptr && c->is(SpriteInstance::kSpriteClassId) ? static_cast<SpriteInstance*>(c) : nullptr;
}

// One row for `run_cases`. `script` is a std::string because the helpers build it at run time;
// `expected` is the complete output, including the newline after each traced value.
struct ScriptCase {
    const char* name;
    std::string script;
    const char* expected;
};

void run_cases(const std::vector<ScriptCase>& cases)
{
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own movie, so clips created or depths swapped in one row cannot change
        // the depths seen in the next.
        LoadedMovie movie(kMethodsMovie);
        // Drops whatever loading the movie printed, so that the comparison covers the script
        // alone.
        movie.output();
        EXPECT_EQ(run_script(movie, c.script), c.expected);
    }
}

// Script depths are display list depths less 16384. The timeline places `holder` at 1 and `clip`
// at 2, which scripts see as -16383 and -16382, and the root, at 0, reads -16384.
TEST(SpriteMethods, DepthsCountFromTheFirstScriptDepth)
{
    // The next highest depth never comes out below 0, so timeline children alone give 0, while a
    // child at 7 gives 8. An empty depth and a missing argument both make getInstanceAtDepth
    // answer null, whereas a call on a missing clip gives undefined and an error line.
    run_cases({
        {"a missing clip answers nothing", trace(call("_root.a", "getDepth")),
         "error: can't find method getDepth\nundefined\n"},
        {"getDepth of createEmptyMovieClip(a, 5)",
         discard(call("_root", "createEmptyMovieClip", "\"a\" 5")) + trace(call("_root.a", "getDepth")), "5\n"},
        {"timeline children lie at negative depths", trace(call("_root.clip", "getDepth")), "-16382\n"},
        {"only timeline children: next highest depth 0", trace(call("_root", "getNextHighestDepth")), "0\n"},
        {"a child at 7: next highest depth 8",
         discard(call("_root", "createEmptyMovieClip", "\"b\" 7")) + trace(call("_root", "getNextHighestDepth")),
         "8\n"},
        {"no children: 0",
         discard(call("_root", "createEmptyMovieClip", "\"a\" 5")) + trace(call("_root.a", "getNextHighestDepth")),
         "0\n"},
        {"getInstanceAtDepth finds timeline children", trace(name_of(call("_root", "getInstanceAtDepth", "-16383"))),
         "holder\n"},
        {"getInstanceAtDepth of an empty depth or without argument",
         trace(call("_root", "getInstanceAtDepth", "9")) + trace(call("_root", "getInstanceAtDepth")), "null\nnull\n"},
        {"called as a function it works on the target", trace(call_function("getDepth")), "-16384\n"},
    });
}

// Display list depths have 16 bits, so the last usable script depth is 49151 (49151 + 16384 =
// 65535). Each refused call is followed by a look at the depth it would have wrapped to, or at the
// next highest depth, to show that nothing was placed or replaced there.
TEST(SpriteMethods, DepthsThatWouldWrapAreRefused)
{
    // 49153 + 16384 wraps to 1 and -16385 + 16384 to 65535: both would have
    // replaced whatever sits there.
    run_cases({
        {"createEmptyMovieClip",
         trace(call("_root", "createEmptyMovieClip", "\"top\" 49153")) +
             trace(name_of(call("_root", "getInstanceAtDepth", "-16383"))),
         "null\nholder\n"},
        {"createEmptyMovieClip below",
         trace(call("_root", "createEmptyMovieClip", "\"top\" -16385")) + trace(call("_root", "getNextHighestDepth")),
         "null\n0\n"},
        {"the highest depth that fits",
         discard(call("_root", "createEmptyMovieClip", "\"top\" 49151")) + trace(call("_root.top", "getDepth")),
         "49151\n"},
        {"attachMovie",
         trace(call("_root", "attachMovie", "\"Clip\" \"top\" 49153")) +
             trace(name_of(call("_root", "getInstanceAtDepth", "-16383"))),
         "null\nholder\n"},
        {"duplicateMovieClip",
         trace(call("_root.clip", "duplicateMovieClip", "\"top\" 49153")) +
             trace(name_of(call("_root", "getInstanceAtDepth", "-16383"))),
         "null\nholder\n"},
        {"createTextField",
         trace(call("_root", "createTextField", "\"top\" 49153 0 0 10 10")) +
             trace(name_of(call("_root", "getInstanceAtDepth", "-16383"))),
         "null\nholder\n"},
        {"swapDepths",
         discard(call("_root.clip", "swapDepths", "49153")) + trace(call("_root.clip", "getDepth")) +
             trace(call("_root.holder", "getDepth")),
         "-16382\n-16383\n"},
        {"getInstanceAtDepth", trace(call("_root", "getInstanceAtDepth", "49153")), "null\n"},
    });
}

// Covers both kinds of argument, a depth number and a sibling clip, and the refusals. A swap with
// an occupied depth must move both clips, so those rows read both depths back; a move to an empty
// depth must leave the old depth vacant.
TEST(SpriteMethods, SwapDepths)
{
    // Rows that pass an object are written out by hand, since `call` can only put literal operands
    // into a single push. The object is fetched first, then the count 1 and the receiver are
    // pushed above it.
    run_cases({
        {"to an empty depth",
         discard(call("_root.clip", "swapDepths", "5")) + trace(call("_root.clip", "getDepth")) +
             trace(call("_root", "getInstanceAtDepth", "-16382")),
         "5\nnull\n"},
        {"with a sibling by depth",
         discard(call("_root.clip", "swapDepths", "-16383")) + trace(call("_root.clip", "getDepth")) +
             trace(call("_root.holder", "getDepth")),
         "-16383\n-16382\n"},
        {"with a sibling clip",
         "push \"_root.holder\"\ngetvariable\npush 1 \"_root.clip\"\ngetvariable\npush \"swapDepths\"\ncallmethod\n"
         "pop\n" +
             trace(call("_root.clip", "getDepth")) + trace(call("_root.holder", "getDepth")),
         "-16383\n-16382\n"},
        {"with a clip of another parent",
         "push \"_root.holder.inner\"\ngetvariable\npush 1 \"_root.clip\"\ngetvariable\npush \"swapDepths\"\n"
         "callmethod\npop\n" +
             trace(call("_root.clip", "getDepth")),
         "MovieClips should have the same parent\n-16382\n"},
        {"on the root", discard(call("_root", "swapDepths", "3")), "can't do _root.swapDepths\n"},
        {"without argument", discard(call("_root.clip", "swapDepths")), "swapDepths needs one arg\n"},
        {"with a text", discard(call("_root.clip", "swapDepths", "\"x\"")), "swapDepths has received invalid arg\n"},
        {"with a plain object",
         "push 0\ninitobject\npush 1 \"_root.clip\"\ngetvariable\npush \"swapDepths\"\ncallmethod\npop\n",
         "It is impossible to swap NULL character\n"},
        {"to its own depth",
         discard(call("_root.clip", "swapDepths", "-16382")) + trace(call("_root.clip", "getDepth")), "-16382\n"},
    });
}

// Refusals do not all answer alike: createTextField with a wrong count gives null,
// createEmptyMovieClip gives undefined, and attachMovie of an unknown symbol gives null without a
// message. The rows pin down both the text and the value.
TEST(SpriteMethods, CreationAndRemoval)
{
    // In the init object rows, `push "speed" 7 1` and initobject build an object with one member,
    // which stays lowest on the stack and so becomes the last argument. `push 3 "c" "Clip" 4` then
    // completes attachMovie("Clip", "c", 3, object), and the copied member is read back from the
    // new clip.
    run_cases({
        {"createTextField with five arguments", trace(call("_root", "createTextField", "\"t\" 1 0 0 10")),
         "createTextField: the number of arguments must be 6\nnull\n"},
        {"createTextField",
         discard(call("_root", "createTextField", "\"t\" 1 0 0 10 10")) +
             trace(name_of(call("_root", "getInstanceAtDepth", "1"))),
         "t\n"},
        {"createEmptyMovieClip with one argument", trace(call("_root", "createEmptyMovieClip", "\"a\"")),
         "createEmptyMovieClip needs 2 args\nundefined\n"},
        {"attachMovie", discard(call("_root", "attachMovie", "\"Clip\" \"c\" 3")) + trace(call("_root.c", "getDepth")),
         "3\n"},
        {"attachMovie of no symbol", trace(call("_root", "attachMovie", "\"None\" \"c\" 3")), "null\n"},
        {"attachMovie with two arguments", discard(call("_root", "attachMovie", "\"Clip\" \"c\"")),
         "attachMovie needs 3 or 4 args\n"},
        {"attachMovie copies the init object",
         "push \"speed\" 7 1\ninitobject\npush 3 \"c\" \"Clip\" 4 \"_root\"\ngetvariable\npush \"attachMovie\"\n"
         "callmethod\npop\n" +
             trace_variable("_root.c.speed"),
         "7\n"},
        {"duplicateMovieClip copies the init object",
         "push \"speed\" 8 1\ninitobject\npush 4 \"d\" 3 \"_root.clip\"\ngetvariable\npush \"duplicateMovieClip\"\n"
         "callmethod\npop\n" +
             trace_variable("_root.d.speed") + trace(call("_root.d", "getDepth")),
         "8\n4\n"},
        {"duplicateMovieClip with one argument", discard(call("_root.clip", "duplicateMovieClip", "\"d\"")),
         "duplicateMovieClip needs 2 or 3 args\n"},
        {"removeMovieClip", discard(call("_root.clip", "removeMovieClip")) + trace_variable("_root.clip"),
         "undefined\n"},
        {"unloadMovie takes the clip away", discard(call("_root.clip", "unloadMovie")) + trace_variable("_root.clip"),
         "undefined\n"},
        {"loadMovie loads into the clip it is called on", discard(call("_root", "loadMovie", "\"pic.png\"")),
         "character can't replace _root\n"},
        {"removeMovieClip of the root does nothing",
         discard(call("_root", "removeMovieClip")) + trace(call("_root.clip", "getDepth")), "-16382\n"},
    });
}

// `inner` lies 400 twips, or 20 pixels, to the right inside `holder`, which doubles everything.
// Its 10 x 10 square thus covers x from 40 to 60 and y from 0 to 20 on the root, clear of `clip`,
// which covers 0 to 10.
TEST(SpriteMethods, HitTestAndBounds)
{
    // Two texts are taken as the point (0, 0) even when they read as numbers, so "5000" "5000"
    // hits while 5000 5000 misses. In the conversion row (5, 1) in `inner` becomes ((5 + 20) * 2,
    // 1 * 2) = (50, 2); `holder` turns that back into (25, 1), which still holds the shift of
    // `inner`. The point object is changed in place, so the call's result is dropped.
    run_cases({
        {"two non-numbers test the point (0, 0)",
         trace(call("_root.clip", "hitTest", "\"a\" \"b\"")) +
             trace(call("_root.clip", "hitTest", "\"5000\" \"5000\"")) +
             trace(call("_root.clip", "hitTest", "5000 5000")) + trace(call("_root.clip", "hitTest", "5 5")),
         "true\ntrue\nfalse\ntrue\n"},
        {"NaN tests 0",
         "push 0 0\ndivide\nstoreregister 0\npop\npush r:0 r:0 2 \"_root.clip\"\ngetvariable\n"
         "push \"hitTest\"\ncallmethod\ntrace\n",
         "true\n"},
        {"no argument", trace(call("_root.clip", "hitTest")), "hitTest() wrong parameters\nfalse\n"},
        {"a path naming nothing", trace(call("_root.clip", "hitTest", "\"nowhere\"")),
         "hitTest: can't find target\nfalse\n"},
        {"an object by path",
         trace(call("_root.clip", "hitTest", "\"_root.clip\"")) +
             trace(call("_root.clip", "hitTest", "\"_root.holder.inner\"")),
         "true\nfalse\n"},
        {"getBounds() in the clip's own coordinates under a scaled parent",
         assign("b", call("_root.holder.inner", "getBounds")) + trace_variable("b.xMin") + trace_variable("b.yMin") +
             trace_variable("b.xMax") + trace_variable("b.yMax"),
         "0\n0\n10\n10\n"},
        {"getBounds(_root) in root coordinates",
         "push \"b\"\npush \"_root\"\ngetvariable\npush 1 \"_root.holder.inner\"\ngetvariable\npush \"getBounds\"\n"
         "callmethod\nsetvariable\n" +
             trace_variable("b.xMin") + trace_variable("b.yMin") + trace_variable("b.xMax") + trace_variable("b.yMax"),
         "40\n0\n60\n20\n"},
        {"getBounds of something else: the clip's own coordinates",
         assign("b", call("_root.holder.inner", "getBounds", "3")) + trace_variable("b.xMin") +
             trace_variable("b.xMax"),
         "0\n10\n"},
        {"localToGlobal and globalToLocal",
         "push \"p\" \"x\" 5 \"y\" 1 2\ninitobject\nsetvariable\npush \"p\"\ngetvariable\npush 1 "
         "\"_root.holder.inner\"\ngetvariable\npush \"localToGlobal\"\ncallmethod\npop\n" +
             trace_variable("p.x") + trace_variable("p.y") +
             "push \"p\"\ngetvariable\npush 1 \"_root.holder\"\ngetvariable\npush "
             "\"globalToLocal\"\ncallmethod\npop\n" +
             trace_variable("p.x") + trace_variable("p.y"),
         "50\n2\n25\n1\n"},
        {"a point with missing members reads 0",
         "push \"p\" 0\ninitobject\nsetvariable\npush \"p\"\ngetvariable\npush 1 "
         "\"_root.holder.inner\"\ngetvariable\npush \"localToGlobal\"\ncallmethod\npop\n" +
             trace_variable("p.x") + trace_variable("p.y"),
         "40\n0\n"},
    });
}

// One goto call and the state it must lead to. `args` is in the form `call` takes, so a text
// argument carries its own quotes.
struct GotoCase {
    const char* name;
    const char* args;
    const char* method;
    int frame;  // from 1, after the call
    // Expected after the call. For rows that stay on frame 2 it also decides the state the clip
    // starts in.
    int playState;
};

TEST(SpriteMethods, GotoTakesNumbersAndTextsOnly)
{
    // Frame 2 is the starting frame, so a row expecting 2 means that the playhead did not move.
    // The label "three" lies on the third frame, which gives the text, the number and the label
    // the same destination.
    const GotoCase cases[] = {
        {"the text of a number", "\"3\"", "gotoAndPlay", 3, SpriteInstance::kPlaying},
        {"a number", "3", "gotoAndPlay", 3, SpriteInstance::kPlaying},
        {"a label", "\"three\"", "gotoAndPlay", 3, SpriteInstance::kPlaying},
        {"true does nothing", "true", "gotoAndPlay", 2, SpriteInstance::kStopped},
        {"an unknown label does not play", "\"none\"", "gotoAndPlay", 2, SpriteInstance::kStopped},
        {"gotoAndStop to a number", "4", "gotoAndStop", 4, SpriteInstance::kStopped},
        {"gotoAndStop to an unknown label still stops", "\"none\"", "gotoAndStop", 2, SpriteInstance::kStopped},
        {"gotoAndStop with true does nothing", "true", "gotoAndStop", 2, SpriteInstance::kPlaying},
    };
    for (const GotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMovie movie(kMethodsMovie);
        SpriteInstance* clip = child_sprite(movie.root(), "clip");
        ASSERT_NE(clip, nullptr);
        // Start on frame 2, in the state the case must leave alone.
        clip->gotoFrame(1);
        // Frame 2 doubles as the mark for a call that goes nowhere, so a row that really jumps to
        // frame 2 could not be told apart here.
        const bool leftAlone = c.frame == 2;
        // Set after gotoFrame so that the chosen state holds whatever that jump did to it. Rows
        // that move start stopped, so gotoAndPlay has to set the clip playing itself; the ignored
        // gotoAndStop starts playing, so a stop would show.
        clip->setPlayState(leftAlone && c.playState == SpriteInstance::kPlaying ? SpriteInstance::kPlaying
                                                                                : SpriteInstance::kStopped);
        movie.output();
        EXPECT_EQ(run_script(movie, discard(call("_root.clip", c.method, c.args))), "");
        // getCurrentFrame counts from 0 and the table from 1, as scripts do.
        EXPECT_EQ(clip->getCurrentFrame() + 1, c.frame);
        EXPECT_EQ(clip->getPlayState(), c.playState);
    }

    LoadedMovie movie(kMethodsMovie);
    SpriteInstance* clip = child_sprite(movie.root(), "clip");
    ASSERT_NE(clip, nullptr);
    clip->gotoFrame(1);
    movie.output();
    // NaN (0 / 0) goes nowhere and leaves the play state.
    EXPECT_EQ(run_script(movie,
                         "push 0 0\ndivide\npush 1 \"_root.clip\"\ngetvariable\npush \"gotoAndPlay\"\n"
                         "callmethod\npop\n"),
              "");
    EXPECT_EQ(clip->getCurrentFrame(), 1);
    EXPECT_EQ(clip->getPlayState(), SpriteInstance::kStopped);
    // A missing argument is reported for each method, in the order of the calls, and does not end
    // the script.
    EXPECT_EQ(
        run_script(movie, discard(call("_root.clip", "gotoAndPlay")) + discard(call("_root.clip", "gotoAndStop"))),
        "error: sprite_goto_and_play needs one arg\nerror: sprite_goto_and_stop needs one arg\n");

    // From here the scripts build on one another: nextFrame moves from index 1 to 2, play sets the
    // clip going, and prevFrame returns to index 1 and stops it again. Changing their order would
    // change the expected values.
    EXPECT_EQ(run_script(movie, discard(call("_root.clip", "nextFrame"))), "");
    EXPECT_EQ(clip->getCurrentFrame(), 2);
    EXPECT_EQ(run_script(movie, discard(call("_root.clip", "play"))), "");
    EXPECT_EQ(clip->getPlayState(), SpriteInstance::kPlaying);
    EXPECT_EQ(run_script(movie, discard(call("_root.clip", "prevFrame"))), "");
    EXPECT_EQ(clip->getCurrentFrame(), 1);
    EXPECT_EQ(clip->getPlayState(), SpriteInstance::kStopped);
}

// Values whose 1-based frame number has no 32-bit 0-based frame: each
// pushes one value; `methodsSkip` when gotoAndPlay and gotoAndStop ignore
// it (only texts and numbers other than NaN are taken).
struct FrameValueCase {
    const char* name;
    // Source that leaves exactly one value; the test appends the rest of the call behind it.
    const char* push;
    bool methodsSkip;
};

// The two limits fail at different points: 2^31 does not fit a signed 32-bit number at all, while
// -2^31 does fit but the step to a 0-based index, -2147483649, does not. Every value goes through
// gotoAndPlay, gotoAndStop, the GotoFrame2 action and the Call action, and the clip must stay on
// index 1 each time.
TEST(SpriteMethods, FrameNumbersWithoutAFrameIndexGoNowhere)
{
    // The number NaN is ignored by the methods, but the text "NaN" is not: being a text it is
    // accepted and then found to name no frame.
    const FrameValueCase cases[] = {
        {"NaN", "push 0 0\ndivide\n", true},
        {"+Infinity", "push 1 0\ndivide\n", false},
        {"-Infinity", "push -1 0\ndivide\n", false},
        {"2^31", "push 2147483648.0\n", false},
        {"-2^31", "push -2147483648.0\n", false},
        {"undefined", "push undefined\n", true},
        {"the text NaN", "push \"NaN\"\n", false},
        {"the text Infinity", "push \"Infinity\"\n", false},
        {"the text 2147483648", "push \"2147483648\"\n", false},
        {"the text -2147483648", "push \"-2147483648\"\n", false},
    };
    const char* const methods[] = {"gotoAndPlay", "gotoAndStop"};
    for (const FrameValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Held as a std::string so that the literals below can be joined to it with +.
        const std::string push = c.push;
        for (const char* method : methods) {
            SCOPED_TRACE(method);
            LoadedMovie movie(kMethodsMovie);
            SpriteInstance* clip = child_sprite(movie.root(), "clip");
            ASSERT_NE(clip, nullptr);
            clip->gotoFrame(1);
            // Starts playing so that both outcomes can be seen: an ignored value leaves it
            // playing, and an accepted one without a frame stops it, even through gotoAndPlay.
            clip->setPlayState(SpriteInstance::kPlaying);
            movie.output();
            EXPECT_EQ(run_script(movie, push + "push 1 \"_root.clip\"\ngetvariable\npush \"" + method +
                                            "\"\ncallmethod\npop\n"),
                      "");
            EXPECT_EQ(clip->getCurrentFrame(), 1);
            // A goto to no frame stops the clip.
            EXPECT_EQ(clip->getPlayState(), c.methodsSkip ? SpriteInstance::kPlaying : SpriteInstance::kStopped);
        }
        {
            // GotoFrame2 with the play flag: no frame, then playing.
            LoadedMovie movie(kMethodsMovie);
            SpriteInstance* clip = child_sprite(movie.root(), "clip");
            ASSERT_NE(clip, nullptr);
            clip->gotoFrame(1);
            // Starts stopped, the reverse of the method check above, because here an accepted
            // value sets the clip playing although the playhead stays.
            clip->setPlayState(SpriteInstance::kStopped);
            movie.output();
            EXPECT_EQ(run_script(movie, "settarget \"clip\"\n" + push + "gotoframe2 1\nsettarget \"\"\n"), "");
            EXPECT_EQ(clip->getCurrentFrame(), 1);
            // Matches the rows by their exact names, so renaming "NaN" or "undefined" in the table
            // would change what is expected here. "the text NaN" is a different name and counts as
            // accepted.
            const bool skipped = std::string(c.name) == "NaN" || std::string(c.name) == "undefined";
            EXPECT_EQ(clip->getPlayState(), skipped ? SpriteInstance::kStopped : SpriteInstance::kPlaying);
        }
        {
            // Call names no frame of the clip.
            LoadedMovie movie(kMethodsMovie);
            SpriteInstance* clip = child_sprite(movie.root(), "clip");
            ASSERT_NE(clip, nullptr);
            clip->gotoFrame(1);
            movie.output();
            const std::string printed =
                run_script(movie, "settarget \"clip\"\n" + push + "call\nsettarget \"\"\npush \"after\"\ntrace\n");
            // Looks only for the end of the message; the text in front of it is left open because
            // it is not compared for the different values.
            EXPECT_NE(printed.find("-- unknown frame\n"), std::string::npos) << printed;
            // The last six characters are the traced word and its newline. They show that the
            // script goes on after the failed Call and that nothing is printed later.
            EXPECT_EQ(printed.substr(printed.size() - 6), "after\n");
            EXPECT_EQ(clip->getCurrentFrame(), 1);
        }
    }
}

TEST(SpriteMethods, DraggingAndFrameRate)
{
    LoadedMovie movie(kMethodsMovie);
    SpriteInstance* clip = child_sprite(movie.root(), "clip");
    ASSERT_NE(clip, nullptr);
    // Only the lock flag, left and top are given. Two bounds are enough to switch the constraint
    // on, and the missing right and bottom come out as 9999.
    EXPECT_EQ(run_script(movie, discard(call("_root.clip", "startDrag", "true 0 0"))), "");
    swfcore::DragState state;
    movie.movie->getDragState(state);
    EXPECT_EQ(state.target.get(), clip);
    EXPECT_TRUE(state.lockCenter);
    EXPECT_TRUE(state.constrain);
    EXPECT_EQ(state.xMin, 0.0f);
    EXPECT_EQ(state.yMin, 0.0f);
    EXPECT_EQ(state.xMax, 9999.0f);
    EXPECT_EQ(state.yMax, 9999.0f);

    // Only the dragged clip ends its drag.
    run_script(movie, discard(call("_root.holder", "stopDrag")));
    EXPECT_EQ(movie.movie->getDragCharacter(), clip);
    run_script(movie, discard(call("_root.clip", "stopDrag")));
    EXPECT_EQ(movie.movie->getDragCharacter(), nullptr);

    // A new drag without arguments must clear both flags. `state` is reused and still holds true
    // for both, so the check also shows that getDragState writes them again.
    run_script(movie, discard(call("_root.clip", "startDrag")));
    movie.movie->getDragState(state);
    EXPECT_FALSE(state.lockCenter);
    EXPECT_FALSE(state.constrain);

    // The second call has two arguments and must be ignored: the period stays 1/25 s instead of
    // becoming 1/5 s. The movie itself was loaded at 10 frames per second.
    run_script(movie, discard(call("_root", "setFPS", "25")) + discard(call("_root", "setFPS", "5 6")));
    EXPECT_FLOAT_EQ(movie.movie->getFramePeriod(), 1.0f / 25.0f);
}

// The canvas of a drawing as text: fills, lines and paths with their edges.
std::string canvas_text(swfcore::Canvas* canvas)
{
    // A sprite without a canvas yields a readable text, so a comparison fails with a message
    // instead of a null access.
    if (canvas == nullptr) {
        return "no canvas";
    }
    std::ostringstream out;
    for (const swfcore::FillStyle& fill : canvas->getCanvasFillStyles()) {
        // The casts make the colour channels print as numbers even if their type is a byte, which
        // a stream would write as a character.
        out << "fill " << int(fill.color.r) << "," << int(fill.color.g) << "," << int(fill.color.b) << ","
            << int(fill.color.a) << "; ";
    }
    for (const swfcore::LineStyle& line : canvas->getCanvasLineStyles()) {
        out << "line " << line.width << " " << int(line.color.r) << "," << int(line.color.g) << "," << int(line.color.b)
            << "," << int(line.color.a) << "; ";
    }
    for (const swfcore::Path& path : canvas->getCanvasPaths()) {
        // A path prints as fill0/fill1/line and its start point. The style numbers count from 1
        // and 0 means none, so `path 1/0/0 0,0` uses the first fill, has no line and starts at the
        // origin.
        out << "path " << path.fill0 << "/" << path.fill1 << "/" << path.line << " " << path.ax << "," << path.ay;
        for (const swfcore::Edge& edge : path.edges) {
            // Each edge gives its control point and then its end point, in twips.
            out << " " << edge.cx << "," << edge.cy << "," << edge.ax << "," << edge.ay;
        }
        out << "; ";
    }
    return out.str();
}

swfcore::Canvas* sprite_canvas(LoadedMovie& movie)
{
    return movie.root()->getCanvas();
}

// `expected` is in the format of `canvas_text`, including the semicolon and space after each item.
struct DrawingCase {
    const char* name;
    std::string script;
    const char* expected;
};

// Alpha is a percentage that is cut down to a byte: 50 gives 127 (127.5 without its fraction), and
// 200 is first limited to 100 and gives 255. A line width of 300 is limited to 255. Setting a
// style already opens a path at the origin, before anything is drawn.
TEST(SpriteMethods, DrawingStyles)
{
    const DrawingCase cases[] = {
        {"half alpha", discard(call("_root", "beginFill", "0xFF0000 50")), "fill 255,0,0,127; path 1/0/0 0,0; "},
        {"alpha limited to 100", discard(call("_root", "beginFill", "16711680 200")),
         "fill 255,0,0,255; path 1/0/0 0,0; "},
        {"no argument: opaque black", discard(call("_root", "beginFill")), "fill 0,0,0,255; path 1/0/0 0,0; "},
        {"a wide line is limited", discard(call("_root", "lineStyle", "300")), "line 255 0,0,0,255; path 0/0/1 0,0; "},
        {"a line with colour and alpha", discard(call("_root", "lineStyle", "2 255 50")),
         "line 2 0,0,255,127; path 0/0/1 0,0; "},
    };
    for (const DrawingCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMovie movie(kMethodsMovie);
        movie.output();
        std::string script = c.script;
        // The assembler reads integers; hexadecimal is spelt out here.
        const size_t hex = script.find("0xFF0000");
        // 0xFF0000 is 255 * 65536 = 16711680, and 8 is the length of the hexadecimal spelling.
        // Only the first occurrence is replaced, which is enough for the table above.
        if (hex != std::string::npos) {
            script.replace(hex, 8, "16711680");
        }
        EXPECT_EQ(run_script(movie, script), "");
        EXPECT_EQ(canvas_text(sprite_canvas(movie)), c.expected);
    }

    // lineStyle() ends the line: what is drawn next has no line.
    LoadedMovie movie(kMethodsMovie);
    run_script(movie, discard(call("_root", "lineStyle", "3")) + discard(call("_root", "lineStyle")) +
                          discard(call("_root", "lineTo", "10 0")));
    swfcore::Canvas* canvas = sprite_canvas(movie);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->getCurrentLine(), 0);
    // Must be an assertion that ends the test, since size() - 1 in the next line has no valid
    // index when there are no paths.
    ASSERT_GT(canvas->getCanvasPaths().size(), 0);
    EXPECT_EQ(canvas->getCanvasPaths()[canvas->getCanvasPaths().size() - 1].line, 0);

    // clear takes the canvas away; the next drawing starts a new one.
    run_script(movie, discard(call("_root", "clear")));
    // Display list depth 16384 corresponds to script depth 0. The canvas of the root is looked for
    // there, and the place must be empty after clear.
    EXPECT_EQ(movie.root()->getDisplayList().getCharacterAtDepth(16384), nullptr);
}

// Sends the same drawing through the clip's own methods and through a graphics object, then
// compares both canvases as text. A change to one of the two routes that does not reach the other
// shows up as a difference.
TEST(SpriteMethods, DrawingMatchesTheGraphicsCalls)
{
    const std::string drawing =
        discard(call("_root.clip", "lineStyle", "4 65280 100")) + discard(call("_root.clip", "beginFill", "255 100")) +
        discard(call("_root.clip", "moveTo", "10 10")) + discard(call("_root.clip", "lineTo", "50 10")) +
        discard(call("_root.clip", "curveTo", "60 30 50 50")) + discard(call("_root.clip", "lineTo", "10")) +
        discard(call("_root.clip", "lineTo", "10 10")) + discard(call("_root.clip", "endFill"));
    // Must stay the same sequence as `drawing`, except for alpha, which is 0 to 100 for the clip
    // methods and 0 to 1 here. The lineTo with a single argument is in both on purpose of the
    // comparison: the two routes have to treat it alike.
    const std::string graphics = discard(call("g", "lineStyle", "4 65280 1")) +
                                 discard(call("g", "beginFill", "255 1")) + discard(call("g", "moveTo", "10 10")) +
                                 discard(call("g", "lineTo", "50 10")) + discard(call("g", "curveTo", "60 30 50 50")) +
                                 discard(call("g", "lineTo", "10")) + discard(call("g", "lineTo", "10 10")) +
                                 discard(call("g", "endFill"));

    LoadedMovie movie(kMethodsMovie);
    SpriteInstance* clip = child_sprite(movie.root(), "clip");
    SpriteInstance* holder = child_sprite(movie.root(), "holder");
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(holder, nullptr);
    swfcore::ASObject* g = holder->getGraphics();
    ASSERT_NE(g, nullptr);
    // Publishes the graphics object as a variable of the root, so that the scripts can reach it
    // under the path `g`. It belongs to `holder`, which keeps its canvas apart from that of
    // `clip`.
    movie.root()->setMemberByName(String("g"), swfcore::ASValue(g));
    EXPECT_EQ(run_script(movie, drawing + graphics), "");
    swfcore::Canvas* graphicsCanvas = static_cast<swfcore::ASGraphics*>(g)->getCanvas();
    const std::string drawn = canvas_text(clip->getCanvas());
    // 65280 is 255 * 256, pure green, and full alpha gives 255. This check and the next one keep
    // the final comparison from passing on two empty drawings.
    EXPECT_NE(drawn.find("line 4 0,255,0,255; "), std::string::npos) << drawn;
    // The canvas holds twips, 20 to the pixel: curveTo(60, 30, 50, 50) becomes control point
    // 1200,600 and end point 1000,1000.
    EXPECT_NE(drawn.find(" 1200,600,1000,1000"), std::string::npos) << drawn;
    EXPECT_EQ(drawn, canvas_text(graphicsCanvas));
}

// With neither a target sprite nor arguments, a method may answer only undefined or false and must
// print nothing. Since several of them report a wrong argument count, this also requires that the
// sprite is checked before the arguments.
TEST(SpriteMethods, EveryMethodWithoutATargetSpriteDoesNothing)
{
    // Declared before the player so that it is destroyed after it; its host also collects the
    // prints checked at the end.
    swftest::ScopedLibrary library;
    swfcore::Player player;
    player.initGlobals();
    // Kept by hand: a method added to the sprite table is covered here only once its name is
    // listed too.
    const char* names[] = {"play",
                           "stop",
                           "nextFrame",
                           "prevFrame",
                           "gotoAndPlay",
                           "gotoAndStop",
                           "getBytesLoaded",
                           "getBytesTotal",
                           "getDepth",
                           "getNextHighestDepth",
                           "getInstanceAtDepth",
                           "swapDepths",
                           "createEmptyMovieClip",
                           "createTextField",
                           "duplicateMovieClip",
                           "attachMovie",
                           "removeMovieClip",
                           "hitTest",
                           "getBounds",
                           "localToGlobal",
                           "globalToLocal",
                           "startDrag",
                           "stopDrag",
                           "loadMovie",
                           "unloadMovie",
                           "setFPS",
                           "beginFill",
                           "endFill",
                           "lineStyle",
                           "moveTo",
                           "lineTo",
                           "curveTo",
                           "clear"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        swfcore::ASValue method;
        // An assertion, so a name that is absent from the table ends the whole test and not just
        // this round.
        ASSERT_TRUE(swfcore::get_builtin_method(swfcore::kSpriteMethods, String(name), &method));
        swfcore::ASValue result;
        // Only the result and the argument count are filled in; no object or environment is set.
        // The variable hides the helper `call` inside this loop.
        swfcore::FunctionCall call;
        call.result = &result;
        call.nargs = 0;
        swfcore::ASFunction* function = method.toFunction();
        ASSERT_NE(function, nullptr);
        function->call(call);
        EXPECT_TRUE(result.isUndefined() || (result.tag() == swfcore::ASValue::kBoolean && !result.toBool()));
    }
    EXPECT_TRUE(library.host.prints.empty());
}

TEST(SpriteMethods, GlobalMovieClipAndFlashGeom)
{
    LoadedMovie movie(kMethodsMovie);
    // Done before the script runs, since the clip made by `new MovieClip` is expected to have the
    // player's root movie as its parent and root sprite.
    movie.player.setRootMovie(movie.movie.get());
    movie.output();
    EXPECT_EQ(run_script(movie, assign("m", "push 0 \"MovieClip\"\nnewobject\n") +
                                    "push \"m\"\ngetvariable\ntypeof\ntrace\n" + trace(call("m", "getDepth")) +
                                    trace(call("m", "getNextHighestDepth"))),
              "object\n-16384\n0\n");
    // The value is fetched from the root because the script stored it there as `m`.
    swfcore::ASValue made;
    ASSERT_TRUE(movie.root()->getMemberByName(String("m"), made));
    SpriteInstance* sprite = static_cast<SpriteInstance*>(made.toObject());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getParent(), movie.root());
    EXPECT_EQ(sprite->getRootSprite(), movie.root());
    EXPECT_EQ(sprite->getId(), 0);
    // The new clip knows its parent but the parent does not display it. Having no place in the
    // display list fits the depth of -16384 printed above, which stands for display list depth 0.
    EXPECT_EQ(movie.root()->getDisplayList().indexOf(sprite), -1);

    // The constructor arguments are pushed in reverse, so `4 3 2` means Point(3, 4) with two
    // arguments. The loop takes names from enumerate2 until it meets the null that ends them, and
    // the last pop removes that null. An enumerable member of `flash` would be printed before
    // `end`.
    EXPECT_EQ(run_script(movie,
                         "push \"p\" 4 3 2 \"flash\"\ngetvariable\npush \"geom\"\ngetmember\npush \"Point\"\n"
                         "newmethod\nsetvariable\n" +
                             trace_variable("p.x") + trace_variable("p.y") +
                             // geom is not enumerated.
                             "push \"flash\"\ngetvariable\nenumerate2\nenum_loop:\npushduplicate\npush null\n"
                             "equals2\nif enum_done\ntrace\njump enum_loop\nenum_done:\npop\npush \"end\"\n"
                             "trace\n"),
              "3\n4\nend\n");
}

}  // namespace sprite_methods_test
