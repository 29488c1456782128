// The garage state over the null driver with the kit's garage room, its
// vehicles and movies: the ten loading steps, the camera and light the room
// gives, the lighting of owned and locked vehicles, the vehicle a building's
// bubble asks for, the sounds, the display states with the touches that turn
// the vehicle, the home button, and a room whose content is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/GarageVehicle.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "KitMovie.h"
#include "MenuVehicleFixture.h"
#include "ModelSceneFixture.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "Modules/aulo/SoundArchiveName.h"
#include "MovieScreenPoint.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "bdae/ShadowProjection.h"
#include "bdae/Writer.h"
#include "swfcore/display/Character.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/core/quaternion.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CShadowProjectionSceneNode.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zkf/core/Assert.h"
#include "zktest/RunProgram.h"
#include "zktest/tessel/DefaultEffects.h"

namespace garagestatetest {

using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

constexpr int32_t kWidth = 1136;
constexpr int32_t kHeight = 640;
constexpr int64_t kFrameMs = 33;
// Enough frames for any of the vehicle's clips and the spin's delay.
constexpr int kFrameBound = 400;

// Where the kit's room puts its nodes, and its camera's field of view.
const vector3df kCameraNodePosition(-520, 330, 760);
const vector3df kLockedLight(0, 450, 350);
const vector3df kUnlockedLight(350, 600, 600);
constexpr float kRoomFov = 0.9f;

uint64_t sNowMicroseconds = 0;

uint64_t Now()
{
    return sNowMicroseconds;
}

// The town builder under the garage, without the town's own set-up.
class TownBelow : public GS_TownTycoon {
public:
    int Create() override { return 1; }
    void Release() override {}
    void Update(int64_t) override {}
    void Render() override {}
    void Pause() override {}
    void Resume() override {}
};

// A popup over the garage.
class PlainState : public GS_StateBase {};

// The assertion reports made while it lives.
struct ReportCatcher {
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;
    static int Catch(const zkf::AssertReport& report, void* user)
    {
        static_cast<ReportCatcher*>(user)->reports.push_back({report.file, report.message});
        return zkf::ASSERT_CONTINUE;
    }
    // How many reports of the file carry `text` in their message.
    int Count(const std::string& file, const std::string& text) const
    {
        int count = 0;
        for (const Report& report : reports) {
            count += report.file == file && report.message.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    struct Report {
        std::string file;
        std::string message;
    };
    std::vector<Report> reports;
};

void SetIntOption(const char* name, int32_t value)
{
    GameOptionsRegistry& options = GameOptionsRegistry::GetInstance();
    if (!options.SetInt(name, value)) {
        options.AddInt(name, value);
    }
}

bool Near(const vector3df& a, const vector3df& b)
{
    return std::fabs(a.X - b.X) < 0.01f && std::fabs(a.Y - b.Y) < 0.01f && std::fabs(a.Z - b.Z) < 0.01f;
}

// The kit's garage movies, the town's and the status bar on the UI host;
// the catalogue of three vehicles; the kit's menu vehicles with their garage
// clips, the hero's puff and the room, all in the test's folder.
class GarageStateTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sNowMicroseconds = 5'000'000;
        tessel::os::Timer::setTimeSource(&Now);
        tessel::os::Timer::tick();
        m_driver->onResize(tessel::core::dimension2di(kWidth, kHeight));
        // The window the taps' rays are cast through.
        m_driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(m_driver.get(), tessel::core::dimension2di(kWidth, kHeight)));
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(m_driver.get(), m_folder / "DefaultEffects.bdae"));
        const std::vector<uint8_t> shadow = bdae::writePackage(bdae::buildResource(bdae::shadowProjection()));
        m_folder.Write(tessel::scene::CShadowProjectionSceneNode::kEffectFile,
                       std::string(shadow.begin(), shadow.end()));
        m_game.SetVideoDriver(m_driver.get());
        SetIntOption("TouchDragThr", 10);
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nBRUNDT,900\nHASK,950\nKORVALE,1000\n");
        Data()->GetCarLists(true);
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{"garage.swf", "stickers.swf", "garage_upgrade.swf",
                                               "garage_notifications.swf", PlayerHUD::kMovie, "unlock_rewards.swf",
                                               "dialog_bubble.swf", "IAP.swf", "tycoon.swf"});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        DialogVehicleManager::DestroyInstance();
        SelectionVehicleManager::DestroyInstance();
        m_movies.reset();
        m_game.SetVideoDriver(nullptr);
        tessel::os::Timer::setTimeSource(nullptr);
        ModelSceneTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }

    // The room as the kit writes it: lit, unlit (darker) or without its
    // platform, camera and lights.
    void WriteRoom(const char* lit, const char* unlit) const
    {
        ASSERT_TRUE(menuvehiclefixture::RunModelkit(m_folder, lit, GS_GarageMode::kLitFloorFile, ""));
        ASSERT_TRUE(menuvehiclefixture::RunModelkit(m_folder, unlit, GS_GarageMode::kUnlitFloorFile,
                                                    "--colour floor=0.2,0.18,0.15"));
    }
    void WriteRoom() const { WriteRoom("garage_floor.json", "garage_floor.json"); }
    // "KORVALE" and "HASK" with their clips, and the hero's puff.
    void WriteVehicles() const
    {
        ASSERT_TRUE(menuvehiclefixture::WriteShared(m_folder));
        for (const menuvehiclefixture::Vehicle& vehicle : menuvehiclefixture::Characters()) {
            if (vehicle.name == "KORVALE" || vehicle.name == "HASK") {
                ASSERT_TRUE(menuvehiclefixture::WriteVehicle(m_folder, vehicle));
            }
        }
        ASSERT_TRUE(menuvehiclefixture::RunModelkit(m_folder, "fx_vroosh.json", GarageVehicle::kEffectFile, ""));
    }
    // The player owns these, the first selected.
    static void Own(std::initializer_list<const char*> ids)
    {
        Profile()->ClearOwnedVehicles();
        for (const char* id : ids) {
            Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList(id));
        }
        Profile()->SelectCar(*ids.begin());
    }

    // The garage's loading as the loading state runs it, one step a frame;
    // the steps run, in order.
    static std::unique_ptr<GS_GarageMode> Load(std::vector<int32_t>* steps = nullptr)
    {
        auto garage = std::make_unique<GS_GarageMode>();
        int32_t step = 0;
        for (int frame = 0; frame < 100; ++frame) {
            if (steps != nullptr) {
                steps->push_back(step);
            }
            int32_t next = step;
            if (garage->LoadSceneStep(step, next)) {
                break;
            }
            step = next;
        }
        return garage;
    }
    // The loaded garage made current over the town builder, as the loading
    // hands it over.
    static GS_GarageMode* Open(std::unique_ptr<GS_GarageMode> loaded)
    {
        Stack()->PushState(new TownBelow());
        Stack()->Update(16);
        GS_GarageMode* garage = loaded.release();
        Stack()->PushState(garage);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), garage);
        return garage;
    }
    static void Frame(int64_t ms = kFrameMs)
    {
        sNowMicroseconds += static_cast<uint64_t>(ms) * 1000;
        tessel::os::Timer::tick();
        Flash()->Update(ms);
        Stack()->Update(ms);
        // The scene's update, as the garage's drawing runs it, plays the
        // vehicle's clips; the null driver draws nothing to look at.
        Game::GetInstance()->GetSceneManager()->update(tessel::scene::CSceneManager::kReadTimer, false);
    }
    // Frames until the vehicle idles with the spin going.
    static bool RunToInteractive(GS_GarageMode* garage)
    {
        for (int frame = 0; frame < kFrameBound; ++frame) {
            if (garage->GetDisplayState() == GS_GarageMode::kDisplayInteractive &&
                garage->GetMode() == GS_GarageMode::kSelectOpen) {
                return true;
            }
            Frame();
        }
        ADD_FAILURE() << "display " << garage->GetDisplayState() << " mode " << garage->GetMode() << " vehicle "
                      << (garage->GetVehicle() ? garage->GetVehicle()->GetState() : -1) << " slot "
                      << (garage->GetVehicle() ? garage->GetVehicle()->GetCurrentClipSlot() : -1);
        return false;
    }
    // The screen point the camera looks at, where the vehicle stands.
    static void Tap(GS_GarageMode* garage, int32_t x, int32_t y)
    {
        garage->OnTouchBegan(1, x, y);
        Frame();
        garage->OnTouchEnded(1, x, y);
        // Its first-down, tap and all-up gestures, one a frame.
        for (int frame = 0; frame < 3; ++frame) {
            Frame();
        }
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

TEST_F(GarageStateTest, TheLoadingBuildsTheRoomItsCameraAndTheVehicleOneStepAFrame)
{
    WriteRoom();
    WriteVehicles();
    Own({"KORVALE"});
    tessel::os::Timer::setTime(1234);
    ASSERT_EQ(tessel::os::Timer::getTime(), 1234u);
    std::vector<int32_t> steps;
    std::unique_ptr<GS_GarageMode> garage = Load(&steps);
    // Step 5 loads one movie a frame, the eight of the list.
    const std::vector<int32_t> expected = {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(tessel::os::Timer::getTime(), 0u) << "the engine clock starts again";
    EXPECT_EQ(garage->GetScreenSize(), tessel::core::vector2di(kWidth, kHeight));

    tessel::scene::ISceneNode* root = garage->GetGarageRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), GS_GarageMode::kRootName);
    EXPECT_EQ(root->getParent(), m_sceneManager->getRootSceneNode().get());
    EXPECT_EQ(m_sceneManager->getShadowColor(0).color, tessel::video::SColor(127, 0, 0, 0).color);
    ASSERT_EQ(garage->GetLights().size(), 1u);
    auto* light = dynamic_cast<tessel::scene::CLightSceneNode*>(garage->GetLights()[0].get());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getParent(), root);
    EXPECT_FLOAT_EQ(light->getLight()->getRadius(), 3000.0f);

    ASSERT_NE(garage->GetLitFloorRoot(), nullptr);
    ASSERT_NE(garage->GetUnlitFloorRoot(), nullptr);
    EXPECT_TRUE(garage->GetLitFloorRoot()->isVisible());
    EXPECT_FALSE(garage->GetUnlitFloorRoot()->isVisible());
    ASSERT_NE(garage->GetActivePlatform(), nullptr);
    EXPECT_EQ(garage->GetLitFloorRoot()
                  ->getSceneNodeFromName(GS_GarageMode::kPlatformNode)
                  ->getSceneNodeFromType(garage->GetActivePlatform()->getType()),
              garage->GetActivePlatform());

    tessel::scene::ICameraSceneNode* camera = garage->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(m_sceneManager->getActiveCamera().get(), camera);
    EXPECT_NEAR(camera->getFOV(), kRoomFov, 1e-5f);
    EXPECT_FLOAT_EQ(camera->getNearValue(), 100.0f);
    EXPECT_FLOAT_EQ(camera->getFarValue(), 3000.0f);
    EXPECT_TRUE(Near(camera->getPosition(), kCameraNodePosition)) << camera->getPosition().X;
    EXPECT_TRUE(Near(camera->getTarget(), vector3df(0, 117, 65)));

    // The movies' input stays off until the dashboards open; the status
    // bar hides.
    for (const char* movie : {"garage.swf", "garage_upgrade.swf", "stickers.swf"}) {
        EXPECT_FALSE(Flash()->GetMovie(movie)->IsInputActive()) << movie;
    }
    EXPECT_FALSE(Flash()->GetMovie("tycoon.swf")->IsVisible());
    EXPECT_TRUE(Flash()->GetPendingMovies().empty());

    // The player's current car, on show from its intro.
    ASSERT_NE(garage->GetVehicleRecord(), nullptr);
    EXPECT_EQ(garage->GetVehicleRecord()->id, "KORVALE");
    ASSERT_NE(garage->GetVehicle(), nullptr);
    EXPECT_EQ(garage->GetVehicle()->GetState(), GarageVehicle::kIntro);
    EXPECT_EQ(garage->GetVehicle()->GetSceneNode()->getParent(), root);
    EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayLoading);
    int32_t next = 0;
    EXPECT_TRUE(garage->LoadSceneStep(11, next));
}

