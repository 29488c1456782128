/*
 * Plays small movies, most of them written as JSON tag lists, and compares the root's display list
 * and the traced output after each step. The timeline tests cover placing, looping, jumping
 * forward and backward, and the queue of frame actions that a jump leaves for the next advance.
 * The clip action tests check which handlers become members of a placed clip and how the event
 * records are read. Frames are counted from 0, and loading a movie already builds frame 0, so some
 * tests look at the list before the first advance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "swfcore/display/GenericCharacter.h"

namespace {

using swftest::dump_display_list;
using swftest::LoadedMovie;

// Two shapes (ids 1 and 2) and a header; `frames` is the root's tag list.
std::string movie_with(const std::string& frames, int version = 8)
{
    // The tag list is pasted in behind the two shapes, so it must hold at least one tag and must
    // not end in a comma. The shapes come first because a place tag looks its id up when it runs.
    return R"({"version": )" + std::to_string(version) +
           R"(, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
        {"type": "raw", "code": 2, "bytes": [1, 0]},
        {"type": "raw", "code": 2, "bytes": [2, 0]},
        )" +
           frames + "]}";
}

// The display list after each of `frames` advances, one line per frame.
std::string play(LoadedMovie& movie, int frames)
{
    // The dump is taken after the advance. The first advance still reports frame 0, since it runs
    // that frame's actions without leaving it, so n advances over a longer timeline show frames 0
    // to n - 1.
    std::string out;
    for (int i = 0; i < frames; ++i) {
        movie.advance();
        out += std::to_string(movie.root()->getCurrentFrame()) + ": " + dump_display_list(*movie.root()) + "\n";
    }
    return out;
}

// Golden per-frame dumps of small timelines.
TEST(Timeline, PlaysPlaceMoveReplaceAndRemoveTagsFrameByFrame)
{
    // A dumped child reads as depth:id, then its name if it has one, then its position in pixels.
    // Matrix offsets are in twentieths of a pixel, so 200 shows as 10 and the pair 400, 20 as
    // (20,1). In the first case the replacement gives no matrix and takes over the position
    // (20,1), but not the name. In the second, two children share depth 1, the later one in front,
    // and the replacement takes the place of the front one.
    const struct {
        const char* name;
        std::string frames;
        int advances;
        const char* expected;
    } cases[] = {
        {"place, move, replace and remove at one depth",
         R"({"type": "place", "depth": 3, "id": 1, "name": "a", "matrix": [1, 0, 0, 1, 200, 0]}, {"type": "frame"},
            {"type": "place", "depth": 3, "move": true, "matrix": [1, 0, 0, 1, 400, 20]}, {"type": "frame"},
            {"type": "place", "depth": 3, "id": 2, "move": true}, {"type": "frame"},
            {"type": "remove", "depth": 3}, {"type": "frame"})",
         4, "0: 3:1 a (10,0)\n1: 3:1 a (20,1)\n2: 3:2 (20,1)\n3: \n"},
        {"PlaceObject never replaces; PlaceObject2 does",
         R"({"type": "place", "version": 1, "depth": 1, "id": 1}, {"type": "place", "version": 1, "depth": 1, "id": 2},
            {"type": "frame"}, {"type": "place", "depth": 1, "id": 1, "name": "b"}, {"type": "frame"})",
         2, "0: 1:2 (0,0) 1:1 (0,0)\n1: 1:1 b (0,0) 1:1 (0,0)\n"},
        {"a move restores nothing it did not set: ratio and clip depth default to 0",
         R"({"type": "place", "depth": 2, "id": 1, "ratio": 32768}, {"type": "frame"},
            {"type": "place", "depth": 2, "move": true}, {"type": "frame"})",
         2, "0: 2:1 (0,0) r0.500008\n1: 2:1 (0,0)\n"},
        {"a loop keeps what frame 0 places again and drops later children",
         R"({"type": "place", "depth": 1, "id": 1}, {"type": "frame"},
            {"type": "place", "depth": 2, "id": 2}, {"type": "place", "depth": 1, "move": true,
             "matrix": [1, 0, 0, 1, 100, 0]}, {"type": "frame"})",
         3, "0: 1:1 (0,0)\n1: 1:1 (5,0) 2:2 (0,0)\n0: 1:1 (5,0)\n"},
    };
    // Every case loads its own movie, so no display list or frame number carries over. The ratio
    // case prints 32768 / 65535, which rounds to 0.500008. In the loop case the child at depth 1
    // stays at (5,0), where frame 1 moved it, although frame 0 places it without a matrix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMovie movie(movie_with(c.frames));
        EXPECT_EQ(play(movie, c.advances), c.expected);
    }
}

TEST(Timeline, ALoopKeepsTheChildrenThatScriptsMade)
{
    LoadedMovie movie(movie_with(R"({"type": "place", "depth": 1, "id": 1}, {"type": "frame"},
        {"type": "place", "depth": 2, "id": 2}, {"type": "frame"})"));
    // The child borrows the definition of shape 2 but carries the id 7, so the dump tells it apart
    // from the child that frame 1 places from the same shape.
    auto made = swftest::make_object<swfcore::GenericCharacter>(&movie.player, movie.definition->getCharacterDef(2),
                                                                movie.root(), 7);
    // Depth 16384 lies far from the depths 1 and 2 that the tags use. Back at frame 0 the loop
    // drops the child at depth 2, which frame 0 does not place, and must leave this one.
    movie.root()->getDisplayList().addDisplayObject(made.get(), 16384, false, nullptr, nullptr, 0.0f, 0);
    EXPECT_EQ(play(movie, 3),
              "0: 1:1 (0,0) 16384:7 (0,0)\n1: 1:1 (0,0) 2:2 (0,0) 16384:7 (0,0)\n"
              "0: 1:1 (0,0) 16384:7 (0,0)\n");
}

// Frame actions print the frame they belong to.
std::string traced_frames(int count)
{
    // Frame i places shape i % 2 + 1 at x = i + 1 pixels and traces "f" with its number, so both
    // the list and the output tell which frames ran. Frame 3 gives shape 2 at 80 / 20 = 4. The
    // backslashes sit in raw strings and so reach the JSON as its own escapes.
    std::string frames;
    for (int i = 0; i < count; ++i) {
        frames += R"({"type": "place", "depth": 1, "id": )" + std::to_string(i % 2 + 1) +
                  R"(, "matrix": [1, 0, 0, 1, )" + std::to_string(20 * (i + 1)) + R"(, 0]},
            {"type": "action", "script": "push \"f)" +
                  std::to_string(i) + R"(\"\ntrace"}, {"type": "frame"},)";
    }
    // Takes off the comma behind the last frame tag; this needs a count of at least 1, as an empty
    // string has nothing to pop.
    frames.pop_back();
    return frames;
}

TEST(Timeline, AForwardGotoRunsTheSkippedFramesWithoutTheirActions)
{
    LoadedMovie movie(movie_with(traced_frames(5)));
    movie.advance();
    EXPECT_EQ(movie.output(), "f0\n");
    // The jump applies the tags of frames 1 to 3 at once, so the list is right before the next
    // advance. Frames 1 and 2 never trace; the action of frame 3 is queued and runs with the next
    // advance. The jump also stops the sprite, which is why that advance stays on frame 3.
    EXPECT_TRUE(movie.root()->gotoFrame(3));
    EXPECT_EQ(dump_display_list(*movie.root()), "1:2 (4,0)");
    EXPECT_EQ(movie.output(), "");
    EXPECT_EQ(movie.root()->getPlayState(), swfcore::SpriteInstance::kStopped);
    movie.advance();
    EXPECT_EQ(movie.output(), "f3\n");
    EXPECT_EQ(movie.root()->getCurrentFrame(), 3);
}

TEST(Timeline, ABackwardGotoUndoesTheFramesItLeavesLastTagFirst)
{
    // Frame 3 moves the child at depth 1, frame 4 removes it, frame 5
    // places another one: going back to 2 must give frame 2's state.
    LoadedMovie movie(movie_with(R"({"type": "place", "depth": 1, "id": 1}, {"type": "frame"},
        {"type": "place", "depth": 1, "move": true, "matrix": [1, 0, 0, 1, 40, 0]}, {"type": "frame"},
        {"type": "place", "depth": 1, "move": true, "matrix": [2, 0, 0, 2, 60, 0]}, {"type": "frame"},
        {"type": "place", "depth": 1, "move": true, "matrix": [1, 0, 0, 1, 80, 0]}, {"type": "frame"},
        {"type": "remove", "depth": 1}, {"type": "frame"},
        {"type": "place", "depth": 1, "id": 2}, {"type": "place", "depth": 4, "id": 2}, {"type": "frame"})"));
    // Six advances end on frame 5, so the jump to 2 has to take back two places, a remove and a
    // move. The child at depth 4 must vanish and shape 1 must return with the offset and the scale
    // of frame 2.
    const std::string frames = play(movie, 6);
    EXPECT_EQ(frames, "0: 1:1 (0,0)\n1: 1:1 (2,0)\n2: 1:1 (3,0) x2\n3: 1:1 (4,0)\n4: \n5: 1:2 (0,0) 4:2 (0,0)\n");
    EXPECT_TRUE(movie.root()->gotoFrame(2));
    EXPECT_EQ(dump_display_list(*movie.root()), "1:1 (3,0) x2");
    // A second jump starts from a list that was itself rebuilt by undoing. Frame 0 placed the
    // child without a matrix, so both the offset and the doubled scale have to go.
    EXPECT_TRUE(movie.root()->gotoFrame(0));
    EXPECT_EQ(dump_display_list(*movie.root()), "1:1 (0,0)");
}

TEST(Timeline, AGotoToTheCurrentFrameOnlyStops)
{
    LoadedMovie movie(movie_with(traced_frames(3)));
    movie.advance();
    // Reading the output also uses it up; the "f0" of the first advance must not show in the check
    // below.
    movie.output();
    const std::string before = dump_display_list(*movie.root());
    // The jump succeeds and stops the sprite, but the frame is not entered again: no action is
    // queued, so the next advance traces nothing.
    EXPECT_TRUE(movie.root()->gotoFrame(0));
    EXPECT_EQ(movie.root()->getPlayState(), swfcore::SpriteInstance::kStopped);
    EXPECT_EQ(movie.root()->getGotoActionCount(), 0);
    movie.advance();
    EXPECT_EQ(movie.output(), "");
    EXPECT_EQ(dump_display_list(*movie.root()), before);
    // The movie has frames 0 to 2; a frame beyond the end is refused.
    EXPECT_FALSE(movie.root()->gotoFrame(7));
}

TEST(Timeline, GotosBetweenFrameActionsStopAfterTwelvePasses)
{
    // Each frame's action traces a letter and jumps to the other frame, so every pass queues the
    // action of the next one.
    LoadedMovie movie(movie_with(R"({"type": "action", "script": "push \"a\"\ntrace\ngotoframe 1"}, {"type": "frame"},
        {"type": "action", "script": "push \"b\"\ntrace\ngotoframe 0"}, {"type": "frame"})"));
    // The first advance runs frame 0's action alone. The action that its jump queues belongs to
    // the next advance, whose passes therefore begin with "b".
    movie.advance();
    EXPECT_EQ(movie.output(), "a\n");
    movie.advance();
    const std::string out = movie.output();
    std::string expected;
    // Twelve passes run before the loop is cut, six of each letter, whatever number the message
    // itself gives. The message ends without a line feed.
    for (int pass = 0; pass < 12; ++pass) {
        expected += pass % 2 == 0 ? "b\n" : "a\n";
    }
    expected += "stop recursive loop gotoAndPlay/gotoAndStop (more than 10)";
    EXPECT_EQ(out, expected);
    // What the last pass queued waits for the next advance.
    EXPECT_EQ(movie.root()->getGotoActionCount(), 1);
}

TEST(Timeline, ChildSpritesRunTheirFirstFrameWhenPlacedAndOneFrameOnesRest)
{
    LoadedMovie movie(movie_with(R"({"type": "sprite", "id": 5, "tags": [
            {"type": "place", "depth": 1, "id": 1}, {"type": "action", "script": "push \"kid\"\ntrace"},
            {"type": "frame"}]},
        {"type": "place", "depth": 1, "id": 5, "name": "kid"}, {"type": "frame"})"));
    // Placement built the child's first frame and queued its actions.
    EXPECT_EQ(dump_display_list(*movie.root()), "1:5 kid (0,0) [1:1 (0,0)]") << movie.output();
    movie.advance();
    EXPECT_EQ(movie.output(), "kid\n");
    // The pointer is taken while the child is on the list and is compared again below, to show
    // that the name lookup finds this very object.
    auto* kid = movie.root()->getDisplayList().at(0);
    // After its actions have run, a sprite of one frame has nothing left to do. The root has one
    // frame too and its child rests, so neither asks for another advance.
    movie.advance();
    EXPECT_FALSE(kid->needsAdvance());
    EXPECT_FALSE(movie.root()->needsAdvance());
    // Scripts reach the child by its name.
    swfcore::ASValue found;
    EXPECT_TRUE(movie.root()->getMemberByName(swfcore::String("kid"), found));
    EXPECT_EQ(found.toObject(), kid);
}

TEST(Timeline, UnknownCharactersAndUndoWithoutAnEarlierPlaceAreLogged)
{
    LoadedMovie movie(movie_with(R"({"type": "place", "depth": 1, "id": 9}, {"type": "frame"},
        {"type": "remove", "depth": 2}, {"type": "frame"})"));
    // Frame 0 is built while the movie loads, so the message is there before any advance. The
    // output is searched rather than compared, as other text may surround it.
    EXPECT_NE(movie.output().find("sprite::addDisplayObject(): unknown cid = 9"), std::string::npos);
    // Two advances reach frame 1, whose remove finds nothing at depth 2. Going back must undo that
    // remove, and with no earlier place to restore from it logs the problem and still reaches
    // frame 0.
    movie.advance();
    movie.advance();
    movie.output();
    EXPECT_TRUE(movie.root()->gotoFrame(0));
    EXPECT_NE(movie.output().find("reverse REMOVE can't find previous replace or add tag(1, 2)"), std::string::npos);
}

// Clip actions: 16-bit flags before version 6, 32-bit from 6 on; the
// handlers become members named after their events.
TEST(ClipActions, HandlersLandAsMembersAndConstructIsRaised)
{
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        // 262145 is 262144 + 1, bit 18 and bit 0, so one script serves both construct and load.
        // Bit 18 does not fit the 16-bit flags of version 5, which therefore gets bit 0 alone.
        const std::string place = R"({"type": "sprite", "id": 5, "tags": [{"type": "frame"}]},
            {"type": "place", "depth": 1, "id": 5, "name": "clip", "clipActions": [
                {"events": )" + std::string(version >= 6 ? "262145" : "1") +
                                  R"(, "script": "push \"loaded\"\ntrace"},
                {"events": 2, "script": "push \"frame\"\ntrace"}]}, {"type": "frame"})";
        LoadedMovie movie(movie_with(place, version));
        swfcore::Character* clip = movie.root()->getDisplayList().at(0);
        ASSERT_NE(clip, nullptr);
        swfcore::ASValue handler;
        EXPECT_TRUE(clip->getMemberByName(swfcore::String("onLoad"), handler));
        EXPECT_TRUE(clip->getMemberByName(swfcore::String("onEnterFrame"), handler));
        // Version 6 adds onConstruct (bit 18), raised at placement.
        EXPECT_EQ(clip->getMemberByName(swfcore::String("onConstruct"), handler), version >= 6);
        // No advance has happened yet. The single "loaded" of version 6 comes from the construct
        // event; the load event, which shares the script, has not run by then in either version.
        EXPECT_EQ(movie.output(), version >= 6 ? "loaded\n" : "");
    }
}

// A PlaceObject2 body with clip actions: depth 1, character 5, the given
// records after the reserved word and the all-flags word.
std::vector<uint8_t> clip_tag(const std::vector<uint8_t>& records)
{
    // The all-flags word takes four bytes here, the wide form, so the body suits movies of version
    // 6 and later; the test writes version 8.
    std::vector<uint8_t> body = {0x82, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t byte : records) {
        body.push_back(byte);
    }
    return body;
}

TEST(ClipActions, KeyCodesAndSizeMismatches)
{
    // The records are given as raw bytes so that an event's stored size can disagree with what its
    // actions take up.
    const struct {
        const char* name;
        std::vector<uint8_t> records;
        const char* members;
        const char* log;
    } cases[] = {
        {"a key press reads its key outside the size",
         {0, 0, 2, 0, 3, 0, 0, 0, 'A', 7, 0, 0, 0, 0, 0},
         "onKeyPress",
         ""},
        {"a size mismatch keeps the events read before",
         {1, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 0, 0},
         "onLoad",
         "swf_event::read(), event_length = 5, but read 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        swfwrite::SwfWriter writer;
        writer.version = 8;
        writer.addTag(2, {1, 0});
        std::vector<uint8_t> sprite = {5, 0, 1, 0, 0x40, 0, 0, 0};
        // The sprite is defined before the tag that places it, since the placement looks up
        // character 5 while the movie loads.
        writer.addTag(39, sprite);
        writer.addTag(26, clip_tag(c.records));
        writer.showFrame();
        LoadedMovie movie(writer.finish(false), true);
        swfcore::Character* clip = movie.root()->getDisplayList().at(0);
        ASSERT_NE(clip, nullptr);
        std::string members;
        // The names found are joined in this fixed order. For the size mismatch that leaves
        // "onLoad": the event that failed adds no member, and the one read before it stays.
        for (const char* name : {"onLoad", "onEnterFrame", "onKeyPress"}) {
            swfcore::ASValue handler;
            if (clip->getMemberByName(swfcore::String(name), handler)) {
                members += std::string(members.empty() ? "" : " ") + name;
            }
        }
        EXPECT_EQ(members, c.members);
        EXPECT_NE(movie.output().find(c.log), std::string::npos);
    }
}

}  // namespace
