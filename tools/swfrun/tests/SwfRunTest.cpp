#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ShellQuote.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

using swfruntest::json_text;
using swfruntest::quoted;

// Runs a tool of ours and fails the test unless it succeeds.
void tool(const std::string& command)
{
    const zktest::CommandOutcome outcome = zktest::RunCommand(command);
    ASSERT_EQ(outcome.exitCode, 0) << command << "\n" << outcome.output;
}

// What the runner prints on standard output (errors thrown away), and its
// exit status.
zktest::CommandOutcome swfrun(const std::string& arguments)
{
    return zktest::RunCommand("{ " + quoted(SWFRUN_PROGRAM) + " " + arguments + " 2>/dev/null; }");
}

// Each assembled program runs in every input form and prints its expected
// output.
TEST(SwfRun, ProgramsPrintTheirExpectedOutputInEveryForm)
{
    for (const char* program : {"hello", "stops", "packages"}) {
        SCOPED_TRACE(program);
        zktest::TempFolder dir("swfrun");
        const std::string source = std::string(SWFRUN_FIXTURES) + "/" + program + ".abcs";
        const std::string expected = read_file(std::string(SWFRUN_FIXTURES) + "/" + program + ".out");
        const std::string abc = dir / "block.abc";
        const std::string opt = dir / "block.opt";
        tool(quoted(ABCASM_PROGRAM) + " " + quoted(source) + " " + quoted(abc));
        tool(quoted(ABCASM_PROGRAM) + " --optimized " + quoted(source) + " " + quoted(opt));
        tool(quoted(SWFWRITE_PROGRAM) + " " + quoted(dir / "fws.swf") + " --abc " + quoted(abc) + " main --frame");
        tool(quoted(SWFWRITE_PROGRAM) + " --compress " + quoted(dir / "cws.swf") + " --abc " + quoted(abc) +
             " main --frame");
        tool(quoted(SWFWRITE_PROGRAM) + " " + quoted(dir / "opt.swf") + " --abc-opt " + quoted(opt) + " main --frame");
        // A DoABC body: the flags word, the name, then the block.
        dir.Write("body.bin", std::string("\1\0\0\0main\0", 9) + read_file(abc));
        const struct {
            const char* name;
            std::string arguments;
        } forms[] = {
            {"raw block", quoted(abc)},
            {"raw block, optimized layout", "--optimized " + quoted(opt)},
            {"DoABC body", quoted(dir / "body.bin")},
            {"FWS movie", "--frames 2 " + quoted(dir / "fws.swf")},
            {"CWS movie", quoted(dir / "cws.swf")},
            {"movie with a tag 300", quoted(dir / "opt.swf")},
        };
        for (const auto& form : forms) {
            SCOPED_TRACE(form.name);
            const zktest::CommandOutcome outcome = swfrun(form.arguments);
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(outcome.output, expected);
        }
    }
}

// The two-frame timeline loops: its first frame's action runs on the first
// and the third frame.
TEST(SwfRun, RunsTheFrameActionsOfAMovieWithoutBytecode)
{
    zktest::TempFolder dir("swfrun");
    tool(quoted(AS2ASM_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/frames.as2") + " " +
         quoted(dir / "actions.bin"));
    tool(quoted(SWFWRITE_PROGRAM) + " --as2 " + quoted(dir / "as2.swf") + " --action " + quoted(dir / "actions.bin") +
         " --frame --frame");
    const zktest::CommandOutcome outcome = swfrun("--frames 3 " + quoted(dir / "as2.swf"));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, read_file(std::string(SWFRUN_FIXTURES) + "/frames.out"));
}

// A movie made by swf-build: a child sprite whose own timeline moves its
// shape, a second shape placed on frame 1 as a clip layer, and the loop
// back to frame 0 that removes it; the display list after every frame.
TEST(SwfRun, DumpsTheDisplayListAfterEveryFrame)
{
    zktest::TempFolder dir("swfrun");
    tool(quoted(SWF_BUILD_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/timeline.json") + " " +
         quoted(dir / "timeline.swf"));
    const zktest::CommandOutcome outcome = swfrun("--frames 3 --dump-display-list " + quoted(dir / "timeline.swf"));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, read_file(std::string(SWFRUN_FIXTURES) + "/timeline.out"));
}

