// Scripts and timelines that would run without end: each stops at the call
// depth limit or at the instruction budget with its one-line report, and the
// Player is left ready for the next script.
#include <gtest/gtest.h>

#include <string>

#include "As2TestSupport.h"
#include "MovieTestSupport.h"
#include "swfcore/script/Player.h"

namespace as2_runaway_test {

using swftest::As2Movie;
using swftest::LoadedMovie;

const char kDepthLimit[] = "error: call depth limit reached\n";
const char kBudgetSpent[] = "error: script instruction budget spent\n";

int32_t count_of(const std::string& text, const std::string& part)
{
    int32_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// An ActionScript 2 movie of one frame whose action is `script`, after the
// tags of `tags` (a JSON list's elements).
std::string as2_movie(const std::string& tags, const std::string& script)
{
    std::string json = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [)";
    json += tags;
    if (!tags.empty()) {
        json += ", ";
    }
    if (!script.empty()) {
        Json::Value action;
        action["type"] = "action";
        action["script"] = script;
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        json += Json::writeString(writer, action) + ", ";
    }
    return json + R"({"type": "frame"}]})";
}

TEST(As2Runaway, AGetterThatReadsItsOwnPropertyEndsAtTheDepthLimit)
{
    // The getter is defined on the timeline, so it runs on the timeline's
    // environment, whose stack the reading action still points into.
    LoadedMovie movie(as2_movie("",
                                "definefunction \"g\" -> ge\n"
                                "push \"this\"\ngetvariable\npush \"prop\"\ngetmember\nreturn\n"
                                "ge: push \"o\" 0 \"Object\"\nnewobject\nsetvariable\n"
                                "push null \"g\"\ngetvariable\npush \"prop\" 3 \"o\"\ngetvariable\n"
                                "push \"addProperty\"\ncallmethod\npop\n"
                                "push \"o\"\ngetvariable\npush \"prop\"\ngetmember\ntrace\n"
                                "push \"done\"\ntrace"));
    movie.advance();
    EXPECT_EQ(movie.output(), std::string(kDepthLimit) + "undefined\ndone\n");
    EXPECT_EQ(movie.player.getCallDepth(), 0);
    EXPECT_EQ(movie.root()->getEnvironment()->stackSize(), 0);
}

TEST(As2Runaway, ASetterThatWritesItsOwnPropertyEndsAtTheDepthLimit)
{
    LoadedMovie movie(as2_movie("",
                                "definefunction \"s\" v -> se\n"
                                "push \"this\"\ngetvariable\npush \"prop\" \"v\"\ngetvariable\nsetmember\n"
                                "se: push \"o\" 0 \"Object\"\nnewobject\nsetvariable\n"
                                "push \"s\"\ngetvariable\npush null \"prop\" 3 \"o\"\ngetvariable\n"
                                "push \"addProperty\"\ncallmethod\npop\n"
                                "push \"o\"\ngetvariable\npush \"prop\" 5\nsetmember\n"
                                "push \"done\"\ntrace"));
    movie.advance();
    EXPECT_EQ(movie.output(), std::string(kDepthLimit) + "done\n");
    EXPECT_EQ(movie.player.getCallDepth(), 0);
}

TEST(As2Runaway, ASpriteCallingItsOwnFrameEndsAtTheDepthLimit)
{
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"a plain call", R"("push \"in\"\ntrace\npush 1\ncall")"},
        // The frame's buffer declares its names first, so every nested call
        // goes through the declaration again before it calls once more.
        {"through the frame's constant pool", R"("constantpool \"in\" \"_root\"\npush c8:0\ntrace\npush 1\ncall")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMovie movie(as2_movie(std::string(R"({"type": "sprite", "id": 5, "tags": [
                                    {"type": "action", "script": )") +
                                        c.script + R"(},
                                    {"type": "frame"}]},
                                  {"type": "place", "depth": 1, "id": 5, "name": "a"})",
                                    ""));
        movie.advance();
        const std::string printed = movie.output();
        // The frame's own run, then one nested call per level the limit
        // allows.
        EXPECT_EQ(count_of(printed, "in\n"), swfcore::Player::kMaxCallDepth + 1);
        EXPECT_EQ(count_of(printed, kDepthLimit), 1);
        EXPECT_EQ(movie.player.getCallDepth(), 0);
    }
}