// The floor, the platform that turns and the light follow whether the
// player owns the vehicle on display.
TEST_F(GarageStateTest, OwnedAndLockedVehiclesGetTheirOwnFloorAndLight)
{
    WriteRoom();
    Own({"HASK"});
    std::unique_ptr<GS_GarageMode> garage = Load();
    ASSERT_NE(garage->GetLitFloorRoot(), nullptr);
    tessel::scene::ISceneNode* litPlatform = garage->GetActivePlatform();
    ASSERT_NE(litPlatform, nullptr);
    struct Row {
        const char* what;
        void (GS_GarageMode::*lighting)();
        bool litShown;
        vector3df light;
    };
    const Row rows[] = {
        {"locked", &GS_GarageMode::SetLockedLighting, false, kLockedLight},
        {"owned", &GS_GarageMode::SetUnlockedLighting, true, kUnlockedLight},
        {"locked again", &GS_GarageMode::SetLockedLighting, false, kLockedLight},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        (garage.get()->*row.lighting)();
        EXPECT_EQ(garage->GetLitFloorRoot()->isVisible(), row.litShown);
        EXPECT_EQ(garage->GetUnlitFloorRoot()->isVisible(), !row.litShown);
        ASSERT_NE(garage->GetActivePlatform(), nullptr);
        EXPECT_EQ(garage->GetActivePlatform() == litPlatform, row.litShown);
        EXPECT_TRUE(Near(garage->GetLights()[0]->getPosition(), row.light));
    }
}

