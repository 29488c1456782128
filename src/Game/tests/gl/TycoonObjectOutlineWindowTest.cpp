// The selection's outline band on Mesa, read back from the window: a
// selected 2 x 2 object gets a band in the inner colour (39, 168, 255) just
// outside each edge of its footprint, fading outwards, and nothing inside
// or far off; once the outline is switched off the band is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "GameWindowDevice.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/DefaultEffects.h"

namespace tycoonobjectoutlinewindowtest {

using tessel::core::vector2di;
using tessel::core::vector3df;

constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr int kClear[3] = {0, 0, 0};
constexpr int kInner[3] = {39, 168, 255};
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

class TycoonObjectOutlineWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        driver = window.driver;
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
        scenes = window.device->getSceneManager();
        game = std::make_unique<Game>();
        game->SetVideoDriver(driver);
        game->SetSceneManager(scenes);
        // Looking down on the origin at a slant from -z, close enough that a
        // pixel covers a few world units.
        camera = new tessel::scene::CCameraSceneNode(-1, vector3df(0, 900, -450), vector3df(0, 0, 0));
        scenes->getRootSceneNode()->addChild(camera.get());
        camera->setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera->setFarValue(20000.0f);
        scenes->setActiveCamera(camera.get());
    }
    void TearDown() override
    {
        object.reset();
        TycoonMapManager::DestroyInstance();
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        camera = nullptr;
        if (game) {
            game->SetSceneManager(nullptr);
        }
        game.reset();
        driver = nullptr;
        window.Close();
    }

    std::vector<uint8_t> Draw()
    {
        return window.DrawFrame(
            tessel::video::SColor(255, kClear[0], kClear[1], kClear[2]),
            [&] {
                scenes->update(16.0f);
                scenes->drawAll();
                driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
            },
            4);
    }
    vector2di Project(const vector3df& world) const
    {
        return scenes->getCollisionManager()->getScreenPointFromPosition(world, camera.get());
    }
    // The pixel at a world point, RGB; the point must be on the screen.
    static std::vector<int> PixelAt(const std::vector<uint8_t>& pixels, const vector2di& point)
    {
        EXPECT_TRUE(point.X >= 0 && point.X < kWidth && point.Y >= 0 && point.Y < kHeight) << point.X << "," << point.Y;
        EXPECT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
        if (point.X < 0 || point.X >= kWidth || point.Y < 0 || point.Y >= kHeight ||
            pixels.size() != size_t(kWidth) * kHeight * 4) {
            return {-1000, -1000, -1000};
        }
        const uint8_t* p = pixels.data() + (static_cast<size_t>(point.Y) * kWidth + static_cast<size_t>(point.X)) * 4;
        return {p[0], p[1], p[2]};
    }
    static bool Near(const std::vector<int>& pixel, const int rgb[3], int tolerance)
    {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(pixel[static_cast<size_t>(c)] - rgb[c]) > tolerance) {
                return false;
            }
        }
        return true;
    }

    zktest::TempFolder folder{"game_tycoon_outline"};
    gamewindowtest::GameWindowDevice window;
    tessel::video::IVideoDriver* driver = nullptr;
    tessel::scene::CSceneManager* scenes = nullptr;
    std::unique_ptr<Game> game;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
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
    std::vector<uint8_t> pixels = Draw();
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
        std::vector<int> found;
        for (int i = 0; i <= steps && first < 0; ++i) {
            const vector2di at(from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps);
            const std::vector<int> pixel = PixelAt(pixels, at);
            if (!Near(pixel, kClear, 8)) {
                first = i;
                found = pixel;
            }
        }
        ASSERT_GE(first, 0) << "no band";
        EXPECT_LE(first, 3);
        EXPECT_TRUE(Near(found, kInner, kTolerance)) << found[0] << " " << found[1] << " " << found[2];
        const std::vector<int> inside = PixelAt(pixels, Project(side.edge - side.out * 20.0f));
        EXPECT_TRUE(Near(inside, kClear, 4)) << inside[0] << " " << inside[1] << " " << inside[2];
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
        const std::vector<int> pixel = PixelAt(pixels, Project(probe.world));
        EXPECT_EQ(Near(pixel, kClear, 8), !probe.drawn) << pixel[0] << " " << pixel[1] << " " << pixel[2];
    }

    object->SetOutline(false);
    EXPECT_EQ(object->GetOutlineNode(), nullptr);
    pixels = Draw();
    for (const auto& side : sides) {
        SCOPED_TRACE(side.name);
        for (const float out : {5.0f, 60.0f}) {
            const std::vector<int> pixel = PixelAt(pixels, Project(side.edge + side.out * out));
            EXPECT_TRUE(Near(pixel, kClear, 4)) << "gone: " << pixel[0] << " " << pixel[1] << " " << pixel[2];
        }
    }
}

}  // namespace tycoonobjectoutlinewindowtest
