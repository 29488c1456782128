/*
 * Builds a small ActionScript 3 movie as JSON, runs its first frame and script, draws it and
 * probes five pixels. They show whether a child that the script moves into a multiply container
 * blends with the ground, and whether a child put back at a lower index draws beneath its
 * neighbour. The test drives the player by hand, and the order matters: frame tags create the
 * children, the root gets its class instance, the script rearranges the tree, and then the root is
 * displayed.
 */
#include <gtest/gtest.h>

#include <string>

#include "../MovieTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"

namespace display_classes_gl {

constexpr int kCanvas = 64;

// A square of `side` pixels in `colour` as shape `id`, inside sprite `id` +
// 20.
std::string square(int id, int side, const char* colour)
{
    const std::string s = std::to_string(side);
    // The text ends in a comma, so another tag must follow it. For id 2 and side 16 it gives shape
    // 2, running (0, 0), (16, 0), (16, 16), (0, 16) and back, and sprite 22 holding it.
    return R"({"type": "shape", "id": )" + std::to_string(id) + R"(, "fills": [{"color": [)" + colour +
           R"(, 255]}], "paths": [{"fill0": 1, "move": [0, 0], "edges": [[)" + s + ", 0], [" + s + ", " + s +
           "], [0, " + s + R"(], [0, 0]]}]}, {"type": "sprite", "id": )" + std::to_string(id + 20) +
           R"(, "tags": [{"type": "place", "depth": 1, "id": )" + std::to_string(id) + R"(}, {"type": "frame"}]},)";
}

// On a grey ground: an empty container "box" placed with the multiply blend
// mode, a red square at (8, 8), a green one at (36, 8) and a blue one at
// (44, 16) over the green one's corner. The script moves the red square into
// the box and the blue one below the green one.
std::string tree_movie()
{
    // The root starts as grey, box, red, green, blue. Once red has left, green is at index 2 and
    // blue at 3; adding blue at 2 gives grey, box, blue, green.
    const std::string script =
        "method $main\nend\nbody $main\n  maxstack 4\n  locals 2\n  maxscope 2\n  getlocal0\n  pushscope\n"
        "  getlocal0\n  getproperty \"box\"\n  getlocal0\n  getproperty \"red\"\n  callpropvoid \"addChild\" 1\n"
        "  getlocal0\n  getlocal0\n  getproperty \"blue\"\n  pushbyte 2\n  callpropvoid \"addChildAt\" 2\n"
        "  returnvoid\nend\nscript\n  init $main\nend\n";
    // The script contains quotes and line breaks, so writeString escapes it into a JSON string
    // that can sit inside the movie text.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Matrix offsets are in twips, 20 to a pixel: 160 is 8 pixels, 720 is 36 and 880 is 44. Shape
    // sides are in pixels.
    return R"({"version": 10, "as3": true, "width": 64, "height": 64, "rate": 24, "tags": [)" +
           square(1, 64, "128, 128, 128") + square(2, 16, "255, 0, 0") + square(3, 16, "0, 255, 0") +
           square(4, 16, "0, 0, 255") +
           R"({"type": "sprite", "id": 25, "tags": [{"type": "frame"}]},
              {"type": "place", "depth": 1, "id": 21, "name": "grey"},
              {"type": "place", "version": 3, "depth": 2, "id": 25, "name": "box", "blendMode": 3},
              {"type": "place", "depth": 3, "id": 22, "name": "red", "matrix": [1, 0, 0, 1, 160, 160]},
              {"type": "place", "depth": 4, "id": 23, "name": "green", "matrix": [1, 0, 0, 1, 720, 160]},
              {"type": "place", "depth": 5, "id": 24, "name": "blue", "matrix": [1, 0, 0, 1, 880, 320]},
              {"type": "abc", "name": "main", "script": )" +
           Json::writeString(builder, Json::Value(script)) + R"(}, {"type": "frame"}]})";
}

class DisplayClassesGL : public swftest::EngineWindowTest<> {
protected:
    DisplayClassesGL() : EngineWindowTest(kCanvas, "swfcore_display_classes_gl") {}
};

TEST_F(DisplayClassesGL, AMultiplyBlendedContainerAndAReorderedChildDraw)
{
    host.files["tree.swf"] = swftest::build_movie_bytes(tree_movie());
    swfcore::Player player;
    player.initGlobals();
    swfcore::StrongRef<swfcore::RootMovie> movie = player.loadFile("tree.swf");
    ASSERT_TRUE(movie);
    swfcore::SpriteInstance* root = movie->getRootSpriteInstance();
    root->executeFrameTags(0, false);
    // The root's tags have just filled this list; now each child runs its own first frame, which
    // places the shape inside each square's sprite.
    for (int32_t i = 0; i < root->getDisplayList().size(); ++i) {
        root->getDisplayList().at(i)->executeFrameTags(0, false);
    }
    // The root as a document class would make it.
    swfcore::ASClass* movieClip =
        player.getClassRegistry().lookupClass(swfcore::String("flash.display"), swfcore::String("MovieClip"), true);
    ASSERT_NE(movieClip, nullptr);
    movieClip->initInstance(root);
    // The script finds box, red and blue as properties of the root, so the children must exist by
    // now.
    root->doInitActions();
    swfcore::Character* box = root->getDisplayList().getByName(swfcore::String("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getEffect().blendMode, 3);
    // The movie defines the box empty, so one child proves that the script's addChild took effect.
    ASSERT_EQ(static_cast<swfcore::SpriteInstance*>(box)->getDisplayList().size(), 1);

    beginFrame();
    handler->setVisibleRect(canvasRect());
    root->display();
    const zktest::Picture picture = endFrame();
    ASSERT_EQ(picture.rgba.size(), size_t(kCanvas) * kCanvas * 4);

    // Red covers 8 to 24 both ways, and 255 * 128 / 255 leaves 128; unblended it would stay 255.
    // Green spans x 36 to 52 and y 8 to 24, blue x 44 to 60 and y 16 to 32, so (48, 20) lies in
    // both and would be blue without the reordering.
    const struct {
        const char* where;
        int x;
        int y;
        int r;
        int g;
        int b;
    } probes[] = {
        {"the red square multiplied with the grey ground", 15, 15, 128, 0, 0},
        {"the green square alone", 39, 11, 0, 255, 0},
        {"green over blue where they overlap", 48, 20, 0, 255, 0},
        {"the blue square alone", 56, 28, 0, 0, 255},
        {"the grey ground", 4, 50, 128, 128, 128},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.where);
        const uint8_t* p = picture.at(probe.x, probe.y);
        EXPECT_NEAR(p[0], probe.r, 6);
        EXPECT_NEAR(p[1], probe.g, 6);
        EXPECT_NEAR(p[2], probe.b, 6);
    }
    // The movie is released and the player's root cleared while the player still exists; the
    // player itself is a local and goes before the fixture's TearDown.
    movie = nullptr;
    player.setRoot(nullptr);
}

}  // namespace display_classes_gl