// A building's bubble shows the vehicle its template names, owned or not,
// for one visit; the next shows the player's own.
TEST_F(GarageStateTest, AGoToGarageObjectShowsItsVehicleOnceThenTheCurrentCar)
{
    WriteRoom();
    WriteVehicles();
    Own({"HASK"});
    TycoonObject bubble("char_KORVALE_low", vector3df(), 0);
    Data()->m_GarageBubbleObject = &bubble;
    struct Row {
        const char* what;
        const char* vehicle;
        bool owned;
        bool puff;
    };
    const Row rows[] = {{"the bubble's visit", "KORVALE", false, true}, {"the next visit", "HASK", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<GS_GarageMode> garage = Load();
        ASSERT_NE(garage->GetVehicleRecord(), nullptr);
        EXPECT_EQ(garage->GetVehicleRecord()->id, row.vehicle);
        EXPECT_EQ(garage->IsVehicleOwned(), row.owned);
        EXPECT_EQ(Data()->m_GarageBubbleObject, nullptr);
        ASSERT_NE(garage->GetVehicle(), nullptr);
        EXPECT_EQ(garage->GetVehicle()->GetName(), row.vehicle);
        EXPECT_EQ(garage->GetVehicle()->GetEffectNode(0) != nullptr, row.puff);
    }
}

// The garage's music and ambience play while it is on screen and stop when
// it goes.
TEST_F(GarageStateTest, ResumeStartsTheGarageSoundsAndReleaseStopsThem)
{
    AuloSoundManager::DestroyInstance();
    ASSERT_EQ(zktest::RunProgram(
                  {"python3", std::string(AULO_TOOLS_DIR) + "/sound_package.py", m_folder.Path(), kSoundArchiveName},
                  m_folder.Path()),
              0);
    WriteRoom();
    Own({"HASK"});
    Open(Load());
    AuloSoundManager* sound = AuloSoundManager::GetInstance();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetMusicLabel(), "ev_m_garage");
    EXPECT_TRUE(sound->GetMusic().IsValid());
    EXPECT_TRUE(sound->GetAmbience().IsValid());
    Stack()->Clear();
    EXPECT_EQ(sound->GetMusicLabel(), "");
    EXPECT_FALSE(sound->GetMusic().IsValid());
    EXPECT_FALSE(sound->GetAmbience().IsValid());
}