// A program that loops for ever ends once its instructions are spent.
TEST(SwfRun, AnInstructionBudgetEndsAProgramThatLoops)
{
    zktest::TempFolder dir("swfrun");
    const std::string abc = dir / "block.abc";
    tool(quoted(ABCASM_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/loops.abcs") + " " + quoted(abc));
    const zktest::CommandOutcome outcome = swfrun("--instructions 10000 " + quoted(abc));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "before\n");
}

// Standard output and standard error of one run, apart.
struct Streams {
    int exitCode;
    std::string out;
    std::string errors;
};

Streams swfrun_streams(const std::string& arguments, zktest::TempFolder& dir)
{
    const zktest::CommandOutcome outcome = zktest::RunCommand("{ " + quoted(SWFRUN_PROGRAM) + " " + arguments + " 2>" +
                                                              quoted(dir / "errors.txt") + "; }");
    return {outcome.exitCode, outcome.output, read_file(dir / "errors.txt")};
}

// The class SymbolClass links to the movie is constructed on the root after
// the entry script; an exception nothing catches is reported on standard
// error and the movie still counts as run.
TEST(SwfRun, ConstructsTheMoviesClassAndReportsWhatItLeavesUncaught)
{
    zktest::TempFolder dir("swfrun");
    const std::string abc = dir / "block.abc";
    tool(quoted(ABCASM_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/document.abcs") + " " + quoted(abc));
    tool(quoted(SWFWRITE_PROGRAM) + " " + quoted(dir / "doc.swf") + " --abc " + quoted(abc) +
         " main --symbol 0 Doc --frame");
    const Streams run = swfrun_streams(quoted(dir / "doc.swf"), dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, read_file(std::string(SWFRUN_FIXTURES) + "/document.out"));
    EXPECT_NE(run.errors.find("uncaught exception in constructor: no stage"), std::string::npos) << run.errors;
}

// The movie's own class and a class SymbolClass binds to a sprite its
// timeline places: the entry script runs, then the root's constructor, whose
// super() builds the first frame, in which the sprite is placed, named and
// constructed; the frame script the constructor adds runs after it, and
// again when the two-frame timeline comes back to its first frame. Each
// constructor runs once.
TEST(SwfRun, ConstructsTheMoviesClassAndTheClassesBoundToItsSprites)
{
    zktest::TempFolder dir("swfrun");
    const std::string script = read_file(std::string(SWFRUN_FIXTURES) + "/bound.abcs");
    dir.Write("bound.json", R"({"version": 10, "as3": true, "width": 100, "height": 100, "rate": 10, "tags": [)"
                            R"({"type": "abc", "name": "main", "script": )" +
                                json_text(script) +
                                R"(}, {"type": "sprite", "id": 5, "tags": [{"type": "frame"}]},)"
                                R"( {"type": "symbols", "entries": [[5, "Ball"], [0, "Doc"]]},)"
                                R"( {"type": "place", "depth": 1, "id": 5, "name": "ball"},)"
                                R"( {"type": "frame"}, {"type": "frame"}]})");
    tool(quoted(SWF_BUILD_PROGRAM) + " " + quoted(dir / "bound.json") + " " + quoted(dir / "bound.swf"));
    const Streams run = swfrun_streams("--frames 4 " + quoted(dir / "bound.swf"), dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, read_file(std::string(SWFRUN_FIXTURES) + "/bound.out"));
    EXPECT_EQ(run.errors, "");
}

// A movie whose own class is a MovieClip builds its tree from script-made
// sprites: a child moved into another keeps its scale and takes depth
// 16384 there, addChildAt puts a child under the others without renumbering
// depths, and a cycle is refused; the root sits under the Stage.
TEST(SwfRun, DumpsATreeThatScriptsBuild)
{
    zktest::TempFolder dir("swfrun");
    const std::string abc = dir / "block.abc";
    tool(quoted(ABCASM_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/display.abcs") + " " + quoted(abc));
    tool(quoted(SWFWRITE_PROGRAM) + " " + quoted(dir / "display.swf") + " --abc " + quoted(abc) +
         " main --symbol 0 Main --frame");
    const Streams run = swfrun_streams("--dump-display-list " + quoted(dir / "display.swf"), dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, read_file(std::string(SWFRUN_FIXTURES) + "/display.out"));
    EXPECT_EQ(run.errors, "");
}

// Standard output holds only what scripts trace: the player's messages (a
// tag it has no loader for, an instruction it leaves out) go to standard
// error, in both script languages.
TEST(SwfRun, TheStandardOutputHoldsOnlyWhatScriptsTrace)
{
    zktest::TempFolder dir("swfrun");
    dir.Write("as2.json", R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [)"
                          R"({"type": "raw", "code": 93, "bytes": [1, 2, 3]},)"
                          R"( {"type": "action", "script": "push \"first\"\ntrace"},)"
                          R"( {"type": "raw", "code": 93, "bytes": [4]},)"
                          R"( {"type": "action", "script": "push \"second\"\ntrace"}, {"type": "frame"}]})");
    tool(quoted(SWF_BUILD_PROGRAM) + " " + quoted(dir / "as2.json") + " " + quoted(dir / "as2.swf"));
    const Streams as2 = swfrun_streams(quoted(dir / "as2.swf"), dir);
    EXPECT_EQ(as2.exitCode, 0);
    EXPECT_EQ(as2.out, "first\nsecond\n");
    EXPECT_NE(as2.errors.find("no tag loader for type 93"), std::string::npos) << as2.errors;

    const std::string abc = dir / "block.abc";
    tool(quoted(ABCASM_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/stops.abcs") + " " + quoted(abc));
    tool(quoted(SWFWRITE_PROGRAM) + " " + quoted(dir / "as3.swf") + " --abc " + quoted(abc) + " main --frame");
    const Streams as3 = swfrun_streams(quoted(dir / "as3.swf"), dir);
    EXPECT_EQ(as3.exitCode, 0);
    EXPECT_EQ(as3.out, read_file(std::string(SWFRUN_FIXTURES) + "/stops.out"));
    EXPECT_NE(as3.errors.find("TODO opcode"), std::string::npos) << as3.errors;
}

// Buttons whose records show buttons make their children in their
// constructors: a button that shows itself, and a chain of 24 buttons each
// showing the next twice (16 million children), are cut short with one
// error line instead of running for ever.
TEST(SwfRun, ButtonsThatShowButtonsWithoutEndAreCutShort)
{
    zktest::TempFolder dir("swfrun");
    const std::string head = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [)";
    const std::string tail = R"({"type": "place", "id": 1, "depth": 1}, {"type": "frame"}]})";
    std::string chain;
    for (int id = 1; id <= 24; ++id) {
        const std::string next = std::to_string(id + 1);
        chain += R"({"type": "button", "id": )" + std::to_string(id) + R"(, "records": [)" +
                 (id < 24 ? R"({"id": )" + next + R"(, "depth": 1, "states": ["up"]}, {"id": )" + next +
                                R"(, "depth": 2, "states": ["up"]})"
                          : std::string()) +
                 "]}, ";
    }
    dir.Write("self.json",
              head + R"({"type": "button", "id": 1, "records": [{"id": 1, "depth": 1, "states": ["up"]}]}, )" + tail);
    dir.Write("chain.json", head + chain + tail);
    for (const char* name : {"self", "chain"}) {
        SCOPED_TRACE(name);
        tool(quoted(SWF_BUILD_PROGRAM) + " " + quoted(dir / (std::string(name) + ".json")) + " " +
             quoted(dir / "movie.swf"));
        const Streams run = swfrun_streams("--frames 2 " + quoted(dir / "movie.swf"), dir);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "error: buttons nest too deeply or show too many children; character 1 shows none\n");
    }
}

// In a bytecode movie a placed sprite is constructed as a MovieClip, whose
// constructor builds its first frame: a sprite that places itself twice at
// one depth would double its levels down to the depth limit. The first
// refusal cuts the nested first frames, so the movie ends at once, with a
// few limit reports.
TEST(SwfRun, ABytecodeSpriteThatPlacesItselfTwiceStopsAtTheDepthLimit)
{
    zktest::TempFolder dir("swfrun");
    dir.Write("self.json",
              R"({"version": 10, "as3": true, "width": 100, "height": 100, "rate": 10, "tags": [)"
              R"({"type": "abc", "name": "main", "script": "method $m\nend\nbody $m\n  returnvoid\nend\n)"
              R"(script\n  init $m\nend\n"},)"
              R"( {"type": "sprite", "id": 5, "tags": [{"type": "place", "depth": 1, "id": 5, "name": "x"},)"
              R"( {"type": "place", "depth": 1, "id": 5, "name": "y"}, {"type": "frame"}]},)"
              R"( {"type": "place", "depth": 1, "id": 5, "name": "a"}, {"type": "frame"}]})");
    tool(quoted(SWF_BUILD_PROGRAM) + " " + quoted(dir / "self.json") + " " + quoted(dir / "self.swf"));
    const Streams run = swfrun_streams("--frames 2 " + quoted(dir / "self.swf"), dir);
    EXPECT_EQ(run.exitCode, 0);
    size_t reports = 0;
    for (size_t at = run.errors.find("call depth limit reached"); at != std::string::npos;
         at = run.errors.find("call depth limit reached", at + 1)) {
        ++reports;
    }
    EXPECT_GE(reports, 1u);
    EXPECT_LE(reports, 16u) << run.errors.substr(0, 400);
}

