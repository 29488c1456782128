// The track builder's challengers: their panels in the kit's "tycoon.swf"
// following the vehicles on the screen with locks, race buttons and
// portraits, the challenge started from a race button or a tapped vehicle,
// and the track's fleet silenced, woken and deleted with the state; on the
// null driver with the engine and wall clocks held still.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "CarTestOptions.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/GameVehicleSound.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_StartRace.h"
#include "Game/States/GS_TrackTycoon.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/TycoonObject.h"
#include "KitMovie.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "Modules/aulo/SoundArchiveName.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "swfcore/core/String.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/CTextureManager.h"
#include "zktest/RunProgram.h"

namespace tracktycoontest {

using namespace tycoonbuilderfixture;
using tessel::core::vector2di;
using tessel::core::vector3df;

constexpr const char* kTycoon = "tycoon.swf";

std::string Panel(int index, const char* child = nullptr)
{
    std::string path = "mc_challengers.challenge" + std::to_string(index);
    return child != nullptr ? path + "." + child : path;
}

class TrackTycoonTest : public BuilderSceneTest {
protected:
    void SetUp() override
    {
        BuilderSceneTest::SetUp();
        movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{kTycoon, PlayerHUD::kMovie, GS_StartRace::kMovie});
        ASSERT_TRUE(movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        // Portraits are read through the game's driver from the data folder.
        m_driver->getTextureManager()->setFileSystem(m_fileSystem.get());
        Game::GetInstance()->SetVideoDriver(m_driver.get());
    }
    void TearDown() override
    {
        ClearStack();
        Data()->challengers.clear();
        TrackNPCFleet::DestroyInstance();
        Game::GetInstance()->SetVideoDriver(nullptr);
        movies.reset();
        BuilderSceneTest::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static swfcore::CharacterHandle Clip(const std::string& path)
    {
        return Flash()->GetCharacterHandle(kTycoon, path.c_str());
    }
    // The track builder over a plain screen, created and resumed, its
    // camera looking down on the grid's centre.
    static GS_TrackTycoon* PushTrack()
    {
        auto* track = PushOverPlainState<GS_TrackTycoon>();
        track->GetCamera().clearBounds();
        Aim(*track, vector3df(40.0f, 0.0f, 20.0f));
        track->GetCamera().getNode()->updateView();
        return track;
    }
    // A challenger at grid cell `grid` (no model: its panel hangs 300 units
    // above its position).
    static ChallengeCar* AddChallenger(const char* name, const vector3df& grid)
    {
        auto challenger = std::make_unique<ChallengeCar>(grid, name, nullptr);
        challenger->UpdatePosition();
        Data()->challengers.push_back(std::move(challenger));
        return Data()->challengers.back().get();
    }
    // The three of most tests, side by side in front of the camera.
    static void AddThreeChallengers()
    {
        AddChallenger("char_BRUNDT_low", vector3df(38.0f, 0.0f, 20.0f));
        AddChallenger("char_PELLO_low", vector3df(40.0f, 0.0f, 20.0f));
        AddChallenger("char_VITTORAN_low", vector3df(42.0f, 0.0f, 20.0f));
    }
    // Where the builder's camera shows a challenger's panel anchor, in
    // window pixels.
    static vector2di Projected(GS_TrackTycoon& track, const ChallengeCar& challenger)
    {
        return Game::GetInstance()->GetCollisionManager()->getScreenPointFromPosition(challenger.GetViewPoint(),
                                                                                      track.GetCamera().getNode());
    }
    static bool Disabled(int index)
    {
        swfcore::ASValue value;
        Clip(Panel(index, "btn_race")).getMember(value, swfcore::String("disabled"));
        return value.tag() == swfcore::ASValue::kBoolean && value.toBool();
    }
    // A race button's "tap" as the movie raises it, its member "index"
    // set to `index` (none when undefined).
    static void TapRaceButton(int panel, const swfcore::ASValue& index)
    {
        swfcore::CharacterHandle button = Clip(Panel(panel, "btn_race"));
        ASSERT_TRUE(button.isValid());
        button.setMember(swfcore::String("index"), index);
        swfcore::NativeEventCall call;
        call.currentTarget = &button;
        call.target = &button;
        GS_TrackTycoon::OnRaceButtonTapped(call);
    }
    // The start popup waits on the stack; the builder was asked to exit.
    static bool ChallengeStarted(GS_TrackTycoon& track)
    {
        Stack()->Update(16);
        auto* popup = dynamic_cast<GS_StartRace*>(Stack()->GetCurrentState());
        return popup != nullptr && popup->GetMode() == GS_StartRace::kRivalRaceMode && track.IsExitRequested();
    }

    std::unique_ptr<kitmovie::HostedMovies> movies;
};

TEST(TrackTycoonNames, TheCharacterRunsFromTheSixthCharacterToTheNextUnderscore)
{
    const struct {
        const char* templateName;
        const char* character;
    } rows[] = {
        {"char_BRUNDT_low", "BRUNDT"},
        {"char_KORVALE_low", "KORVALE"},
        {"char_PELLO", "PELLO"},
        {"char_A_B_C", "A"},
        {"char__low", ""},
        {"char_", ""},
        {"char", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GS_TrackTycoon::GetCharacterName(row.templateName), row.character) << row.templateName;
    }
}

// The kit's "tycoon.swf" holds every clip the track builder names, a car
// frame and an exported bitmap per panel.
TEST(TrackTycoonMovie, HoldsThePanelsTheTrackBinds)
{
    kitmovie::KitMovie movie(kTycoon);
    ASSERT_TRUE(movie.loaded);
    for (const char* clip : {"mc_challengers", "mc_mission", "race_container.btn_race"}) {
        EXPECT_TRUE(movie.Find(clip).isValid()) << clip;
    }
    swfcore::MovieDefImpl* definition = movie.fx.getRoot()->getDefinition();
    ASSERT_NE(definition, nullptr);
    for (int panel = 0; panel < GS_TrackTycoon::kPanelCount; ++panel) {
        SCOPED_TRACE(panel);
        for (const char* child : {"btn_race", "car", "lock"}) {
            EXPECT_TRUE(movie.Find(Panel(panel, child).c_str()).isValid()) << child;
        }
        swfcore::CharacterHandle car = movie.Find(Panel(panel, "car").c_str());
        car.gotoAndStop(GS_TrackTycoon::kPanelCount - 1);
        EXPECT_EQ(car.getCurrentFrame(), GS_TrackTycoon::kPanelCount - 1);
        const std::string bitmap = "CarIcon" + std::to_string(panel);
        swfcore::CharacterDef* exported = definition->getExportedResource(bitmap.c_str());
        ASSERT_NE(exported, nullptr) << bitmap;
        EXPECT_TRUE(exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId)) << bitmap;
    }
    movie.Frames(3);
    EXPECT_EQ(movie.host.messages, "");
}

TEST(TrackTycoonKinds, TheTrackAnswersItsOwnKindAndTheBuilders)
{
    GS_TrackTycoon track;
    EXPECT_TRUE(track.IsType(GS_TrackTycoon::kTypeId));
    EXPECT_TRUE(track.IsType(GS_TycoonMode::kTypeId));
    EXPECT_TRUE(track.isKindOf(26));
    EXPECT_FALSE(track.isKindOf(27));
    EXPECT_FALSE(track.isKindOf(GS_TycoonMode::kTypeId));
    EXPECT_TRUE(track.isInTrackTycoon());
    EXPECT_FALSE(track.isInTownTycoon());
}

// Three challengers with one challenge unlocked: the first panel open, the
// next two locked with their race buttons disabled, the last two parked at
// (0, 0); each panel's car on the frame of its panel.
TEST_F(TrackTycoonTest, PanelsShowTheLocksOfTheChallengersAndParkTheRest)
{
    AddThreeChallengers();
    GS_TrackTycoon* track = PushTrack();
    track->Update(16);
    const struct {
        int panel;
        bool locked;
    } rows[] = {{0, false}, {1, true}, {2, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.panel);
        ChallengeCar* challenger = Data()->challengers[static_cast<size_t>(row.panel)].get();
        EXPECT_EQ(challenger->IsLocked(), row.locked);
        EXPECT_EQ(Clip(Panel(row.panel, "lock")).isVisible(), row.locked);
        EXPECT_EQ(Disabled(row.panel), row.locked);
        EXPECT_EQ(Clip(Panel(row.panel, "car")).getCurrentFrame(), row.panel);
        EXPECT_EQ(track->GetPanelPoint(row.panel), Projected(*track, *challenger));
    }
    // The panel stands on the stage point under its window pixel.
    float stageX = static_cast<float>(track->GetPanelPoint(1).X);
    float stageY = static_cast<float>(track->GetPanelPoint(1).Y);
    Flash()->GetMovie(kTycoon)->getRoot()->screenToStage(stageX, stageY);
    float x = 0.0f;
    float y = 0.0f;
    Clip(Panel(1)).getPosition(x, y);
    EXPECT_NEAR(x, stageX, 1.0f);
    EXPECT_NEAR(y, stageY, 1.0f);
    for (int parked : {3, 4}) {
        SCOPED_TRACE(parked);
        EXPECT_EQ(track->GetPanelPoint(parked), vector2di(0, 0));
        Clip(Panel(parked)).getPosition(x, y);
        EXPECT_FLOAT_EQ(x, 0.0f);
        EXPECT_FLOAT_EQ(y, 0.0f);
    }
    EXPECT_EQ(track->GetPanelPoint(5), vector2di(0, 0));
    EXPECT_EQ(track->GetPanelPoint(-1), vector2di(0, 0));
}

// A panel with no challenger is parked and hidden: its race button, which
// would start nothing, is not offered. A panel that gets a challenger again
// shows.
TEST_F(TrackTycoonTest, APanelWithoutAChallengerHidesItsRaceButton)
{
    AddThreeChallengers();
    GS_TrackTycoon* track = PushTrack();
    track->Update(16);
    for (int panel = 0; panel < GS_TrackTycoon::kPanelCount; ++panel) {
        SCOPED_TRACE(panel);
        EXPECT_EQ(Clip(Panel(panel)).isVisible(), panel < 3);
    }
    AddChallenger("char_KORVALE_low", vector3df(40.0f, 0.0f, 22.0f));
    track->Update(16);
    EXPECT_TRUE(Clip(Panel(3)).isVisible());
    EXPECT_FALSE(Clip(Panel(4)).isVisible());
}

// On screens 2048 pixels wide and wider the panels count in points of two
// pixels; the panel still lands under its vehicle.
TEST_F(TrackTycoonTest, TheWidestScreensHalveThePanelPoints)
{
    const struct {
        int32_t width;
        int32_t height;
        int32_t pointSize;
    } rows[] = {{1136, 640, 1}, {2047, 1152, 1}, {2048, 1152, 2}, {2732, 2048, 2}};
    AddChallenger("char_BRUNDT_low", vector3df(41.0f, 0.0f, 21.0f));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        m_driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(m_driver.get(), tessel::core::dimension2di(row.width, row.height)));
        GS_TrackTycoon* track = PushTrack();
        track->Update(16);
        const vector2di pixel = Projected(*track, *Data()->challengers[0]);
        EXPECT_EQ(track->GetPanelPoint(0), vector2di(pixel.X / row.pointSize, pixel.Y / row.pointSize));
        ClearStack();
        m_driver->popRenderTarget();
    }
}

