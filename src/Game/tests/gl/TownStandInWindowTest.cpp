// The town as the game ends its loading on it: the sample data's starting
// town loaded through the map manager, the town state pushed and drawn into
// a real window with "tycoon.swf" and the status bar over it. The picture
// holds the buildings' and the ground's colours where the town camera puts
// them, and the money bar's colour where its movie lays it out; one finger
// dragged across the window keeps the ground under it.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/GameClock.h"
#include "Game/Actors/SceneCache.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameMovieWindowTest.h"
#include "GameOptions/GameOptions.h"
#include "GameWindowDevice.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieDescription.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/DefaultEffects.h"

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION) && defined(MKDATA_PROGRAM)

namespace townstandinwindowtest {

using tessel::core::vector2df;
using tessel::core::vector2di;
using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

using gamewindowtest::Box;
using gamewindowtest::Rgb;
using gamewindowtest::RgbFrame;

// Half the movies' design space: every movie is stretched over the window.
constexpr int kWidth = 568;
constexpr int kHeight = 320;
constexpr int kTolerance = 8;
constexpr int64_t kFrame = 16;

// The flat colours of the model kit's town description, in bytes.
struct Colour {
    const char* name;
    Rgb rgb;
};
constexpr Colour kBuildings[] = {
    {"BDG_US_COURT", {217, 209, 179}}, {"BDG_US_MOTEL", {230, 153, 64}},   {"BDG_US_CURIOS", {140, 89, 191}},
    {"BDG_US_GARAGE", {77, 115, 179}}, {"BDG_US_BODYART", {217, 89, 153}}, {"BDG_US_S_STADIUM", {204, 51, 51}},
};
constexpr Rgb kBackground = {77, 191, 77};
// The models' lightmap strip along one edge of the roof shades the colour
// to this share; seen from the town camera, a building's centre may fall on
// it.
constexpr float kLightmapShade = 0.7f;

using moviedescription::ReadJson;

// A building's colour at the point, lit or in its lightmap strip's shade.
bool NearBuilding(const RgbFrame& pixels, const vector2di& point, const Rgb& rgb)
{
    const Rgb shaded = {static_cast<int>(rgb.r * kLightmapShade), static_cast<int>(rgb.g * kLightmapShade),
                        static_cast<int>(rgb.b * kLightmapShade)};
    return pixels.Near(point.X, point.Y, rgb, kTolerance) || pixels.Near(point.X, point.Y, shaded, kTolerance);
}

// The game clock, moved on by the test alone.
uint64_t sNowMicroseconds = 0;
uint64_t Now()
{
    return sNowMicroseconds;
}

zkf::TouchEvent Touch(int type, int x, int y)
{
    zkf::TouchEvent event(type);
    event.mTouchId = 1;
    event.mX = x;
    event.mY = y;
    return event;
}

class TownStandInWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        sNowMicroseconds = 1'000'000;
        tessel::os::Timer::setTimeSource(&Now);
        GameClock::Reset();
        GameClock::GetTime();

        ASSERT_TRUE(gamewindowtest::WriteSampleData(folder));
        ASSERT_TRUE(ReadJson(folder / "index/hud.swf.layout.json", layout));
        ASSERT_TRUE(ReadJson(UI_MOVIES_DESCRIPTION, description));
        folder.MakeDir("home");

        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(window.driver, folder / "DefaultEffects.bdae"));
        scenes = window.device->getSceneManager();
        game = std::make_unique<Game>();
        game->SetVideoDriver(window.driver);
        game->SetSceneManager(scenes);
        ASSERT_NE(zkf::Fs::GetInstance(), nullptr);
        zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
        zkf::Fs::GetInstance()->SetHomeDir((folder / "home").c_str());
        // The town camera's tuning as the sample data gives it.
        options = std::make_unique<GameOptions>(window.device.get());
        options->SetDirectory(folder.Path() + "/options/");
        options->LoadGroup("Tycoon", "", 0, 0);
        ASSERT_GT(GameOptions::GetFloat("TY_Town_cam_far_height"), 0.0f);

        TutorialManager::GetInstance()->SetStep(61);
        const std::string templates = folder.Read("element_templates.data");
        ASSERT_TRUE(DataManager::GetInstance()->LoadList(DataManager::kElementTemplates,
                                                         reinterpret_cast<const uint8_t*>(templates.data()),
                                                         static_cast<int64_t>(templates.size())));
        TycoonMapManager* maps = TycoonMapManager::GetInstance();
        maps->LoadMapStart("map_town");
        for (int step = 0; step < 1000 && !maps->LoadMapStep(); ++step) {}
        ASSERT_FALSE(maps->IsMapLoadPending());

        // The movies the loading leaves loaded, the status bar with the
        // profile's values.
        FlashManager* flash = FlashManager::GetInstance();
        flash->Init(window.device, nullptr);
        ASSERT_NE(flash->LoadMovie(PlayerHUD::kMovie, 1, 0), nullptr);
        ASSERT_NE(flash->LoadMovie("tycoon.swf", 1, 0), nullptr);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);

        town = new GS_TownTycoon();
        gxStateStack::GetInstance()->PushState(town);
        Frames(3);
        ASSERT_EQ(gxStateStack::GetInstance()->GetCurrentState(), town);
    }
    void TearDown() override
    {
        gxStateStack::GetInstance()->Clear();
        gxStateStack::GetInstance()->DeleteDeferred();
        gxStateStack::DestroyInstance();
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        DataManager::GetUserData()->SetChanged(false);
        UserData::DestroyInstance();
        TutorialManager::DestroyInstance();
        // The town's music and ambience run on the sound manager's threads.
        AuloSoundManager::DestroyInstance();
        options.reset();
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        SceneCache::DeleteInstance();
        if (game) {
            game->SetSceneManager(nullptr);
        }
        game.reset();
        window.Close();
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
    }

    // Frames of the game: the clock, the stack, the movies and the bar.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            sNowMicroseconds += kFrame * 1000;
            gxStateStack::GetInstance()->Update(kFrame);
            FlashManager::GetInstance()->Update(kFrame);
            PlayerHUD::GetInstance()->Update(kFrame);
        }
    }
    // The town and the movies over it, read back as RGB rows.
    RgbFrame Draw()
    {
        return window.DrawRgb(tessel::video::SColor(255, 0, 0, 0), [&] {
            town->Render();
            FlashManager::GetInstance()->Render();
        });
    }
    static bool OnScreen(const vector2di& point)
    {
        return point.X >= 0 && point.X < kWidth && point.Y >= 0 && point.Y < kHeight;
    }
    vector2di Project(const vector3df& world) const
    {
        return scenes->getCollisionManager()->getScreenPointFromPosition(world, town->GetCamera().getNode());
    }
    Box ClipBox(const char* clip) const { return gamewindowtest::LayoutBox(layout, clip, kWidth, kHeight); }

    // The town's music opens no real audio device.
    zktest::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder folder{"town_stand_in_window"};
    Json::Value layout;
    Json::Value description;
    gamewindowtest::GameWindowDevice window;
    tessel::scene::CSceneManager* scenes = nullptr;
    std::unique_ptr<Game> game;
    std::unique_ptr<GameOptions> options;
    // Owned by the stack.
    GS_TownTycoon* town = nullptr;
};

