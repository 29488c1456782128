// What the developer tools' display requests do to the picture: the
// player's debugger record is handed the tool's messages (debug draw mode,
// one character drawn alone, one of the movie's bitmaps over the movie)
// and the root movie's display draws accordingly.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../MovieTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/script/RenderFX.h"
#include "zkf/debugger/Packet.h"

namespace debugger_display_gl {

constexpr int kCanvas = 64;

// Two blue 16 x 16 squares, "left" at (8, 8) and "right" at (40, 40), and
// a 4 x 4 opaque green bitmap that is not placed.
const char* kMovie = R"({"version": 8, "as3": false, "width": 64, "height": 64, "rate": 10, "tags": [
    {"type": "shape", "id": 1, "fills": [{"color": [0, 0, 255, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[16, 0], [16, 16], [0, 16], [0, 0]]}]},
    {"type": "lossless", "id": 2, "alpha": true, "format": 5, "width": 4, "height": 4, "data": [
     255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0,
     255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0,
     255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0]},
    {"type": "place", "depth": 1, "id": 1, "name": "left", "matrix": [1, 0, 0, 1, 160, 160]},
    {"type": "place", "depth": 2, "id": 1, "name": "right", "matrix": [1, 0, 0, 1, 800, 800]},
    {"type": "frame"}]})";

class DebuggerDisplayGL : public swftest::EngineWindowTest<> {
protected:
    DebuggerDisplayGL() : EngineWindowTest(kCanvas, "swfcore_debugger_display_gl") {}

    void SetUp() override
    {
        EngineWindowTest::SetUp();
        host.files["debug.swf"] = swftest::build_movie_bytes(kMovie);
        fx = std::make_unique<swfcore::RenderFX>();
        ASSERT_TRUE(fx->load("debug.swf"));
        fx->getRoot()->setViewport(0, 0, kCanvas, kCanvas, 0);
    }
    void TearDown() override
    {
        if (handler != nullptr) {
            handler->setDebugDrawMode(0);
        }
        fx.reset();
        EngineWindowTest::TearDown();
    }

    // One message of the tool with a single 32-bit argument, as the module
    // hands it to the player's record.
    void tell(int32_t type, int32_t argument)
    {
        const std::vector<uint8_t> payload = {uint8_t(argument), uint8_t(argument >> 8), uint8_t(argument >> 16),
                                              uint8_t(argument >> 24)};
        zkf::debugger::PacketReader reader(payload.data(), payload.size());
        fx->getPlayer()->getDebugger().handleMessage(type, reader);
    }

    swfcore::Character* child(const char* name)
    {
        swfcore::DisplayList& list = fx->getRoot()->getRootSpriteInstance()->getDisplayList();
        for (int32_t i = 0; i < list.size(); ++i) {
            if (swfcore::Character* c = list.at(i); c != nullptr && std::string(c->getName().c_str()) == name) {
                return c;
            }
        }
        return nullptr;
    }

    std::unique_ptr<swfcore::RenderFX> fx;
};

bool IsBlue(const uint8_t* p)
{
    return p[2] > 200 && p[0] < 60 && p[1] < 60;
}
bool IsBlack(const uint8_t* p)
{
    return p[0] < 30 && p[1] < 30 && p[2] < 30;
}
bool IsGreen(const uint8_t* p)
{
    return p[1] > 200 && p[0] < 60 && p[2] < 60;
}

// Pixels of the 14 x 14 inside of the square at (x0, y0) that pass `test`.
template <typename Test>
int CountInside(const zktest::Picture& picture, int x0, int y0, Test test)
{
    int count = 0;
    for (int y = y0 + 1; y < y0 + 15; ++y) {
        for (int x = x0 + 1; x < x0 + 15; ++x) {
            count += test(picture.at(x, y)) ? 1 : 0;
        }
    }
    return count;
}

constexpr int kInside = 14 * 14;