// Resume shows the panels and the track's ribbon, hides the town's race
// button, parks the building bubbles and shows the HUD's counters; Pause and
// Release hide the panels again.
TEST_F(TrackTycoonTest, ResumeShowsThePanelsAndPauseHidesThem)
{
    PlayerHUD* hud = PlayerHUD::GetInstance();
    hud->SetFuelVisible(false);
    hud->SetCoinsVisible(false);
    hud->SetCashVisible(false);
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, "mc_challengers")) << "hidden until a track shows it";
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, "mc_mission")) << "hidden until a track shows it";
    GS_TrackTycoon* track = PushTrack();
    EXPECT_TRUE(Flash()->IsVisible(kTycoon, "mc_challengers"));
    EXPECT_TRUE(Flash()->IsVisible(kTycoon, "mc_mission"));
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, "race_container.btn_race"));
    for (const char* counter : {"money_bar.mc_fuel", "money_bar.mc_coins", "money_bar.mc_cash"}) {
        EXPECT_TRUE(Flash()->IsVisible(PlayerHUD::kMovie, counter)) << counter;
    }
    // The building bubbles wait at the design point (0, 0).
    for (const char* bubble : {"mc_bubbles.btn_BuildingBubble_00", "mc_bubbles.btn_BuildingBubble_14"}) {
        float x = -1.0f;
        float y = -1.0f;
        Clip(bubble).getPosition(x, y);
        EXPECT_FLOAT_EQ(x, 0.0f) << bubble;
        EXPECT_FLOAT_EQ(y, 0.0f) << bubble;
    }
    track->Pause();
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, "mc_challengers"));
    // Released, it leaves no panel to the map that comes next.
    track->Resume();
    ASSERT_TRUE(Flash()->IsVisible(kTycoon, "mc_challengers"));
    ClearStack();
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, "mc_challengers"));
}

