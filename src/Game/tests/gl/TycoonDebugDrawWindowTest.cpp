// The builder's debug drawings on Mesa, read back from the window: the
// pinch line between two injected fingers, a footprint square in its
// colour on the ground, and the text panel's grey box at the right edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Game.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/TouchTracker.h"
#include "Game/States/TycoonModeTypes.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "GameWindowDevice.h"
#include "StripPathFixture.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/SystemFont.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/DefaultEffects.h"

namespace tycoondebugdrawwindowtest {

using tessel::core::vector2di;
using tessel::core::vector3df;

constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr int kTolerance = 6;
// The clear colour: red.
constexpr int kClear[3] = {255, 0, 0};

class DebugTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Driver;
    using GS_TycoonMode::m_SceneManager;
    using GS_TycoonMode::m_ScreenWidth;
};

const char* const kSwitches[] = {"TY_TSFX_Enable",     "TY_TSFX_Debug",       "TY_dbg_track",
                                 "TY_dbg_expansions",  "TY_dbg_text",         "TY_dbg_grid",
                                 "TY_dbg_splineline",  "TY_dbg_splinenodes",  "TY_dbg_splineinfo1",
                                 "TY_dbg_splineinfo2", "TY_dbg_splinedensity"};

class TycoonDebugDrawWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        PostEffectChain::ReleaseShaders();
        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        driver = window.driver;
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
        scenes = window.device->getSceneManager();
        game = std::make_unique<Game>();
        game->SetVideoDriver(driver);
        game->SetSceneManager(scenes);
        const std::string fontPath = zktest::SystemFont("DejaVuSans.ttf");
        font = window.device->getFileSystem()->createAndOpenFile(fontPath.c_str());
        ASSERT_TRUE(font) << fontPath;
        game->SetFontFile(font.get());
        for (const char* name : kSwitches) {
            cartestoptions::SetBool(name, false);
        }

        town = std::make_unique<DebugTown>();
        town->m_Driver = driver;
        town->m_SceneManager = scenes;
        town->m_ScreenWidth = kWidth;
        // Looking down on the origin at a slant from -z; made after the
        // builder, whose own camera makes itself the active one.
        camera = new tessel::scene::CCameraSceneNode(-1, vector3df(0, 1800, -900), vector3df(0, 0, 0));
        scenes->getRootSceneNode()->addChild(camera.get());
        camera->setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera->setFarValue(20000.0f);
        scenes->setActiveCamera(camera.get());
    }
    void TearDown() override
    {
        for (const char* name : kSwitches) {
            cartestoptions::SetBool(name, false);
        }
        town.reset();
        PostEffectChain::ReleaseShaders();
        TycoonMapManager::DestroyInstance();
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        camera = nullptr;
        if (game) {
            game->SetFontFile(nullptr);
            game->SetSceneManager(nullptr);
        }
        game.reset();
        font = nullptr;
        driver = nullptr;
        window.Close();
    }

    // Clears to red, draws the scene (which puts the camera's view on the
    // driver), runs `draw` and reads the window back, top row first, RGBA.
    std::vector<uint8_t> Draw(const std::function<void()>& draw)
    {
        return window.DrawFrame(
            tessel::video::SColor(255, kClear[0], kClear[1], kClear[2]),
            [&] {
                scenes->update(16.0f);
                scenes->drawAll();
                draw();
                driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
            },
            4);
    }
    vector2di Project(const vector3df& world) const
    {
        return scenes->getCollisionManager()->getScreenPointFromPosition(world, camera.get());
    }
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels.data() + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    }
    static bool IsBlack(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = Pixel(pixels, x, y);
        return p[0] < 40 && p[1] < 40 && p[2] < 40;
    }
    static void ExpectColour(const std::vector<uint8_t>& pixels, const vector2di& point, const int rgb[3])
    {
        ASSERT_TRUE(point.X >= 0 && point.X < kWidth && point.Y >= 0 && point.Y < kHeight) << point.X << "," << point.Y;
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
        const uint8_t* p = Pixel(pixels, point.X, point.Y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], rgb[c], kTolerance) << "channel " << c << " at " << point.X << "," << point.Y << ": "
                                                  << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }

    zktest::TempFolder folder{"game_tycoon_debug_draw"};
    gamewindowtest::GameWindowDevice window;
    tessel::video::IVideoDriver* driver = nullptr;
    tessel::scene::CSceneManager* scenes = nullptr;
    std::unique_ptr<Game> game;
    boost::intrusive_ptr<tessel::io::IReadFile> font;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
    std::unique_ptr<DebugTown> town;
};

