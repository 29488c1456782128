#include <gtest/gtest.h>

#include <string>

#include "As2TestSupport.h"
#include "DisplayTestSupport.h"
#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"

namespace {

using swfcore::ASValue;
using swfcore::String;
using swftest::LoadedMovie;

// A shape (id 1) and an empty one-frame sprite (id 3) placed as "clip" at
// (10, 10) on the root.
std::string drag_movie()
{
    return R"({"version": 8, "as3": false, "width": 200, "height": 200, "rate": 10, "tags": [
        {"type": "raw", "code": 2, "bytes": [1, 0]},
        {"type": "sprite", "id": 3, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"}]},
        {"type": "place", "depth": 1, "id": 3, "name": "clip", "matrix": [1, 0, 0, 1, 200, 200]},
        {"type": "frame"}]})";
}

TEST(SpriteDrag, TheDraggedSpriteFollowsTheMouse)
{
    const struct {
        const char* name;
        bool lockCenter;
        bool constrain;
        float x;
        float y;
    } cases[] = {
        // Grabbed at (15, 15): that point stays under the mouse at (40, 30).
        {"grab point", false, false, 35.0f, 25.0f},
        {"centre", true, false, 40.0f, 30.0f},
        // A rectangle of no height lets the sprite move sideways only.
        {"constrained", true, true, 40.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMovie movie(drag_movie());
        movie.advance();
        swfcore::Character* clip = movie.root()->getDisplayList().getCharacterAtDepth(1);
        ASSERT_NE(clip, nullptr);
        movie.movie->setMouseState(15, 15, 1);
        movie.movie->startDrag(clip, c.lockCenter, c.constrain, swftest::make_rect(0.0f, 0.0f, 100.0f, 0.0f));
        movie.advance();
        movie.movie->setMouseState(40, 30, 1);
        movie.advance();
        EXPECT_FLOAT_EQ(clip->getMatrix().tx, c.x);
        EXPECT_FLOAT_EQ(clip->getMatrix().ty, c.y);

        // Once dropped it stays where it was left.
        movie.movie->stopDrag();
        movie.movie->setMouseState(90, 90, 0);
        movie.advance();
        EXPECT_FLOAT_EQ(clip->getMatrix().tx, c.x);
        swfcore::DragState state;
        movie.movie->getDragState(state);
        EXPECT_EQ(state.target.get(), nullptr);
        EXPECT_FLOAT_EQ(state.xMax, 1.0f);
    }
}

// The actions drag "clip" by its centre inside (0, 0)-(100, 0), then drop
// it a frame later.
TEST(SpriteDrag, StartDragAndEndDragActionsGoThroughTheRootMovie)
{
    LoadedMovie movie(R"({"version": 8, "as3": false, "width": 200, "height": 200, "rate": 10, "tags": [
        {"type": "raw", "code": 2, "bytes": [1, 0]},
        {"type": "sprite", "id": 3, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"}]},
        {"type": "place", "depth": 1, "id": 3, "name": "clip", "matrix": [1, 0, 0, 1, 200, 200]},
        {"type": "action", "script": "push 0, 0, 100, 0, true, true, \"clip\"\nstartdrag"},
        {"type": "frame"},
        {"type": "action", "script": "push \"clip\"\nsettarget2\nenddrag\nsettarget \"\""},
        {"type": "frame"}]})");
    movie.movie->setMouseState(40, 30, 0);
    movie.advance();
    swfcore::Character* clip = movie.root()->getDisplayList().getCharacterAtDepth(1);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(movie.movie->getDragCharacter(), clip);
    swfcore::DragState state;
    movie.movie->getDragState(state);
    EXPECT_TRUE(state.lockCenter);
    EXPECT_TRUE(state.constrain);
    EXPECT_FLOAT_EQ(state.xMax, 100.0f);
    EXPECT_FLOAT_EQ(state.yMax, 0.0f);
    // The sprite moved in the frame that started the drag; the next frame
    // drops it.
    EXPECT_FLOAT_EQ(clip->getMatrix().tx, 40.0f);
    EXPECT_FLOAT_EQ(clip->getMatrix().ty, 0.0f);
    movie.advance();
    EXPECT_EQ(movie.movie->getDragCharacter(), nullptr);

    // An invalid target is logged and starts nothing.
    movie.movie->stopDrag();
    movie.output();
    swfcore::ActionBuffer invalid = swftest::as2_buffer("push 0, 0, \"nothing\"\nstartdrag");
    invalid.executeActions(*movie.root()->getEnvironment());
    EXPECT_NE(movie.output().find("error: startDrag of invalid target 'nothing'."), std::string::npos);
    EXPECT_EQ(movie.movie->getDragCharacter(), nullptr);
}

// Blur 2 x 3 pixels in one pass, as a FILTERLIST.
constexpr const char* kBlurList = "[1, 1, 0, 0, 2, 0, 0, 0, 3, 0, 8]";