// A tap that hits the vehicle once it idles plays its active clip; a locked
// vehicle also brings back the buttons that buy it.
TEST_F(GarageStateTest, ATapOnTheIdlingVehiclePlaysItsActiveClip)
{
    WriteRoom();
    WriteVehicles();
    struct Row {
        const char* what;
        bool locked;
        int32_t x;  // where the tap is
        int32_t slot;
        bool lockedButtonsAsked;
    };
    const Row rows[] = {
        {"a locked vehicle", true, kWidth / 2, GarageVehicle::kSlotActive, true},
        {"an owned vehicle", false, kWidth / 2, GarageVehicle::kSlotActive, false},
        {"a tap beside the vehicle", true, 20, GarageVehicle::kSlotIdle, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Own({"HASK"});
        TycoonObject bubble("char_KORVALE_low", vector3df(), 0);
        if (row.locked) {
            Data()->m_GarageBubbleObject = &bubble;
        }
        GS_GarageMode* garage = Open(Load());
        ASSERT_EQ(garage->IsVehicleOwned(), !row.locked);
        ASSERT_TRUE(RunToInteractive(garage));
        ASSERT_TRUE(garage->GetVehicle()->IsIdle());
        Tap(garage, row.x, kHeight / 2);
        EXPECT_EQ(garage->GetVehicle()->GetCurrentClipSlot(), row.slot);
        bool asked = false;
        for (int frame = 0; frame < 60; ++frame) {
            asked = asked || garage->GetMode() == GS_GarageMode::kLockedButtonsOpening ||
                    garage->GetPendingMode() == GS_GarageMode::kLockedButtonsOpening;
            Frame();
        }
        EXPECT_EQ(asked, row.lockedButtonsAsked);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// A change of vehicle asked for during the intro waits until the vehicle
// idles, then the turntable returns to rest, the outro plays and the new
// vehicle comes in.
TEST_F(GarageStateTest, AVehicleChangeDuringTheIntroWaitsUntilTheVehicleIdles)
{
    WriteRoom();
    WriteVehicles();
    Own({"KORVALE", "HASK"});
    GS_GarageMode* garage = Open(Load());
    const GarageVehicle* first = garage->GetVehicle();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetState(), GarageVehicle::kIntro);
    garage->BeginVehicleSwap();
    EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayLeaving);
    garage->BeginVehicleSwap();
    EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayLeaving);
    std::vector<int32_t> states{garage->GetDisplayState()};
    // The new vehicle may be given the old one's memory: the swap's end is
    // told by the loading state it starts, not by the vehicle's address.
    for (int frame = 0; frame < kFrameBound && states.back() != GS_GarageMode::kDisplayLoading; ++frame) {
        const bool introPlaying = first->GetState() == GarageVehicle::kIntro;
        Frame();
        if (introPlaying && garage->GetDisplayState() != GS_GarageMode::kDisplayLoading) {
            EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayLeaving) << "the intro is not cut short";
        }
        if (garage->GetDisplayState() != states.back()) {
            states.push_back(garage->GetDisplayState());
        }
    }
    const std::vector<int32_t> expected = {GS_GarageMode::kDisplayLeaving, GS_GarageMode::kDisplayReturning,
                                           GS_GarageMode::kDisplaySwap, GS_GarageMode::kDisplayLoading};
    EXPECT_EQ(states, expected);
    ASSERT_NE(garage->GetVehicle(), nullptr);
    EXPECT_EQ(garage->GetVehicle()->GetState(), GarageVehicle::kIntro);
    EXPECT_EQ(garage->GetTurntable().GetAngle(), 0.0f);
}