// Two fingers on a slant: the builder's render joins them with a black
// line, every column between them black within a pixel of the line, while
// points well off the line keep the clear colour.
TEST_F(TycoonDebugDrawWindowTest, ThePinchLineJoinsTheTwoTouches)
{
    const vector2di first(40, 60);
    const vector2di second(280, 180);
    TouchTracker& touches = town->GetTouchTracker();
    touches.OnTouch(0.0f, TouchTracker::kBegan, 1, static_cast<int16_t>(first.X), static_cast<int16_t>(first.Y));
    touches.Update(0.0f);
    touches.OnTouch(0.1f, TouchTracker::kBegan, 2, static_cast<int16_t>(second.X), static_cast<int16_t>(second.Y));
    touches.Update(0.1f);
    ASSERT_TRUE(touches.IsTwoFingerGesture());
    const std::vector<uint8_t> pixels = Draw([this] { town->Render(); });
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    for (int x = first.X + 4; x <= second.X - 4; ++x) {
        const int y = first.Y + (second.Y - first.Y) * (x - first.X) / (second.X - first.X);
        bool black = false;
        for (int dy = -1; dy <= 1; ++dy) {
            black = black || IsBlack(pixels, x, y + dy);
        }
        EXPECT_TRUE(black) << "column " << x << " near row " << y;
        EXPECT_FALSE(IsBlack(pixels, x, y - 12)) << "above the line at column " << x;
        EXPECT_FALSE(IsBlack(pixels, x, y + 12)) << "below the line at column " << x;
    }
    // The squares at the two fingers.
    for (const vector2di& finger : {first, second}) {
        EXPECT_TRUE(IsBlack(pixels, finger.X - 2, finger.Y - 2));
        EXPECT_TRUE(IsBlack(pixels, finger.X + 2, finger.Y + 2));
    }
}

// A track piece leaving through end b of its lane: its footprint square is
// opaque orange on its cell, the ground around it keeps the clear colour.
// A building's see-through red lets the clear colour through mixed.
TEST_F(TycoonDebugDrawWindowTest, AFootprintSquareShowsInItsColour)
{
    const int orange[3] = {255, 161, 0};
    std::unique_ptr<TrackItem> piece = strippathfixture::PieceAlongZ(0.0f, {-0.5f, 0.5f});
    PieceSegment& lane = *piece->GetSegments().front();
    lane.startConnector.exit = 1;
    cartestoptions::SetBool("TY_dbg_grid", true);
    std::vector<uint8_t> pixels = Draw([&] { town->DrawCircuitDebug({piece.get()}, TrackPath()); });
    // Off the lane ends' boxes, which stand at the cell's edges along z.
    ExpectColour(pixels, Project(vector3df(0.0f, 0.0f, 0.0f)), orange);
    ExpectColour(pixels, Project(vector3df(100.0f, 0.0f, 40.0f)), orange);
    ExpectColour(pixels, Project(vector3df(-100.0f, 0.0f, -40.0f)), orange);
    ExpectColour(pixels, Project(vector3df(450.0f, 0.0f, 0.0f)), kClear);
    ExpectColour(pixels, Project(vector3df(-450.0f, 0.0f, 0.0f)), kClear);

    TycoonObject building("BDG_HOUSE", vector3df(0.0f, 0.0f, 0.0f), 0);
    pixels = Draw([&] { town->DrawFootprint(&building, tessel::video::SColor(255, 0, 0, 255)); });
    const int blue[3] = {0, 0, 255};
    ExpectColour(pixels, Project(vector3df(0.0f, 0.0f, 0.0f)), blue);
    ExpectColour(pixels, Project(vector3df(450.0f, 0.0f, 0.0f)), kClear);
}