// The starting town seen through the town camera: where no movie covers
// it, the middle of every building's roof on the screen shows a building's
// colour (its own, or one standing in front of it) and most show their own;
// the ground shows its colour around them, and the money bar is drawn in
// its colour over the town.
TEST_F(TownStandInWindowTest, TheTownShowsItsBuildingsGroundAndMoneyBar)
{
    EXPECT_EQ(scenes->getActiveCamera().get(), town->GetCamera().getNode());
    const RgbFrame pixels = Draw();
    ASSERT_TRUE(pixels.Complete());
    // What the movies alone cover.
    const RgbFrame movies =
        window.DrawRgb(tessel::video::SColor(255, 0, 0, 0), [] { FlashManager::GetInstance()->Render(); });
    ASSERT_TRUE(movies.Complete());

    int seen = 0;
    int buildings = 0;
    for (const std::unique_ptr<TycoonObject>& object : DataManager::GetInstance()->town_decorations) {
        for (const Colour& colour : kBuildings) {
            if (object->GetTemplateName() != colour.name) {
                continue;
            }
            ++buildings;
            const vector2di point = Project(object->GetWorldPosition());
            if (!OnScreen(point) || !movies.Near(point.X, point.Y, Rgb{0, 0, 0}, kTolerance)) {
                continue;
            }
            if (NearBuilding(pixels, point, colour.rgb)) {
                ++seen;
                continue;
            }
            bool building = false;
            for (const Colour& other : kBuildings) {
                building = building || NearBuilding(pixels, point, other.rgb);
            }
            EXPECT_TRUE(building) << colour.name << " at " << point.X << "," << point.Y << ": "
                                  << pixels.Show(point.X, point.Y);
        }
    }
    EXPECT_EQ(buildings, 6);
    EXPECT_GE(seen, 3) << "the town camera frames the town";

    // The ground: a good share of the picture is the background's colour.
    EXPECT_GT(pixels.Count(pixels.Whole(), kBackground, kTolerance), kWidth * kHeight / 10);

    // The money bar over it, in its own colour.
    const Box bar = ClipBox("money_bar");
    ASSERT_GT(bar.Area(), 0);
    const Rgb barColour = gamewindowtest::MovieColour(description, PlayerHUD::kMovie, "money_bar");
    EXPECT_GT(pixels.Count(bar, barColour, kTolerance), bar.Area() / 3);
}

// One finger pressed, dragged across the window and lifted pans the town
// camera so that the ground point it pressed stays under it.
TEST_F(TownStandInWindowTest, AOneFingerDragKeepsTheGroundUnderTheFinger)
{
    TycoonCamera& camera = town->GetCamera();
    const vector2di from(kWidth / 2, kHeight / 2);
    const vector2di to(kWidth / 2 + 120, kHeight / 2 + 60);
    const vector3df pressed = camera.screenToGround(vector2df(float(from.X), float(from.Y)));
    const vector3df target = camera.getTarget();

    town->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, from.X, from.Y));
    Frames(1);
    for (int step = 1; step <= 6; ++step) {
        town->OnEvent(
            Touch(zkf::IET_TOUCHPAD_MOVED, from.X + (to.X - from.X) * step / 6, from.Y + (to.Y - from.Y) * step / 6));
        Frames(1);
    }
    const vector3df under = camera.screenToGround(vector2df(float(to.X), float(to.Y)));
    EXPECT_GT((camera.getTarget() - target).getLength(), 100.0f) << "the camera moved";
    EXPECT_NEAR(under.X, pressed.X, 30.0f);
    EXPECT_NEAR(under.Z, pressed.Z, 30.0f);
    town->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, to.X, to.Y));
    Frames(1);
    EXPECT_EQ(gxStateStack::GetInstance()->GetCurrentState(), town) << "the town stays";
}

}  // namespace townstandinwindowtest

#endif