// While the swap waits for the outro, a popup over the garage is closed.
TEST_F(GarageStateTest, AnUpdateWhileSwappingPopsAStateAboveTheGarage)
{
    WriteRoom();
    Own({"HASK"});
    GS_GarageMode* garage = Open(Load());
    auto* popup = new PlainState();
    Stack()->PushState(popup);
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), popup);
    garage->SetDisplayState(GS_GarageMode::kDisplaySwap);
    garage->Update(16);
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), garage);
}

// The turn a horizontal drag gives grows with the drag's share of the
// window's width, as the arc tangent does.
TEST_F(GarageStateTest, ADragTurnsByTheArcTangentOfItsShareOfTheWidth)
{
    GS_GarageMode garage;
    int32_t next = 0;
    garage.LoadSceneStep(0, next);
    const struct {
        int32_t dx;
        float turns;
    } rows[] = {
        {kWidth, std::atan(1.0f) * 1.3f},
        {-kWidth, -std::atan(1.0f) * 1.3f},
        {kWidth / 4, std::atan(0.25f) * 1.3f},
        {0, 0.0f},
    };
    for (const auto& row : rows) {
        EXPECT_FLOAT_EQ(garage.DragDeltaFor(row.dx), row.turns) << row.dx;
    }
    EXPECT_NEAR(garage.DragDeltaFor(kWidth), 1.021f, 0.001f);
}