// A lane's exit end is an arrow pointing away from its piece, widest at
// its base 50 units off the cell's edge inwards and tapering outwards; any
// other end a square round its point. Seen from close by, so that the
// arrow's slant spans several pixels.
TEST_F(TycoonDebugDrawWindowTest, ALaneExitIsAnArrowPointingOutwards)
{
    camera->setPosition(vector3df(0, 700, -650));
    camera->setTarget(vector3df(0, 0, -100));
    camera->updateAbsolutePosition();
    const int green[3] = {0, 255, 0};
    std::unique_ptr<TrackItem> piece = strippathfixture::PieceAlongZ(0.0f, {-0.5f, 0.5f});
    PieceSegment& lane = *piece->GetSegments().front();
    lane.startConnector.exit = 1;
    lane.endConnector.exit = 0;
    const tessel::video::SColor opaqueGreen(255, 0, 255, 0);
    const std::vector<uint8_t> pixels = Draw([&] {
        town->DrawLaneBox(lane.startConnector, opaqueGreen);
        town->DrawLaneBox(lane.endConnector, opaqueGreen);
    });
    struct Probe {
        const char* name;
        vector3df world;
        bool covered;
    };
    const Probe probes[] = {
        {"end b, near the base", vector3df(18.0f, 0.0f, -60.0f), true},
        {"end b, the other side of the base", vector3df(-18.0f, 0.0f, -60.0f), true},
        {"end b, at its point", vector3df(0.0f, 0.0f, -150.0f), true},
        {"end b, as wide near the tip", vector3df(18.0f, 0.0f, -240.0f), false},
        {"end b, past the tip", vector3df(0.0f, 0.0f, -280.0f), false},
        {"end b, inside the base", vector3df(0.0f, 0.0f, -20.0f), false},
        {"end a, its square", vector3df(20.0f, 0.0f, 170.0f), true},
        {"end a, beside its square", vector3df(50.0f, 0.0f, 150.0f), false},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        ExpectColour(pixels, Project(probe.world), probe.covered ? green : kClear);
    }
}

// The guide path's curve: orange lines through the samples, along the
// path's middle (x = 0); the ground beside it keeps the clear colour.
TEST_F(TycoonDebugDrawWindowTest, TheCurveIsAnOrangeLineAlongThePath)
{
    cartestoptions::SetBool("TY_dbg_splineline", true);
    cartestoptions::SetInt("TY_dbg_splinestep", 4);
    const TrackPath path = strippathfixture::StraightPath(900.0f);
    const std::vector<uint8_t> pixels = Draw([&] { town->DrawCircuitDebug({}, path); });
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    for (const float z : {0.0f, 250.0f, 500.0f}) {
        SCOPED_TRACE(z);
        const vector2di point = Project(vector3df(0.0f, 0.0f, z));
        ASSERT_TRUE(point.X >= 2 && point.X < kWidth - 2 && point.Y >= 0 && point.Y < kHeight);
        bool orange = false;
        for (int dx = -1; dx <= 1; ++dx) {
            const uint8_t* p = Pixel(pixels, point.X + dx, point.Y);
            orange = orange || (p[0] > 230 && p[1] > 100 && p[1] < 156 && p[2] < 30);
        }
        EXPECT_TRUE(orange) << "at " << point.X << "," << point.Y;
        ExpectColour(pixels, Project(vector3df(150.0f, 0.0f, z)), kClear);
    }
}

// The panel: a grey box whose right edge stands 4 pixels in from the
// screen's, from row 400 down, at least 160 pixels wide.
TEST_F(TycoonDebugDrawWindowTest, ThePanelIsAGreyBoxAtTheRightEdge)
{
    const int grey[3] = {80, 80, 80};
    const std::vector<uint8_t> pixels = Draw([this] { town->DrawDebugText(); });
    ExpectColour(pixels, vector2di(kWidth - 5, 401), grey);
    ExpectColour(pixels, vector2di(kWidth - 14 - 150 + 1, 401), grey);
    ExpectColour(pixels, vector2di(kWidth - 3, 401), kClear);
    ExpectColour(pixels, vector2di(kWidth - 5, 398), kClear);
}

}  // namespace tycoondebugdrawwindowtest