TEST_F(DebuggerDisplayGL, TheMovieAsItIs)
{
    const zktest::Picture shown = showMovie(*fx);
    ASSERT_FALSE(shown.rgba.empty());
    EXPECT_EQ(CountInside(shown, 8, 8, IsBlue), kInside);
    EXPECT_EQ(CountInside(shown, 40, 40, IsBlue), kInside);
    EXPECT_TRUE(IsBlack(shown.at(32, 32)));
    EXPECT_TRUE(IsBlack(shown.at(1, 1)));
}

// Mode 1 colours each draw call (no square stays blue), mode 2 outlines the
// triangles (most of each square's inside is black, its outline is lit),
// mode 0 draws as before.
TEST_F(DebuggerDisplayGL, DebugDrawModesChangeWhatIsDrawn)
{
    tell(swfcore::PlayerDebugger::kDebugDrawMode, 1);
    zktest::Picture shown = showMovie(*fx);
    ASSERT_FALSE(shown.rgba.empty());
    EXPECT_EQ(CountInside(shown, 8, 8, IsBlue), 0);
    EXPECT_EQ(CountInside(shown, 8, 8, IsBlack), 0);

    tell(swfcore::PlayerDebugger::kDebugDrawMode, 2);
    shown = showMovie(*fx);
    const int dark = CountInside(shown, 8, 8, IsBlack);
    EXPECT_GT(dark, kInside / 2);
    EXPECT_LT(dark, kInside);
    EXPECT_EQ(CountInside(shown, 40, 40, IsBlue), 0);

    tell(swfcore::PlayerDebugger::kDebugDrawMode, 0);
    shown = showMovie(*fx);
    EXPECT_EQ(CountInside(shown, 8, 8, IsBlue), kInside);
}

// An isolated character is drawn alone; isolating 0 draws the movie again.
TEST_F(DebuggerDisplayGL, AnIsolatedCharacterIsDrawnAlone)
{
    swfcore::Character* right = child("right");
    ASSERT_NE(right, nullptr);
    tell(swfcore::PlayerDebugger::kIsolate, int32_t(right->getDebugId()));
    ASSERT_EQ(fx->getPlayer()->getDebugger().getIsolatedCharacter(), right);
    zktest::Picture shown = showMovie(*fx);
    ASSERT_FALSE(shown.rgba.empty());
    EXPECT_EQ(CountInside(shown, 8, 8, IsBlack), kInside);
    EXPECT_EQ(CountInside(shown, 40, 40, IsBlue), kInside);

    tell(swfcore::PlayerDebugger::kIsolate, 0);
    shown = showMovie(*fx);
    EXPECT_EQ(CountInside(shown, 8, 8, IsBlue), kInside);
    EXPECT_EQ(CountInside(shown, 40, 40, IsBlue), kInside);
}

// The shown bitmap (numbered from 1) is drawn over the movie at the stage's
// origin in its own size; showing 0 takes it away.
TEST_F(DebuggerDisplayGL, AShownBitmapIsDrawnOverTheMovie)
{
    tell(swfcore::PlayerDebugger::kShowBitmap, 1);
    ASSERT_NE(fx->getPlayer()->getDebugger().getShownBitmap(), nullptr);
    zktest::Picture shown = showMovie(*fx);
    ASSERT_FALSE(shown.rgba.empty());
    EXPECT_TRUE(IsGreen(shown.at(1, 1))) << int(shown.at(1, 1)[0]) << " " << int(shown.at(1, 1)[1]) << " "
                                         << int(shown.at(1, 1)[2]);
    EXPECT_TRUE(IsGreen(shown.at(2, 2)));
    EXPECT_TRUE(IsBlack(shown.at(6, 6)));
    EXPECT_EQ(CountInside(shown, 8, 8, IsBlue), kInside);

    tell(swfcore::PlayerDebugger::kShowBitmap, 0);
    shown = showMovie(*fx);
    EXPECT_TRUE(IsBlack(shown.at(1, 1)));
}

}  // namespace debugger_display_gl