// A finger dragged over the spinning vehicle turns it and its platform by
// the drag, and lets it coast when lifted.
TEST_F(GarageStateTest, AFingerDragTurnsTheVehicleAndThePlatform)
{
    WriteRoom();
    WriteVehicles();
    Own({"HASK"});
    GS_GarageMode* garage = Open(Load());
    ASSERT_TRUE(RunToInteractive(garage));
    const TurntableSpin& spin = garage->GetTurntable();
    // The drag starts where the finger is when its beginning is handled.
    garage->OnTouchBegan(1, 300, 320);
    Frame();
    garage->OnTouchMoved(1, 320, 320);
    // The first-down, drag-began and drag-moved gestures, one a frame.
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
    }
    ASSERT_TRUE(spin.IsDragging());
    EXPECT_EQ(garage->GetDragStart(), tessel::core::vector2di(320, 320));
    garage->OnTouchMoved(1, 620, 320);
    Frame();
    ASSERT_TRUE(spin.IsDragging());
    EXPECT_FLOAT_EQ(spin.GetDragDelta(), garage->DragDeltaFor(300));
    Frame();
    EXPECT_NEAR(spin.GetAngle(), spin.GetDragStart() - spin.GetDragDelta(), 1e-4f);
    tessel::core::quaternion turn;
    turn.fromAngleAxis(-2.0f * 3.14159265f * spin.GetAngle(), vector3df(0, 1, 0));
    for (tessel::scene::ISceneNode* node : {garage->GetActivePlatform(), garage->GetVehicle()->GetSceneNode()}) {
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->getRotation().equals(turn, 1e-3f));
    }
    garage->OnTouchEnded(1, 600, 320);
    for (int frame = 0; frame < 4 && spin.IsDragging(); ++frame) {
        Frame();
    }
    EXPECT_EQ(spin.GetState(), TurntableSpin::kCoasting);
}

// The scene is drawn only while the garage is on screen.
TEST_F(GarageStateTest, NothingIsDrawnBetweenPauseAndResume)
{
    WriteRoom();
    Own({"HASK"});
    GS_GarageMode* garage = Open(Load());
    const struct {
        const char* what;
        void (*act)(GS_GarageMode*);
        bool drawn;
    } rows[] = {
        {"on screen", [](GS_GarageMode*) {}, true},
        {"paused", [](GS_GarageMode* g) { g->Pause(); }, false},
        {"still paused", [](GS_GarageMode*) {}, false},
        {"resumed", [](GS_GarageMode* g) { g->Resume(); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.act(garage);
        const tessel::u32 before = m_sceneManager->getFrameCounter();
        garage->Render();
        EXPECT_EQ(m_sceneManager->getFrameCounter() != before, row.drawn);
        EXPECT_EQ(garage->IsActive(), row.drawn);
    }
}

// The home button: back to the builder, which opens its clouds; the step of
// the tutorial that waits for it moves on, its pointing hand hidden; no town
// or track under the garage is reported, and the garage goes all the same.
// A garage alone on the stack (the first run's, which replaced the results)
// has nothing to go back to: it hands over to the town's loading.
TEST_F(GarageStateTest, TheHomeButtonReturnsToTheBuilderBehindTheCloudsOrLoadsTheTown)
{
    WriteRoom();
    Own({"HASK"});
    struct Row {
        const char* what;
        bool builderBelow;
        bool townLoaded;
        int32_t step;
        int32_t stepAfter;
        int reports;
    };
    const Row rows[] = {
        {"from the town", true, true, 61, 61, 0},
        {"at the tutorial's home step", true, true, 16, 18, 0},
        {"with no map loaded", true, false, 61, 61, 1},
        // Each alone row keeps the garage's movie for the loading to
        // unload, so they come last.
        {"alone, at the tutorial's home step", false, false, 16, 18, 0},
        {"alone", false, false, 61, 61, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TycoonMapManager::DestroyInstance();
        if (row.townLoaded) {
            TycoonMapManager::GetInstance()->LoadMapStart("map_town");
        }
        TownBelow* builder = nullptr;
        if (row.builderBelow) {
            Stack()->PushState(new TownBelow());
            Stack()->Update(16);
            builder = dynamic_cast<TownBelow*>(Stack()->GetCurrentState());
            ASSERT_NE(builder, nullptr);
        }
        Stack()->PushState(Load().release());
        Stack()->Update(16);
        auto* garage = dynamic_cast<GS_GarageMode*>(Stack()->GetCurrentState());
        ASSERT_NE(garage, nullptr);
        ASSERT_TRUE(RunToInteractive(garage));
        TutorialManager::GetInstance()->SetStep(row.step);
        Flash()->SetVisible(TutorialManager::kMovie, TutorialManager::kPointerClip, true);
        ReportCatcher reports;
        swfcore::CharacterHandle home = Flash()->GetCharacterHandle(GS_GarageMode::kMovie, "home_container.btn_home");
        ASSERT_TRUE(home.isValid());
        swfcore::Rect bounds;
        home.getWorldBounds(bounds);
        CFlashFX* movie = Flash()->GetMovie(GS_GarageMode::kMovie);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(movie, cursor.x, cursor.y);
            movie->updateCursor(cursor, 0);
        }
        EXPECT_EQ(reports.Count("GS_GarageMode", "IsTownMapLoaded"), row.reports);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.stepAfter);
        // The tutorial's pointing hand on the button goes with the tap.
        EXPECT_EQ(Flash()->IsVisible(TutorialManager::kMovie, TutorialManager::kPointerClip), row.step != 16);
        if (row.builderBelow) {
            EXPECT_TRUE(builder->m_CloudsOutPending);
            EXPECT_TRUE(m_game.IsStateChanging());
            Stack()->Update(16);
            EXPECT_EQ(Stack()->GetCurrentState(), builder);
        } else {
            // The change is made at once: the loading alone on the stack.
            auto* loading = dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState());
            ASSERT_NE(loading, nullptr);
            EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeReturnToTown);
            EXPECT_EQ(Stack()->GetStateIndex(), 0);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_game.SetStateChanging(false);
    }
    TutorialManager::GetInstance()->SetStep(61);
}