TEST(As2Runaway, PlacementsAtAnOccupiedDepthStopNestingAtTheDepthLimit)
{
    // The root places the sprite twice at one depth, and the sprite places
    // itself twice at one depth of its own under two names: every placement
    // runs the newcomer's first frame while the occupant stays, so each
    // level would double the levels below it.
    LoadedMovie movie(as2_movie(R"({"type": "sprite", "id": 5, "tags": [
                                    {"type": "place", "depth": 1, "id": 5, "name": "x"},
                                    {"type": "place", "depth": 1, "id": 5, "name": "y"}, {"type": "frame"}]},
                                  {"type": "place", "depth": 1, "id": 5, "name": "a"},
                                  {"type": "place", "depth": 1, "id": 5, "name": "b"})",
                                "push \"placed\"\ntrace"));
    movie.advance();
    movie.advance();
    // One refused level for each of the root's placements, whose frame
    // runs on to its action.
    EXPECT_EQ(movie.output(), std::string(kDepthLimit) + kDepthLimit + "placed\n");
    EXPECT_EQ(movie.player.getCallDepth(), 0);
    EXPECT_GE(movie.root()->getDisplayList().size(), 1);
}

TEST(As2Runaway, ASpriteThatPlacesItselfStopsNestingAtTheDepthLimit)
{
    LoadedMovie movie(as2_movie(R"({"type": "sprite", "id": 5, "tags": [
                                    {"type": "place", "depth": 1, "id": 5}, {"type": "frame"}]},
                                  {"type": "place", "depth": 1, "id": 5, "name": "a"})",
                                ""));
    movie.advance();
    movie.advance();
    EXPECT_EQ(movie.output(), kDepthLimit);
    EXPECT_EQ(movie.player.getCallDepth(), 0);
    int32_t levels = 0;
    for (swfcore::Character* c = movie.root(); c != nullptr && c->is(swfcore::Character::kContainerId);
         c = static_cast<swfcore::DisplayObjectContainer*>(c)->getDisplayList().at(0)) {
        ++levels;
    }
    EXPECT_GT(levels, 2);
    EXPECT_LE(levels, swfcore::Player::kMaxCallDepth + 1);
}

TEST(As2Runaway, AReplacedClipWhoseUnloadSendsItsTimelineBackEnds)
{
    // Frame 2 replaces "a"; its unload handler takes the timeline back to
    // frame 1, whose undo would remove "a" again while it is leaving.
    LoadedMovie movie(R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
        {"type": "sprite", "id": 5, "tags": [{"type": "frame"}]},
        {"type": "sprite", "id": 6, "tags": [{"type": "frame"}]},
        {"type": "place", "depth": 1, "id": 5, "name": "a", "clipActions": [{"events": 4,
         "script": "push \"unload\"\ntrace\npush 1 1 \"_parent\"\ngetvariable\npush \"gotoAndStop\"\ncallmethod\npop"}]},
        {"type": "frame"},
        {"type": "place", "depth": 1, "id": 6, "name": "b"}, {"type": "frame"}]})");
    movie.advance();
    movie.advance();
    movie.advance();
    const std::string printed = movie.output();
    EXPECT_EQ(printed, "unload\n");
    EXPECT_EQ(movie.player.getCallDepth(), 0);
    EXPECT_EQ(swftest::dump_display_list(*movie.root()), "1:6 b (0,0)");
}

struct BudgetRow {
    const char* name;
    const char* source;
};