// Sprite 5 (blend 3) holds sprite 6 (blend 4) which holds the shape;
// sprite 7 holds the shape under a blur. Frame 2 moves depth 1 to blend 13.
std::string effect_movie()
{
    return std::string(R"({"version": 8, "as3": false, "width": 200, "height": 200, "rate": 10, "tags": [
        {"type": "raw", "code": 2, "bytes": [1, 0]},
        {"type": "sprite", "id": 6, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"}]},
        {"type": "sprite", "id": 5, "tags": [
            {"type": "place", "version": 3, "depth": 1, "id": 6, "blendMode": 4}, {"type": "frame"}]},
        {"type": "sprite", "id": 7, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"}]},
        {"type": "place", "version": 3, "depth": 1, "id": 5, "blendMode": 3},
        {"type": "place", "version": 3, "depth": 2, "id": 7, "filterList": )") +
           kBlurList + R"(},
        {"type": "frame"},
        {"type": "place", "version": 3, "depth": 1, "move": true, "blendMode": 13},
        {"type": "frame"}]})";
}

std::string effect_calls(swftest::RecordingRenderHandler& handler)
{
    std::string out;
    for (const auto& call : handler.calls) {
        if (call.name == "setBlendMode" || call.name == "beginFilters" || call.name == "applyFilters") {
            out += (out.empty() ? "" : ", ") + call.name + (call.args.empty() ? "" : " " + call.args);
        }
    }
    return out;
}

TEST(PlaceEffects, BlendModesAndFiltersOfPlaceTagsReachTheDisplay)
{
    swftest::ScopedRecordingHandler recording;
    LoadedMovie movie(effect_movie());
    movie.advance();
    swfcore::Character* blended = movie.root()->getDisplayList().getCharacterAtDepth(1);
    swfcore::Character* blurred = movie.root()->getDisplayList().getCharacterAtDepth(2);
    ASSERT_NE(blended, nullptr);
    ASSERT_NE(blurred, nullptr);
    EXPECT_EQ(blended->getEffect().blendMode, 3);
    ASSERT_EQ(blurred->getEffect().filters.size(), 1);
    EXPECT_FLOAT_EQ(blurred->getEffect().filters[0].blurX, 2.0f);
    EXPECT_FLOAT_EQ(blurred->getEffect().filters[0].blurY, 3.0f);

    // The inner sprite's own blend mode is ignored under the outer one; the
    // blur wraps the drawing of its children.
    recording.handler.calls.clear();
    movie.movie->display();
    const std::string calls = effect_calls(recording.handler);
    EXPECT_EQ(calls.rfind("setBlendMode 3, setBlendMode 0, beginFilters, applyFilters 1 ", 0), 0u) << calls;
    EXPECT_EQ(calls.find("setBlendMode 4"), std::string::npos) << calls;

    // With nothing visible under the blur, the filters get an empty
    // rectangle rather than the projected corners of an empty box.
    static_cast<swfcore::SpriteInstance*>(blurred)->getDisplayList().at(0)->setVisible(false);
    recording.handler.calls.clear();
    movie.movie->display();
    const std::string hidden = effect_calls(recording.handler);
    EXPECT_NE(hidden.find("applyFilters 1 0 0 0 0"), std::string::npos) << hidden;

    // A move tag repoints the blend mode of what it moves.
    movie.advance();
    EXPECT_EQ(blended->getEffect().blendMode, 13);
}

TEST(SpriteMembers, FieldOfViewAndTheMembersOfClassesToCome)
{
    LoadedMovie movie(drag_movie());
    movie.advance();
    swfcore::SpriteInstance* root = movie.root();
    ASValue fov;
    ASSERT_TRUE(root->getMemberByName(String("_fov"), fov));
    EXPECT_DOUBLE_EQ(fov.toNumber(), 55.0);
    root->setMemberByName(String("_fov"), ASValue(70.0));
    EXPECT_FLOAT_EQ(movie.movie->getFieldOfView(), 70.0f);

    // transform answers the sprite's Transform object, the same one each time.
    ASValue transform;
    ASSERT_TRUE(root->getMemberByName(String("transform"), transform));
    ASSERT_NE(transform.toObject(), nullptr);
    EXPECT_TRUE(transform.toObject()->is(31));
    ASValue again;
    root->getMemberByName(String("transform"), again);
    EXPECT_EQ(again.toObject(), transform.toObject());

    // graphics answers the sprite's Graphics object, the same one each
    // time, whatever a script stores under the name.
    ASValue graphics;
    ASSERT_TRUE(root->getMemberByName(String("graphics"), graphics));
    ASSERT_NE(graphics.toObject(), nullptr);
    EXPECT_TRUE(graphics.toObject()->is(49));
    root->setMemberByName(String("graphics"), ASValue(5.0));
    ASValue graphicsAgain;
    ASSERT_TRUE(root->getMemberByName(String("graphics"), graphicsAgain));
    EXPECT_EQ(graphicsAgain.toObject(), graphics.toObject());

    // filters reads null until an array is stored; other values are
    // ignored.
    ASValue filters;
    ASSERT_TRUE(root->getMemberByName(String("filters"), filters));
    EXPECT_TRUE(filters.isNull());
    root->setMemberByName(String("filters"), ASValue(5.0));
    ASSERT_TRUE(root->getMemberByName(String("filters"), filters));
    EXPECT_TRUE(filters.isNull());
}

}  // namespace