// Missing or damaged room files are reported, each missing piece once, and
// the garage goes on: nothing turns but the vehicle, the camera stays where
// it was built, the light where it was made.
TEST_F(GarageStateTest, AMissingOrDamagedRoomIsReportedAndTheGarageGoesOn)
{
    WriteVehicles();
    Own({"HASK"});
    struct Row {
        const char* what;
        bool write;
        std::vector<std::string> reported;  // one report each
    };
    const Row rows[] = {
        {"no room files", false, {"garage_floor_noLight.bdae cannot be read", "garage_floor.bdae cannot be read"}},
        {"a room without platform, camera or lights",
         true,
         {"garage_floor_noLight.bdae has no mesh under rotating_platform",
          "garage_floor.bdae has no mesh under rotating_platform", "no camera garage_cam-camera", "no node garage_cam",
          "no light node Omni001", "no light node Omni002"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.write) {
            WriteRoom("garage_floor_broken.json", "garage_floor_broken.json");
        }
        ReportCatcher reports;
        GS_GarageMode* garage = Open(Load());
        ASSERT_EQ(reports.reports.size(), row.reported.size());
        for (const std::string& text : row.reported) {
            EXPECT_EQ(reports.Count("GS_GarageMode", text), 1) << text;
        }
        EXPECT_EQ(garage->GetActivePlatform(), nullptr);
        ASSERT_NE(garage->GetCamera(), nullptr);
        EXPECT_EQ(m_sceneManager->getActiveCamera().get(), garage->GetCamera());
        EXPECT_TRUE(Near(garage->GetCamera()->getPosition(), vector3df(0, 0, 0)));
        ASSERT_TRUE(RunToInteractive(garage));
        garage->SetLockedLighting();
        garage->SetUnlockedLighting();
        EXPECT_TRUE(Near(garage->GetLights()[0]->getPosition(), vector3df(0, 100, 100)));
        // The vehicle turns.
        tessel::scene::ISceneNode* vehicle = garage->GetVehicle()->GetSceneNode();
        const tessel::core::quaternion before = vehicle->getRotation();
        for (int frame = 0; frame < 10; ++frame) {
            Frame();
        }
        EXPECT_FALSE(vehicle->getRotation().equals(before, 1e-4f));
        EXPECT_EQ(reports.reports.size(), row.reported.size());
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

}  // namespace garagestatetest
