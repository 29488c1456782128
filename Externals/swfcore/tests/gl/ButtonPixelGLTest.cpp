/*
 * Renders a button movie off its byte form and compares pixels between two button states, then
 * checks texture replacement by export name. The first test reads the movie through a player,
 * instantiates it, runs the first frame's tags to place the button, and draws that one instance
 * before and after a roll-over event. The second goes through a RenderFX and compares texture
 * pointers, so it draws nothing. Both tests register their movie bytes in the fixture's host under
 * a file name first, since loading looks the movie up by that name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../MovieTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "swfcore/display/ButtonCharacterInstance.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/BitmapCharacterDef.h"

namespace {

// Equals the movie's width and height, and the pixel checks below use movie coordinates directly
// as window coordinates.
constexpr int kCanvas = 64;

// Button 10 at (8, 8): Up shows a red square (0..16), Over a green one
// (0..16) moved by (24, 0); the hit area is a third square.
const char* kButtonMovie = R"({"version": 8, "as3": false, "width": 64, "height": 64, "rate": 10, "tags": [
    {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[16, 0], [16, 16], [0, 16], [0, 0]]}]},
    {"type": "shape", "id": 2, "fills": [{"color": [0, 255, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[16, 0], [16, 16], [0, 16], [0, 0]]}]},
    {"type": "button", "code": 34, "id": 10, "records": [
        {"id": 1, "depth": 1, "states": ["up", "hit"]},
        {"id": 2, "depth": 2, "states": ["over", "down"], "matrix": [1, 0, 0, 1, 480, 0]}]},
    {"type": "place", "depth": 1, "id": 10, "name": "button", "matrix": [1, 0, 0, 1, 160, 160]},
    {"type": "frame"}]})";

class ButtonPixelGL : public swftest::EngineWindowTest<> {
protected:
    ButtonPixelGL() : EngineWindowTest(kCanvas, "swfcore_button_gl") {}

    // The drawn button on black.
    zktest::Picture render(swfcore::Character& button)
    {
        // The button is displayed directly, not through its root movie, so the picture holds
        // nothing else. The visible rectangle is set inside the frame and before the display call
        // that depends on it.
        beginFrame();
        handler->setVisibleRect(canvasRect());
        button.display();
        return endFrame();
    }
};

// Up and Over differ exactly where their records draw: the red square of
// Up and the green square of Over, and nowhere else.
TEST_F(ButtonPixelGL, UpAndOverDifferWhereTheirRecordsDo)
{
    // Declared before the definition and the movie, so it is destroyed after both of them.
    swfcore::Player player;
    host.files["button.swf"] = swftest::build_movie_bytes(kButtonMovie);
    swfcore::StrongRef<swfcore::MovieDefImpl> definition = swfcore::read_movie(&player, "button.swf");
    ASSERT_TRUE(definition);
    swfcore::StrongRef<swfcore::RootMovie> movie = definition->createInstance();
    // Runs the place tag of frame 0; the display list read below holds the button as a result.
    movie->getRootSpriteInstance()->executeFrameTags(0, false);
    swfcore::DisplayList& list = movie->getRootSpriteInstance()->getDisplayList();
    ASSERT_EQ(list.size(), 1);
    auto* button = dynamic_cast<swfcore::ButtonCharacterInstance*>(list.at(0));
    ASSERT_NE(button, nullptr);

    const zktest::Picture up = render(*button);
    // The event goes straight to the instance, with no mouse position or hit test involved. No
    // frame runs between the two pictures, so the state change alone accounts for their
    // difference.
    button->onEvent(swfcore::EventId(swfcore::EventId::kRollOver));
    const zktest::Picture over = render(*button);
    ASSERT_EQ(up.rgba.size(), over.rgba.size());
    // Four bytes per pixel, 64 * 64 * 4 = 16384, checked before the loops index both pictures.
    ASSERT_EQ(up.rgba.size(), size_t(kCanvas) * kCanvas * 4);

    // Pixel centres strictly inside a square, and strictly outside both
    // (a one-pixel band around the edges is left out for coverage).
    const auto inside = [](int x, int y, int left) { return x >= left + 1 && x < left + 15 && y >= 9 && y < 23; };
    // Wider than the square by one pixel on each side: for left = 8 it spans 7 to 24, while the
    // square covers 8 to 23. Pixels that are near but not inside match no branch below and go
    // unchecked.
    const auto near = [](int x, int y, int left) { return x >= left - 1 && x <= left + 16 && y >= 7 && y <= 24; };
    int redInUp = 0;
    int greenInOver = 0;
    for (int y = 0; y < kCanvas; ++y) {
        for (int x = 0; x < kCanvas; ++x) {
            const uint8_t* u = up.at(x, y);
            const uint8_t* o = over.at(x, y);
            // Matrix offsets are in twentieths of a pixel: the button sits at 160 / 20 = 8, and
            // the Over record adds 480 / 20 = 24, which puts the green square at 32.
            if (inside(x, y, 8)) {
                redInUp += u[0] > 200 && u[1] < 50 ? 1 : 0;
                EXPECT_LT(int(o[0]) + o[1] + o[2], 30) << x << "," << y;
            } else if (inside(x, y, 32)) {
                greenInOver += o[1] > 200 && o[0] < 50 ? 1 : 0;
                EXPECT_LT(int(u[0]) + u[1] + u[2], 30) << x << "," << y;
            } else if (!near(x, y, 8) && !near(x, y, 32)) {
                // Alpha is left out of the comparison.
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(u[c], o[c]) << x << "," << y;
                }
            }
        }
    }
    // The inside test accepts 9 to 22 on both axes for the red square, 14 columns by 14 rows, so
    // 196 means that not one pixel failed the colour test.
    EXPECT_EQ(redInUp, 14 * 14);
    EXPECT_EQ(greenInOver, 14 * 14);
}

// Every bitmap exported under the name, in every movie the player read,
// takes the game's texture; other bitmaps keep theirs.
TEST_F(ButtonPixelGL, ReplacedTexturesReachEveryExportedBitmapOfTheName)
{
    host.files["icons.swf"] = swftest::build_movie_bytes(R"({"version": 8, "as3": false, "tags": [
        {"type": "lossless", "id": 1, "alpha": true, "format": 5, "width": 1, "height": 1, "data": [255, 1, 2, 3]},
        {"type": "lossless", "id": 2, "alpha": true, "format": 5, "width": 1, "height": 1, "data": [255, 1, 2, 3]},
        {"type": "export", "entries": [[1, "Icon"], [2, "Other"]]},
        {"type": "frame"}]})");
    swfcore::RenderFX fx;
    ASSERT_TRUE(fx.load("icons.swf"));
    tessel::video::ITexture* white = handler->getWhiteTexture();
    ASSERT_NE(white, nullptr);
    // Differs from the 1 x 1 size of the exported bitmap.
    const swfcore::RenderFX::TextureSize size{4, 2};
    fx.replaceTexture("Icon", white, &size);
    // No bitmap is exported under this name, and the size is null here.
    fx.replaceTexture("Missing", white, nullptr);
    swfcore::MovieDefImpl* movie = fx.getRoot()->getDefinition();
    // The static cast is unchecked, so pass only names that the movie exports as bitmaps.
    const auto texture_of = [&](const char* name) {
        auto* bitmap = static_cast<swfcore::BitmapCharacterDef*>(movie->getExportedResource(name));
        auto* info = dynamic_cast<swfcore::EngineBitmapInfo*>(bitmap->getBitmapInfo());
        return info != nullptr ? info->getTexture() : nullptr;
    };
    EXPECT_EQ(texture_of("Icon"), white);
    EXPECT_NE(texture_of("Other"), white);
}

}  // namespace