// The race button's member "index" goes through the list's index rule: only
// a whole number naming an unlocked challenger of the list starts a race.
TEST_F(TrackTycoonTest, ARaceButtonStartsOnlyAnUnlockedChallengerOfTheList)
{
    const struct {
        const char* name;
        swfcore::ASValue index;
        bool starts;
    } rows[] = {
        {"first, unlocked", swfcore::ASValue(0.0), true},   {"second, locked", swfcore::ASValue(1.0), false},
        {"a parked panel's", swfcore::ASValue(3.0), false}, {"past the panels", swfcore::ASValue(7.0), false},
        {"negative", swfcore::ASValue(-1.0), false},        {"fractional", swfcore::ASValue(0.5), false},
        {"a string", swfcore::ASValue("0"), false},         {"missing", swfcore::ASValue(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AddThreeChallengers();
        Data()->SetRivalName("NOBODY");
        GS_TrackTycoon* track = PushTrack();
        track->Update(16);
        TapRaceButton(0, row.index);
        EXPECT_EQ(Data()->GetRivalName(), row.starts ? "BRUNDT" : "NOBODY");
        EXPECT_EQ(ChallengeStarted(*track), row.starts);
        ClearStack();
        Data()->challengers.clear();
    }
}

// A tap through the movie reaches the listener while the track is resumed,
// the kit's buttons carrying their panel's index; paused, nothing listens.
TEST_F(TrackTycoonTest, TheMoviesRaceButtonsListenOnlyWhileTheTrackIsResumed)
{
    for (int panel = 0; panel < GS_TrackTycoon::kPanelCount; ++panel) {
        swfcore::ASValue index;
        Clip(Panel(panel, "btn_race")).getMember(index, swfcore::String("index"));
        EXPECT_EQ(index.tag(), swfcore::ASValue::kNumber) << panel;
        EXPECT_EQ(index.toNumber(), panel) << panel;
    }
    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused);
        // Alone: no other panel lies over its button.
        AddChallenger("char_BRUNDT_low", vector3df(40.0f, 0.0f, 20.0f));
        Data()->SetRivalName("NOBODY");
        GS_TrackTycoon* track = PushTrack();
        track->Update(16);
        if (paused) {
            track->Pause();
            // Shown and taking input for the tap: only the listener is away.
            Flash()->SetVisible(kTycoon, "mc_challengers", true);
            Flash()->EnableMovieInput(kTycoon);
        }
        movies->TapClip(kTycoon, Panel(0, "btn_race").c_str());
        EXPECT_EQ(Data()->GetRivalName(), paused ? "NOBODY" : "BRUNDT");
        ClearStack();
        Data()->challengers.clear();
    }
}