// Each loop runs for many times the budget before it ends by itself; the
// trace after it must not be reached.
const BudgetRow kBudgetRows[] = {
    {"a backward Jump",
     "push \"i\" 0\nsetvariable\n"
     "top: push \"i\" \"i\"\ngetvariable\nincrement\nsetvariable\n"
     "push \"i\"\ngetvariable\npush 200000\nless2\nnot\nif out\njump top\nout:\n"},
    {"an If loop",
     "push \"i\" 0\nsetvariable\n"
     "top: push \"i\" \"i\"\ngetvariable\nincrement\nsetvariable\n"
     "push \"i\"\ngetvariable\npush 200000\nless2\nif top\n"},
    {"recursive calls",
     "definefunction \"f\" n -> fe\n"
     "push \"n\"\ngetvariable\npush 1\nless2\nif out\n"
     "push \"n\"\ngetvariable\ndecrement\npush 1 \"f\"\ncallfunction\npop\n"
     "push \"n\"\ngetvariable\ndecrement\npush 1 \"f\"\ncallfunction\npop\n"
     "out: push 0\nreturn\n"
     "fe: push 16 1 \"f\"\ncallfunction\npop\n"},
    {"for-in over a big object",
     "push \"o\" 0 \"Object\"\nnewobject\nsetvariable\npush \"i\" 0\nsetvariable\n"
     "fill: push \"o\"\ngetvariable\npush \"m\" \"i\"\ngetvariable\nadd2\npush 1\nsetmember\n"
     "push \"i\" \"i\"\ngetvariable\nincrement\nsetvariable\n"
     "push \"i\"\ngetvariable\npush 2000\nless2\nif fill\n"
     "push \"k\" 0\nsetvariable\n"
     "again: push \"k\" \"k\"\ngetvariable\nincrement\nsetvariable\n"
     "push \"k\"\ngetvariable\npush 50\nless2\nnot\nif out\n"
     "push \"o\"\nenumerate\n"
     "next: storeregister 0\npush null\nequals2\nif again\njump next\nout:\n"},
    {"a while loop calling natives",
     "push \"i\" 0\nsetvariable\n"
     "top: push \"x\" 1.5 1 \"Math\"\ngetvariable\npush \"floor\"\ncallmethod\n"
     "setvariable\npush \"y\" \"x\" 1 \"String\"\ncallfunction\nsetvariable\n"
     "push \"i\" \"i\"\ngetvariable\nincrement\nsetvariable\n"
     "push \"i\"\ngetvariable\npush 100000\nless2\nif top\n"},
};

TEST(As2Runaway, TheInstructionBudgetEndsEveryLoopShape)
{
    for (const BudgetRow& row : kBudgetRows) {
        SCOPED_TRACE(row.name);
        As2Movie movie;
        movie.player.setInstructionBudget(50000);
        const std::string printed = movie.run(std::string(row.source) + "push \"after the loop\"\ntrace");
        EXPECT_EQ(printed, kBudgetSpent);
        EXPECT_EQ(movie.player.getInstructionBudget(), 0);
        EXPECT_EQ(movie.player.getCallDepth(), 0);
        // Later scripts find the budget spent too, and say nothing more.
        EXPECT_EQ(movie.run("push \"later\"\ntrace"), "");
        // A new budget lets scripts run again.
        movie.player.setInstructionBudget(-1);
        EXPECT_EQ(movie.run("push \"again\"\ntrace"), "again\n");
    }
}

TEST(As2Runaway, TheBudgetCountsEveryActionAlongTheWay)
{
    As2Movie movie;
    movie.player.setInstructionBudget(5);
    // Five actions run: the third trace finds the budget spent.
    EXPECT_EQ(movie.run("push \"a\"\ntrace\npush \"b\"\ntrace\npush \"c\"\ntrace"),
              std::string("a\nb\n") + kBudgetSpent);
}

}  // namespace as2_runaway_test