TEST(SwfRun, RefusedInputsExitWithAnErrorOnStandardError)
{
    zktest::TempFolder dir("swfrun");
    const std::string abc = dir / "block.abc";
    tool(quoted(ABCASM_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/hello.abcs") + " " + quoted(abc));
    tool(quoted(SWFWRITE_PROGRAM) + " " + quoted(dir / "fws.swf") + " --abc " + quoted(abc) + " main --frame");
    dir.Write("cut.swf", read_file(dir / "fws.swf").substr(0, 40));
    dir.Write("noise.bin", "this is no movie");
    dir.Write("bad.abc", std::string("\x10\0\x2e\0\x7f\x7f\x7f", 7));
    dir.Write("cws.swf", std::string("CWS\x0a\x40\0\0\0garbage", 15));
    tool(quoted(SWFWRITE_PROGRAM) + " " + quoted(dir / "refused.swf") + " --abc " + quoted(dir / "bad.abc") +
         " main --frame");
    const struct {
        const char* name;
        std::string arguments;
    } cases[] = {
        {"a missing file", quoted(dir / "missing.swf")},
        {"a movie cut inside a tag", quoted(dir / "cut.swf")},
        {"bytes of no known kind", quoted(dir / "noise.bin")},
        {"a block the player refuses", quoted(dir / "bad.abc")},
        {"a movie whose block the player refuses", quoted(dir / "refused.swf")},
        {"a compressed movie that does not inflate", quoted(dir / "cws.swf")},
        {"a bad command line", "--frames x " + quoted(abc)},
        {"a bad instruction budget", "--instructions -1 " + quoted(abc)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("{ " + quoted(SWFRUN_PROGRAM) + " " + c.arguments + " 2>&1 >/dev/null; }");
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_NE(outcome.output, "");
    }
}

}  // namespace

namespace {

// A button under a scripted cursor: the host's input events and the
// button's condition actions, in the order they happen.
TEST(SwfRun, ReplaysInputScriptsThroughTheHostObject)
{
    zktest::TempFolder dir("swfrun");
    tool(quoted(SWF_BUILD_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/button.json") + " " +
         quoted(dir / "button.swf"));
    const zktest::CommandOutcome clicked =
        swfrun("--frames 0 --input 'press@50,50 release' " + quoted(dir / "button.swf"));
    EXPECT_EQ(clicked.exitCode, 0);
    EXPECT_EQ(clicked.output, read_file(std::string(SWFRUN_FIXTURES) + "/button_click.out"));
    const zktest::CommandOutcome outside =
        swfrun("--frames 0 --input 'press@50,50 move@150,150 release' " + quoted(dir / "button.swf"));
    EXPECT_EQ(outside.exitCode, 0);
    EXPECT_EQ(outside.output, read_file(std::string(SWFRUN_FIXTURES) + "/button_outside.out"));
    EXPECT_EQ(swfrun("--input 'jump@1,1' " + quoted(dir / "button.swf")).exitCode, 2);
    EXPECT_EQ(swfrun("--input 'press@1' " + quoted(dir / "button.swf")).exitCode, 2);
}

}  // namespace

namespace swfrun_timer_test {

// A Timer made by the movie's entry script ticks on the runner's frames:
// the first frame starts it, the next three tick, then it completes.
TEST(SwfRun, ATimerTicksOnTheFramesOfAMovie)
{
    zktest::TempFolder dir("swfrun");
    const std::string abc = dir / "block.abc";
    tool(quoted(ABCASM_PROGRAM) + " " + quoted(std::string(SWFRUN_FIXTURES) + "/timer.abcs") + " " + quoted(abc));
    tool(quoted(SWFWRITE_PROGRAM) + " " + quoted(dir / "timer.swf") + " --abc " + quoted(abc) + " main --frame");
    const zktest::CommandOutcome outcome = swfrun("--frames 6 " + quoted(dir / "timer.swf"));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, read_file(std::string(SWFRUN_FIXTURES) + "/timer.out"));
}

}  // namespace swfrun_timer_test

namespace swfrun_load_movie_test {

using swfruntest::quoted;

// A script's loadMovie through the runner: a movie file takes the clip's
// place and runs its frames, a picture cannot replace the root, and a
// picture that is not there leaves the clip.
TEST(SwfRun, LoadMovieReplacesTheClipByTheLoadedMovie)
{
    zktest::TempFolder dir("swfrun");
    dir.Write("loaded.json", R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
        {"type": "action", "script": "push \"loaded frame 1\"\ntrace"}, {"type": "frame"},
        {"type": "action", "script": "push \"loaded frame 2\"\ntrace\nstop"}, {"type": "frame"}]})");
    // The runner reads paths as they are given: the scripts name the files
    // in the test's folder by their full path.
    const std::string folder = dir / "";
    dir.Write("root.json", R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
        {"type": "sprite", "id": 1, "tags": [{"type": "frame"}]},
        {"type": "place", "depth": 1, "id": 1, "name": "kid"},
        {"type": "action", "script": "geturl \")" +
                               folder + R"(pic.png\" \"_root\"\ngeturl \")" + folder +
                               R"(missing.png\" \"kid\"\ngeturl \")" + folder + R"(loaded.swf\" \"kid\"\nstop"},
        {"type": "frame"}]})");
    for (const char* name : {"loaded", "root"}) {
        tool(quoted(SWF_BUILD_PROGRAM) + " " + quoted(dir / (std::string(name) + ".json")) + " " +
             quoted(dir / (std::string(name) + ".swf")));
    }
    const zktest::CommandOutcome outcome =
        zktest::RunCommand("{ " + quoted(SWFRUN_PROGRAM) + " --frames 3 " + quoted(dir / "root.swf") + " 2>" +
                           quoted(dir / "errors.txt") + "; }");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "loaded frame 1\nloaded frame 2\n");
    EXPECT_NE(read_file(dir / "errors.txt").find("character can't replace _root"), std::string::npos)
        << read_file(dir / "errors.txt");
}

}  // namespace swfrun_load_movie_test