// Only the four racing characters, unlocked, start a race when their
// vehicle is tapped.
TEST_F(TrackTycoonTest, ATappedVehicleStartsOnlyAnUnlockedRacingCharacter)
{
    const struct {
        const char* name;
        const char* templateName;
        bool challenger;
        bool locked;
        const char* rival;
    } rows[] = {
        {"BRUNDT, unlocked", "char_BRUNDT_low", true, false, "BRUNDT"},
        {"PELLO, unlocked", "char_PELLO_low", true, false, "PELLO"},
        {"VITTORAN, unlocked", "char_VITTORAN_low", true, false, "VITTORAN"},
        {"KORVALE, unlocked", "char_KORVALE_low", true, false, "KORVALE"},
        {"KORVALE, locked", "char_KORVALE_low", true, true, nullptr},
        {"another character", "char_HASK_low", true, false, nullptr},
        {"a racing character's look on no challenger", "char_BRUNDT_low", false, false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Data()->SetRivalName("NOBODY");
        GS_TrackTycoon* track = PushTrack();
        std::unique_ptr<TycoonObject> plain;
        TycoonObject* tapped = nullptr;
        if (row.challenger) {
            ChallengeCar* challenger = AddChallenger(row.templateName, vector3df(40.0f, 0.0f, 20.0f));
            challenger->SetLocked(row.locked);
            tapped = challenger;
        } else {
            plain = std::make_unique<TycoonObject>(row.templateName, vector3df(40.0f, 0.0f, 20.0f), 0);
            tapped = plain.get();
        }
        track->OnObjectTapped(tapped);
        EXPECT_EQ(Data()->GetRivalName(), row.rival != nullptr ? row.rival : "NOBODY");
        EXPECT_EQ(ChallengeStarted(*track), row.rival != nullptr);
        ClearStack();
        Data()->challengers.clear();
    }
}

// Pause stops the fleet's tyre sounds at once (and its engines); Release
// deletes the fleet.
TEST_F(TrackTycoonTest, PauseSilencesTheFleetAndReleaseDeletesIt)
{
    GS_TrackTycoon* track = PushTrack();
    TrackNPCFleet::GetInstance()->Create();
    const std::vector<TrackNPCCar*> vehicles = TrackNPCFleet::GetInstance()->GetVehicles();
    ASSERT_EQ(vehicles.size(), static_cast<size_t>(TrackNPCFleet::kVehicleCount));
    for (TrackNPCCar* vehicle : vehicles) {
        EXPECT_FALSE(CarTestAccess::IsTireScrubStopRequested(*vehicle));
    }
    track->Pause();
    for (TrackNPCCar* vehicle : vehicles) {
        EXPECT_TRUE(CarTestAccess::IsTireScrubStopRequested(*vehicle));
    }
    track->Resume();
    EXPECT_EQ(TrackNPCFleet::GetInstance()->GetVehicles().size(), vehicles.size());
    ClearStack();
    EXPECT_TRUE(TrackNPCFleet::GetInstance()->GetVehicles().empty());
}

// A portrait that loads replaces its panel's bitmap once; one that does not
// load leaves the bitmap as it was and is not read again.
TEST_F(TrackTycoonTest, APortraitThatFailsToLoadKeepsTheOldBitmap)
{
    ASSERT_EQ(zktest::RunProgram({"convert", "-size", "8x8", "xc:#3080c0", "PNG32:" + (m_folder / "BRUNDT_VS.png")},
                                 m_folder.Path()),
              0);
    m_folder.Write("PELLO_VS.png", "this is no picture");
    AddChallenger("char_BRUNDT_low", vector3df(38.0f, 0.0f, 20.0f));
    AddChallenger("char_BRUNDT_low", vector3df(40.0f, 0.0f, 20.0f));
    TownTraceCatcher trace;
    GS_TrackTycoon* track = PushTrack();
    track->Update(16);
    track->Update(16);
    EXPECT_EQ(trace.Count("GS_TrackTycoon: portrait BRUNDT_VS.png on CarIcon0"), 1);
    EXPECT_EQ(trace.Count("GS_TrackTycoon: portrait BRUNDT_VS.png on CarIcon1"), 1);

    // The second challenger's character changes to one whose picture is
    // broken, then to one without a picture.
    for (const char* name : {"char_PELLO_low", "char_KORVALE_low"}) {
        SCOPED_TRACE(name);
        Data()->challengers[1] = std::make_unique<ChallengeCar>(vector3df(40.0f, 0.0f, 20.0f), name, nullptr);
        track->Update(16);
        track->Update(16);
        EXPECT_EQ(trace.Count("GS_TrackTycoon: portrait BRUNDT_VS.png on CarIcon1"), 1);
        EXPECT_EQ(trace.Count("GS_TrackTycoon: portrait BRUNDT_VS.png on CarIcon0"), 1);
        const std::string character = GS_TrackTycoon::GetCharacterName(name);
        EXPECT_EQ(trace.Count("GS_TrackTycoon: no portrait " + character + "_VS.png for panel 1"), 1);
    }
}

#if defined(AULO_TOOLS_DIR)

// The mixer without a device: the test asks for its blocks.
class BlockDriver : public aulo::DriverCallbackInterface {
public:
    static constexpr int kFrames = 1024;
    static constexpr double kSeconds = 1024.0 / 44100.0;
    void Init(const void* param) override
    {
        DriverCallbackInterface::Init(param);
        SetMixRate(44100);
        SetBlockDuration(static_cast<float>(kSeconds));
        mInitialized = true;
    }
    void Shutdown() override { mInitialized = false; }
};

// The track builder with the game's sound manager on the sample sound
// package, mixed block by block.
class TrackTycoonSoundTest : public TrackTycoonTest {
protected:
    void SetUp() override
    {
        TrackTycoonTest::SetUp();
        AuloSoundManager::DestroyInstance();
        aulo::AuloEngine::DestroyAuloEngine();
        m_previous = std::filesystem::current_path();
        cartestoptions::SetBool("Sound_Enabled", true);
        cartestoptions::SetFloat("Sound_VehicleEngineVolume", 0.6f);
        cartestoptions::SetFloat("Sound_VehicleEngineMinIdleRPMSpeed", 800.0f);
        m_folder.MakeDir("sound");
        ASSERT_EQ(zktest::RunProgram({"python3", AULO_TOOLS_DIR "/sound_package.py", m_folder / "sound",
                                      kSoundArchiveName, "--scenario", AULO_TOOLS_DIR "/soundpack_sample.json"},
                                     m_folder.Path()),
                  0);
        std::filesystem::current_path(m_folder / "sound");
        aulo::AuloEngine::SetManualTicks(true);
        aulo::AuloEngine::GetAuloEngine()->Initialize();
        m_mixer = std::make_unique<BlockDriver>();
        m_mixer->Init(nullptr);
        aulo::AuloEngineInternal::GetInstance()->SetDriver(m_mixer.get());
        ASSERT_NE(AuloSoundManager::GetInstance(), nullptr);
        Tick();
    }
    void TearDown() override
    {
        ClearStack();
        TrackNPCFleet::DestroyInstance();
        AuloSoundManager::DestroyInstance();
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
        m_mixer.reset();
        std::filesystem::current_path(m_previous);
        cartestoptions::SetBool("Sound_Enabled", false);
        TrackTycoonTest::TearDown();
    }
    // One block: sources, emitters and the mixer with the plug-ins' pass.
    void Tick()
    {
        aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
        internal->UpdateSources();
        internal->UpdateEmitters(BlockDriver::kSeconds);
        std::vector<int16_t> block(2 * BlockDriver::kFrames);
        m_mixer->FillBuffer(block.data(), BlockDriver::kFrames);
    }
    // The fleet's engine states after a block.
    std::vector<int32_t> EngineStates(const std::vector<TrackNPCCar*>& vehicles)
    {
        Tick();
        std::vector<int32_t> states;
        for (TrackNPCCar* vehicle : vehicles) {
            states.push_back(vehicle->GetVehicleSound() != nullptr ? vehicle->GetVehicleSound()->GetState() : -1);
        }
        return states;
    }

    std::filesystem::path m_previous;
    std::unique_ptr<BlockDriver> m_mixer;
};

// The fleet's engines, playing, fall silent with Pause and play again with
// Resume; an engine that was not playing stays as it was.
TEST_F(TrackTycoonSoundTest, ResumeRestartsTheFleetsEngines)
{
    GS_TrackTycoon* track = PushTrack();
    TrackNPCFleet::GetInstance()->Create();
    const std::vector<TrackNPCCar*> vehicles = TrackNPCFleet::GetInstance()->GetVehicles();
    ASSERT_GE(vehicles.size(), 2u);
    for (TrackNPCCar* vehicle : vehicles) {
        vehicle->InitVehicleSound();
        ASSERT_NE(vehicle->GetVehicleSound(), nullptr);
    }
    const std::vector<int32_t> playing(vehicles.size(), GameVehicleSound::kStatePlaying);
    std::vector<int32_t> states;
    for (int i = 0; i < 20 && states != playing; ++i) {
        states = EngineStates(vehicles);
    }
    ASSERT_EQ(states, playing);

    track->Pause();
    for (int32_t state : EngineStates(vehicles)) {
        EXPECT_NE(state, GameVehicleSound::kStatePlaying);
    }
    track->Resume();
    EXPECT_EQ(EngineStates(vehicles), playing);

    // Paused again, one engine stopped on its own: Resume leaves it stopped.
    track->Pause();
    EngineStates(vehicles);
    vehicles[0]->ReleaseVehicleSound();
    track->Resume();
    const std::vector<int32_t> after = EngineStates(vehicles);
    EXPECT_EQ(after[0], -1);
    EXPECT_EQ(after[1], GameVehicleSound::kStatePlaying);
}

#endif

}  // namespace tracktycoontest
