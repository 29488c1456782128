#include <gtest/gtest.h>

#include <string>

#include "../As2TestSupport.h"
#include "../MovieTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace sprite_drawing_gl {

constexpr int kDrawingCanvas = 64;

// An empty ActionScript 2 movie the size of the canvas.
const char* kEmptyMovie =
    R"({"version": 8, "as3": false, "width": 64, "height": 64, "rate": 10, "tags": [{"type": "frame"}]})";

// The square (8, 8) to (56, 56) with its right side bowed out to x = 60,
// filled blue and stroked green, by the object the variable `target` names; alphas are given in the unit of
// the caller (percent for MovieClip, a fraction for Graphics).
std::string drawing_script(const char* target, const char* opaque)
{
    // Operands in stack order: the last argument first.
    const auto call = [target](const std::string& operands, int count, const char* method) {
        return "push " + operands + " " + std::to_string(count) + " \"" + target + "\"\ngetvariable\npush \"" + method +
               "\"\ncallmethod\npop\n";
    };
    return call(std::string(opaque) + " 65280 2", 3, "lineStyle") + call(std::string(opaque) + " 255", 2, "beginFill") +
           call("8 8", 2, "moveTo") + call("56 8", 2, "lineTo") + call("56 56", 2, "lineTo") +
           call("8 56 32 64", 4, "curveTo") + call("8 8", 2, "lineTo") + call("", 0, "endFill");
}

class SpriteDrawingGL : public swftest::EngineWindowTest<> {
protected:
    SpriteDrawingGL() : EngineWindowTest(kDrawingCanvas, "swfcore_sprite_drawing_gl") {}

    // A fresh movie whose root the script draws on (through `graphics` when
    // given), drawn on black.
    zktest::Picture draw(bool graphics)
    {
        host.files["empty.swf"] = swftest::build_movie_bytes(kEmptyMovie);
        swfcore::Player player;
        player.initGlobals();
        swfcore::StrongRef<swfcore::RootMovie> movie = player.loadFile("empty.swf");
        EXPECT_TRUE(movie);
        if (!movie) {
            return zktest::Picture();
        }
        swfcore::SpriteInstance* root = movie->getRootSpriteInstance();
        std::string script;
        if (graphics) {
            root->setMemberByName(swfcore::String("g"), swfcore::ASValue(root->getGraphics()));
            script = drawing_script("g", "1");
        } else {
            script = drawing_script("_root", "100");
        }
        swfcore::ActionBuffer buffer = swftest::as2_buffer(script);
        buffer.executeActions(*root->getEnvironment());

        beginFrame();
        handler->setVisibleRect(canvasRect());
        root->display();
        zktest::Picture picture = endFrame();
        movie = nullptr;
        player.setRoot(nullptr);
        return picture;
    }
};

TEST_F(SpriteDrawingGL, MovieClipDrawingMatchesTheGraphicsCalls)
{
    const zktest::Picture ours = draw(false);
    const zktest::Picture peer = draw(true);
    ASSERT_EQ(ours.rgba.size(), size_t(kDrawingCanvas) * kDrawingCanvas * 4);
    ASSERT_EQ(peer.rgba.size(), ours.rgba.size());
    int differing = 0;
    for (size_t i = 0; i < ours.rgba.size(); ++i) {
        differing += ours.rgba[i] != peer.rgba[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);

    const struct {
        const char* where;
        int x;
        int y;
        int r;
        int g;
        int b;
    } probes[] = {
        {"inside the fill", 30, 32, 0, 0, 255},
        {"inside the right side's bulge", 58, 32, 0, 0, 255},
        {"outside the outline", 2, 2, 0, 0, 0},
        {"on the left edge's stroke", 8, 32, 0, 255, 0},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.where);
        const uint8_t* p = ours.at(probe.x, probe.y);
        EXPECT_NEAR(p[0], probe.r, 40);
        EXPECT_NEAR(p[1], probe.g, 40);
        EXPECT_NEAR(p[2], probe.b, 40);
    }
}

}  // namespace sprite_drawing_gl
