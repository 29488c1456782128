// The selection's outline band on Mesa, read back from the window: a
// selected 2 x 2 object gets a band in the inner colour (39, 168, 255) just
// outside each edge of its footprint, fading outwards, and nothing inside
// or far off; once the outline is switched off the band is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "GameWindowTest.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/RgbFrame.h"

namespace tycoonobjectoutlinewindowtest {

using tessel::core::vector2di;
using tessel::core::vector3df;
using zktest::Rgb;
using zktest::RgbFrame;

constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr Rgb kClear = {0, 0, 0};
constexpr Rgb kInner = {39, 168, 255};
// The band fades to white and to transparent over its 125 units; a probe a
// few units out, with a pixel's spread, stays this close to the inner colour.
constexpr int kTolerance = 24;

// An object whose model is only its two corner nodes (a 2 x 2 footprint):
// whatever shows on the screen is the band.
class BandObject : public TycoonObject {
public:
    explicit BandObject(const vector3df& position) : TycoonObject("BDG_BAND", position, 0)
    {
        boost::intrusive_ptr<tessel::scene::ISceneNode> root = new tessel::scene::CEmptySceneNode();
        for (const float side : {-1.0f, 1.0f}) {
            boost::intrusive_ptr<tessel::scene::ISceneNode> corner = new tessel::scene::CEmptySceneNode();
            corner->setName(side < 0.0f ? "dim_min" : "dim_max");
            corner->setPosition(vector3df(side * 0.95f, 0.0f, side * 0.95f));
            root->addChild(corner.get());
        }
        SetSceneNode(root);
        ComputeBounds();
        ResetPlacement();
    }
};

class TycoonObjectOutlineWindowTest : public gamewindowtest::GameSceneWindowTest {
protected:
    TycoonObjectOutlineWindowTest() : GameSceneWindowTest("game_tycoon_outline", kWidth, kHeight) {}
    void SetUp() override
    {
        GameSceneWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Looking down on the origin at a slant from -z, close enough that a
        // pixel covers a few world units.
        LookFrom(vector3df(0, 900, -450), vector3df(0, 0, 0));
    }
    void TearDown() override
    {
        object.reset();
        TycoonMapManager::DestroyInstance();
        GameSceneWindowTest::TearDown();
    }

    RgbFrame Draw()
    {
        return DrawScene(tessel::video::SColor(255, kClear.r, kClear.g, kClear.b), [&] { scenes->drawAll(); });
    }
    // The pixel at a window point; the point must be on the screen.
    static Rgb PixelAt(const RgbFrame& pixels, const vector2di& point)
    {
        EXPECT_TRUE(pixels.Whole().Contains(point.X, point.Y)) << point.X << "," << point.Y;
        EXPECT_TRUE(pixels.Complete());
        if (!pixels.Whole().Contains(point.X, point.Y) || !pixels.Complete()) {
            return Rgb{-1000, -1000, -1000};
        }
        const uint8_t* p = pixels.At(point.X, point.Y);
        return Rgb{p[0], p[1], p[2]};
    }
    static bool Near(const Rgb& pixel, const Rgb& rgb, int tolerance)
    {
        return std::abs(pixel.r - rgb.r) <= tolerance && std::abs(pixel.g - rgb.g) <= tolerance &&
               std::abs(pixel.b - rgb.b) <= tolerance;
    }
    static std::string Show(const Rgb& pixel)
    {
        return std::to_string(pixel.r) + " " + std::to_string(pixel.g) + " " + std::to_string(pixel.b);
    }

    std::unique_ptr<BandObject> object;
};

TEST_F(TycoonObjectOutlineWindowTest, ASelectedObjectsBandLiesAlongItsFootprintEdges)
{
    // The footprint covers -300 to 300 in x and z.
    object = std::make_unique<BandObject>(vector3df(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(object->GetFootprint().x, 2);
    ASSERT_EQ(object->GetFootprint().z, 2);
    object->SetOutline(true);
    ASSERT_NE(object->GetOutlineNode(), nullptr);
    RgbFrame pixels = Draw();
    // From the middle of each footprint edge outwards across the band: the
    // first drawn pixel comes within a few pixels of the edge, in the inner
    // colour; the footprint inside stays clear.
    const struct {
        const char* name;
        vector3df edge, out;
    } sides[] = {
        {"+x", {300, 2, 0}, {1, 0, 0}},
        {"-x", {-300, 2, 0}, {-1, 0, 0}},
        {"+z", {0, 2, 300}, {0, 0, 1}},
        {"-z", {0, 2, -300}, {0, 0, -1}},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.name);
        const vector2di from = Project(side.edge);
        const vector2di to = Project(side.edge + side.out * 125.0f);
        const int steps = std::max(std::abs(to.X - from.X), std::abs(to.Y - from.Y));
        ASSERT_GT(steps, 8) << "the band spans a few pixels";
        int first = -1;
        Rgb found;
        for (int i = 0; i <= steps && first < 0; ++i) {
            const vector2di at(from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps);
            const Rgb pixel = PixelAt(pixels, at);
            if (!Near(pixel, kClear, 8)) {
                first = i;
                found = pixel;
            }
        }
        ASSERT_GE(first, 0) << "no band";
        EXPECT_LE(first, 3);
        EXPECT_TRUE(Near(found, kInner, kTolerance)) << Show(found);
        const Rgb inside = PixelAt(pixels, Project(side.edge - side.out * 20.0f));
        EXPECT_TRUE(Near(inside, kClear, 4)) << Show(inside);
    }
    const struct {
        const char* name;
        vector3df world;
        bool drawn;
    } probes[] = {
        {"the middle of the footprint", {0, 2, 0}, false},
        {"halfway across the band", {362, 2, 0}, true},
        {"beyond the band", {470, 2, 0}, false},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        const Rgb pixel = PixelAt(pixels, Project(probe.world));
        EXPECT_EQ(Near(pixel, kClear, 8), !probe.drawn) << Show(pixel);
    }

    object->SetOutline(false);
    EXPECT_EQ(object->GetOutlineNode(), nullptr);
    pixels = Draw();
    for (const auto& side : sides) {
        SCOPED_TRACE(side.name);
        for (const float out : {5.0f, 60.0f}) {
            const Rgb pixel = PixelAt(pixels, Project(side.edge + side.out * out));
            EXPECT_TRUE(Near(pixel, kClear, 4)) << "gone: " << Show(pixel);
        }
    }
}

}  // namespace tycoonobjectoutlinewindowtest
