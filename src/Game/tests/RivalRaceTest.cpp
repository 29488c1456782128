// The race against a rival: the two cars side by side at the start, both
// stepped (the rival without the camera), the rival that finishes first
// falls back and the player then loses, the start taps, the tutorial steps
// the race leads, the quest report, the replay of both cars and the state's
// end; also the loading screen's hand-off to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CameraTestOptions.h"
#include "CarTestAccess.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/AICar.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/States/GS_Cinematic.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_Results.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "StuntFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"

namespace rivalracetest {

using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

// The rival race with its protected parts in reach, counting which cars the
// sub-steps read input for.
class RivalProbe : public GS_RivalRace {
public:
    using GS_RaceState::m_finished;
    using GS_RaceState::m_finishPending;
    using GS_RaceState::m_hits;
    using GS_RaceState::m_lastRaceTime;
    using GS_RaceState::m_playerCar;
    using GS_RaceState::m_rivalCar;
    using GS_RaceState::m_tricks;
    using GS_RaceState::m_xpEarned;

    void ReadTouchInput(bool& touching, bool& tap, vector3df& groundPoint, TouchGesture& gesture, Car* car) override
    {
        GS_RivalRace::ReadTouchInput(touching, tap, groundPoint, gesture, car);
        stepped.push_back(car);
        // Read before the car drives: where the placing put it.
        steppedFrom.push_back(car->getPosition());
    }

    std::vector<Car*> stepped;
    std::vector<vector3df> steppedFrom;
};

class RivalRaceTest : public stuntfixture::StuntTest {
protected:
    void SetUp() override
    {
        stuntfixture::StuntTest::SetUp();
        cameratestoptions::SetSampleCameraOptions();
        BuildStuntTrack();
        LoadList(DataManager::kTasks, "tasksList",
                 "name,type,target_amount,target_kind,element_type,target_name\n"
                 "T_RACE,8,5,0,0,\n");
        LoadList(DataManager::kQuests, "questsList",
                 "name,task_1,task_2,reward_coins,reward_cash,icon_frame,prerequisite_1_kind,prerequisite_1_name,"
                 "prerequisite_2_kind,prerequisite_2_value\n"
                 "Q_RACES,T_RACE,,0,0,3,0,,0,\n");
        // Both cars' values: a car without a maximum speed stays where it is.
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nKORVALE,1600\n");
        Data()->SetSelectedCarModel(stuntfixture::kCarFile);
        Data()->SetRivalName("KORVALE");
        Data()->SetGrandPrix(false);
        Data()->SetRaceCommand(0);
        // The race display the race shows its state in.
        m_movies =
            std::make_unique<kitmovie::HostedMovies>(m_folder.Path(), std::initializer_list<const char*>{kMovie});
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        if (m_race) {
            m_race->Release();
            m_race.reset();
        }
        gxStateStack::GetInstance()->Clear();
        gxStateStack::GetInstance()->DeleteDeferred();
        m_movies.reset();
        stuntfixture::StuntTest::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static constexpr const char* kMovie = "free_ride.swf";
    std::unique_ptr<kitmovie::HostedMovies> m_movies;

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static TutorialManager* Tutorial() { return TutorialManager::GetInstance(); }

    // A created race, its countdown over.
    RivalProbe* Created()
    {
        m_race = std::make_unique<RivalProbe>();
        EXPECT_EQ(m_race->Create(), 0);
        m_race->SetCountdownPhase(7);
        return m_race.get();
    }

    // Both cars with these laps, a new lap of the player's not yet counted
    // by the race; then a frame's lap check, and the finish it asks for.
    void LapFrame(int32_t playerLaps, int32_t rivalLaps)
    {
        if (m_race->m_playerCar->GetLaps() != playerLaps) {
            m_race->m_playerCar->SetLaps(playerLaps);
            m_race->m_playerCar->SetLapCrossingArmed(false);
        }
        m_race->GetRival()->SetLaps(rivalLaps);
        m_race->UpdateLaps(16.0f);
        if (m_race->m_finishPending) {
            m_race->m_finished = true;
        }
    }

    std::unique_ptr<RivalProbe> m_race;
};

TEST_F(RivalRaceTest, TheCarsStart150UnitsApartAcrossTheRoad)
{
    m_race = std::make_unique<RivalProbe>();
    RivalProbe* race = m_race.get();
    ASSERT_EQ(race->Create(), 0);
    EXPECT_TRUE(race->IsType(GS_RivalRace::kTypeId));
    EXPECT_FALSE(race->IsType(GS_RaceState::kTypeId));
    EXPECT_TRUE(race->IsRaceWon());
    Car* player = race->GetPlayerCar();
    AICar* rival = race->GetRival();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(rival, nullptr);
    EXPECT_EQ(race->GetRivalCar(), rival);

    // The rival is the rival character's own model, racing the player.
    EXPECT_EQ(GS_RivalRace::RivalModelFile("KORVALE"), "char_KORVALE_low.bdae");
    EXPECT_NE(rival->GetSceneNode(), nullptr);
    EXPECT_EQ(rival->GetCharacterName(), "KORVALE");
    EXPECT_EQ(rival->GetTarget(), player);
    EXPECT_FALSE(rival->IsSlowingDown());
    EXPECT_EQ(rival->GetSceneNode()->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());

    for (Car* car : {player, static_cast<Car*>(rival)}) {
        EXPECT_EQ(car->GetPathId(), m_path->GetId());
        EXPECT_EQ(car->GetWaypointIndex(), GS_RaceState::kStartWaypoint);
        EXPECT_EQ(car->GetSpeed(), 0.0f);
    }
    // Where each was put before its placing step: across the road, the line
    // between them square to the path, the player on the side the direction
    // crossed with up points to.
    ASSERT_EQ(race->stepped, std::vector<Car*>({player, rival}));
    const vector3df direction = m_path->GetDirection(GS_RaceState::kStartWaypoint);
    const vector3df side = direction.crossProduct(vector3df(0.0f, 1.0f, 0.0f));
    const vector3df line = m_path->GetPointAtDistance(0.0f, GS_RaceState::kStartWaypoint, 0.0f, player->GetLaneSeed());
    EXPECT_NEAR((race->steppedFrom[0] - line).dotProduct(side), 75.0f, 0.01f);
    const vector3df apart = race->steppedFrom[0] - race->steppedFrom[1];
    EXPECT_NEAR(apart.getLength(), 150.0f, 0.01f);
    EXPECT_NEAR(apart.dotProduct(side), 150.0f, 0.01f);
    EXPECT_NEAR(apart.dotProduct(direction), 0.0f, 0.01f);
    // The step keeps them on their sides of the road.
    const vector3df after = player->getPosition() - rival->getPosition();
    EXPECT_GT(after.dotProduct(side), 0.0f);
    EXPECT_NEAR(after.dotProduct(direction), 0.0f, 0.5f);
}

TEST_F(RivalRaceTest, TheStackTakesTheCreatesZeroAsSuccess)
{
    auto* race = new GS_RivalRace();
    Stack()->PushState(race);
    Stack()->Update(0);
    EXPECT_EQ(Stack()->GetCurrentState(), race);
    EXPECT_NE(race->GetRival(), nullptr);
    Stack()->Clear();
    Stack()->DeleteDeferred();
}

TEST_F(RivalRaceTest, BothCarsAreSteppedTheRivalWithoutTheCamera)
{
    RivalProbe* race = Created();
    Car* player = race->GetPlayerCar();
    AICar* rival = race->GetRival();
    player->StartRaceTimer();
    rival->StartRaceTimer();
    player->ClearRaceTime();
    rival->ClearRaceTime();

    // 40 ms: three sub-steps of at most 16.666668 ms each.
    race->stepped.clear();
    race->StepFrame(40.0f);
    const std::vector<Car*> expected = {player, player, player, rival, rival, rival};
    EXPECT_EQ(race->stepped, expected);
    EXPECT_NEAR(player->GetRaceTime(), 0.040f, 1e-5f);
    EXPECT_NEAR(rival->GetRaceTime(), 0.040f, 1e-5f);

    // The rival's own step leaves the camera where it was; the player's
    // moves it.
    const vector3df camera = race->GetRaceCamera().GetPosition();
    ASSERT_TRUE(std::isfinite(camera.X) && std::isfinite(camera.Z));
    race->StepRivalCar(40.0f);
    EXPECT_EQ(race->GetRaceCamera().GetPosition(), camera);
    race->StepCar(40.0f);
    EXPECT_NE(race->GetRaceCamera().GetPosition(), camera);
    EXPECT_TRUE(rival->GetSceneNode()->isVisible());

    // Without a rival only the player is stepped.
    delete race->m_rivalCar;
    race->m_rivalCar = nullptr;
    race->stepped.clear();
    race->StepFrame(40.0f);
    EXPECT_EQ(race->stepped, std::vector<Car*>({player, player, player}));
}

TEST_F(RivalRaceTest, WhoFinishesFirstWins)
{
    const struct {
        const char* name;
        // Laps before the first frame and before the second.
        int32_t player1, rival1, player2, rival2;
        bool won;
        const char* music;
    } rows[] = {
        {"the player first", 1, 0, 1, 0, true, "ev_m_win"},
        {"the rival first", 0, 1, 1, 1, false, "ev_m_fail"},
        {"both in the same frame", 1, 1, 1, 1, false, "ev_m_fail"},
        {"the rival after the player", 1, 0, 1, 1, true, "ev_m_win"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RivalProbe* race = Created();
        race->m_lastRaceTime = 0;
        race->SetRaceTime(42000.0f);
        LapFrame(row.player1, row.rival1);
        EXPECT_EQ(race->GetRival()->IsSlowingDown(), row.rival1 >= 1);
        LapFrame(row.player2, row.rival2);
        EXPECT_TRUE(race->IsFinished());
        EXPECT_EQ(race->GetLastRaceTime(), 42000);
        EXPECT_EQ(race->IsRaceWon(), row.won);

        TownTraceCatcher trace;
        race->m_hits = 2;
        race->m_tricks = 5;
        race->m_xpEarned = 40;
        race->OnRaceFinished();
        EXPECT_EQ(AuloSoundManager::GetInstance()->GetMusicLabel(), row.music);
        EXPECT_EQ(trace.Count(std::string("GS_Results ") + (row.won ? "1" : "0") + " 42000 " +
                              std::to_string(Profile()->GetBestRaceTime()) + " 2 5 40"),
                  1);
        ASSERT_EQ(Stack()->GetPendingPushCount(), 1);
        Stack()->Clear();
        Stack()->DeleteDeferred();
        race->Release();
        m_race.reset();
    }
}

TEST_F(RivalRaceTest, TheStartTapGoesToBothCarsExceptAtTutorialStep3)
{
    const struct {
        int32_t step;
        bool started;
        int32_t stepAfter;
    } rows[] = {{61, true, 61}, {3, false, 3}, {25, true, 26}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        RivalProbe* race = Created();
        Tutorial()->SetStep(row.step);
        race->OnGo();
        Car* player = race->GetPlayerCar();
        EXPECT_TRUE(player->IsRaceTimerRunning());
        EXPECT_EQ(player->GetNitroHudState(), 1);
        EXPECT_TRUE(player->IsNitroHudDirty());
        for (Car* car : {player, static_cast<Car*>(race->GetRival())}) {
            QuickTimeEvent* event = car->GetQuickTimeEvent();
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->IsActive(), row.started);
            EXPECT_EQ(event->IsType(QuickTimeEvent::kTap), row.started);
        }
        // At step 25 the player's start tap is given at once.
        EXPECT_EQ(player->GetQuickTimeEvent()->IsSuccess(), row.step == 25);
        EXPECT_EQ(Tutorial()->GetStep(), row.stepAfter);
        race->Release();
        m_race.reset();
    }
}

TEST_F(RivalRaceTest, TheStepShowsTheNitroStateWhenItChanged)
{
    RivalProbe* race = Created();
    Car* player = race->GetPlayerCar();
    swfcore::CharacterHandle nitro = Flash()->GetCharacterHandle(kMovie, "mc_nitro");
    ASSERT_TRUE(nitro.isValid());
    const int full = nitro.getFrameByLabel("full");
    const int coolDown = nitro.getFrameByLabel("cool_down");
    ASSERT_NE(full, coolDown);
    player->SetNitroHudState(Car::kNitroCoolDown);
    player->SetNitroHudDirty(true);
    nitro.gotoAndStop(full);
    race->StepFrame(16.0f);
    EXPECT_EQ(nitro.getCurrentFrame(), coolDown);
    EXPECT_FALSE(nitro.isPlaying());
    // Unchanged, the gauge is left where it stands.
    player->SetNitroHudDirty(false);
    nitro.gotoAndStop(full);
    race->StepCar(16.0f);
    EXPECT_EQ(nitro.getCurrentFrame(), full);
}

// The tutorial steps the race leads, each from the call that leads it.
TEST_F(RivalRaceTest, TheTutorialStepsTheRaceLeads)
{
    const struct {
        const char* call;
        int32_t before;
        int32_t after;
    } rows[] = {
        {"Resume", 2, 3},           {"Resume", 22, 23},       {"Resume", 21, 21},
        {"OnGo", 25, 26},           {"OnGo", 24, 24},         {"OnRaceFinished", 7, 8},
        {"OnRaceFinished", 30, 31}, {"OnRaceFinished", 8, 8}, {"OnRaceFinished", 61, 61},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.call) + " at " + std::to_string(row.before));
        RivalProbe* race = Created();
        Tutorial()->SetStep(row.before);
        Flash()->SetVisible(kMovie, "mc_nitro", false);
        TownTraceCatcher trace;
        const std::string call = row.call;
        if (call == "Resume") {
            race->Resume();
            race->Pause();
        } else if (call == "OnGo") {
            race->OnGo();
        } else {
            race->OnRaceFinished();
        }
        EXPECT_EQ(Tutorial()->GetStep(), row.after);
        if (call == "Resume") {
            // The nitro shows from step 23 on; the target time never.
            EXPECT_EQ(Flash()->IsVisible(kMovie, "mc_nitro"), row.after > 22);
            EXPECT_EQ(trace.Count("GS_Dialog DIALOG.IntroFPP_01.text"), row.before == 2 ? 1 : 0);
            EXPECT_EQ(Stack()->GetPendingPushCount(), row.before == 2 ? 1 : 0);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
        race->Release();
        m_race.reset();
    }
}

// The nitro lesson holds the race until the player boosts, so whatever
// kept the boost back before its waypoint (a boost just burnt, an empty
// tank, a wall just hit) must not refuse it, or the lesson never ends.
TEST_F(RivalRaceTest, TheNitroLessonsWaypointReadiesTheBoostItWaitsFor)
{
    constexpr float kCooldown = 3000.0f;
    const struct {
        const char* what;
        float fuel;
        float sinceNitro;
        float sinceWall;
    } rows[] = {
        {"just boosted", 50.0f, 0.0f, 10.0f},
        {"empty", 0.0f, kCooldown, 10.0f},
        {"against a wall", 50.0f, kCooldown, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* race = new GS_RivalRace();
        Stack()->PushState(race);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), race);
        Car* car = race->GetPlayerCar();
        CarTestAccess::NitroTunables tunables;
        tunables.maxFuel = 100.0f;
        tunables.minimumTime = 500.0f;
        tunables.cooldownTime = kCooldown;
        tunables.collisionDelay = 1.0f;
        CarTestAccess::SetNitroTunables(*car, tunables);
        CarTestAccess::SetTimeSinceNitroEnded(*car, row.sinceNitro);
        car->SetTimeSinceWallContact(row.sinceWall);
        car->SetFuel(row.fuel);
        Tutorial()->SetStep(13);
        car->UseNitro();
        ASSERT_FALSE(car->IsNitroActive()) << "the boost was not held back";

        Tutorial()->OnRaceWaypoint(265);
        ASSERT_EQ(Tutorial()->GetStep(), 14);
        car->UseNitro();
        EXPECT_TRUE(car->IsNitroActive());
        EXPECT_EQ(Tutorial()->GetSubStep(), 1);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

TEST_F(RivalRaceTest, TheFirstRacePlaysTheIntroAndLaysPathsOverTheTownsChains)
{
    // Two chains of one piece each: the first entered from -Z, the second
    // turned a quarter so that its first lane point lies toward +X.
    auto* first = static_cast<TrackItem*>(TycoonObjectManager::GetInstance()->AddObject(
        std::make_unique<TrackItem>(vector3df(), "TRK_STRAIGHT", nullptr, 0)));
    auto* second = static_cast<TrackItem*>(TycoonObjectManager::GetInstance()->AddObject(
        std::make_unique<TrackItem>(vector3df(), "TRK_STRAIGHT", nullptr, 0)));
    DataManager::TrackElement a;
    a.item = first;
    a.gridPosition = vector3df(3.0f, 0.0f, 4.0f);
    a.lanePoints.resize(2);
    a.lanePoints[0].position = vector3df(0.0f, 0.0f, -0.5f);
    a.lanePoints[1].position = vector3df(0.0f, 0.0f, 0.5f);
    DataManager::TrackElement b = a;
    b.item = second;
    b.gridPosition = vector3df(7.3f, 0.0f, 2.0f);
    b.orientation.fromAngleAxis(-1.5707964f, vector3df(0.0f, 1.0f, 0.0f));
    TycoonObjectManager::GetInstance()->SetTrackChains({{a}, {b}});
    const vector3df turned = b.orientation.rotateVect(b.lanePoints[0].position);
    ASSERT_GT(turned.X, 0.4f) << turned.X << " " << turned.Z;

    Tutorial()->SetStep(1);
    TownTraceCatcher trace;
    RivalProbe race;
    race.OnSetupRace();
    EXPECT_EQ(Tutorial()->GetStep(), 2);
    EXPECT_EQ(trace.Count("GS_Cinematic cine_01.mp4"), 1);
    ASSERT_EQ(Stack()->GetPendingPushCount(), 1);
    EXPECT_EQ(race.GetNextPathId(), 2);
    ASSERT_EQ(Data()->GetRacePathCount(), 2);
    ASSERT_EQ(Data()->GetTrackLists().size(), 2u);

    const RacePath* path0 = Data()->GetRacePath(0);
    const RacePath* path1 = Data()->GetRacePath(1);
    ASSERT_NE(path0, nullptr);
    ASSERT_NE(path1, nullptr);
    EXPECT_EQ(path0->GetTrackList(), &Data()->GetTrackLists()[0]);
    // (3, 0, 4) + half a tile toward -Z, taken to half tiles, times 300; it
    // points into the piece.
    EXPECT_EQ(path0->GetStartPoint(), vector3df(900.0f, 0.0f, 1050.0f));
    EXPECT_EQ(path0->GetEndPoint(), vector3df(900.0f, 0.0f, 1350.0f));
    // (7.3, 0, 2) + half a tile toward +X is 7.8, taken down to 7.5.
    EXPECT_EQ(path1->GetStartPoint(), vector3df(2250.0f, 0.0f, 600.0f));
    EXPECT_EQ(path1->GetEndPoint(), vector3df(1950.0f, 0.0f, 600.0f));
    EXPECT_EQ(path0->GetCount(), 0);
    Stack()->Clear();
    Stack()->DeleteDeferred();

    // Without a track in town the table is emptied; past step 1 nothing
    // happens at all.
    TycoonObjectManager::GetInstance()->SetTrackChains({});
    Tutorial()->SetStep(1);
    RivalProbe empty;
    empty.OnSetupRace();
    EXPECT_EQ(Data()->GetRacePathCount(), 0);
    EXPECT_EQ(empty.GetNextPathId(), 0);
    EXPECT_EQ(Tutorial()->GetStep(), 2);
    Stack()->Clear();
    Stack()->DeleteDeferred();
    TycoonObjectManager::GetInstance()->SetTrackChains({{a}});
    Data()->BuildRacePaths();
    const int32_t paths = Data()->GetRacePathCount();
    RivalProbe later;
    later.OnSetupRace();
    EXPECT_EQ(Data()->GetRacePathCount(), paths);
    EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
    EXPECT_EQ(Tutorial()->GetStep(), 2);
}

TEST_F(RivalRaceTest, TheFinishReportsARaceToTheQuests)
{
    auto entry = std::make_unique<QuestEntry>();
    entry->name = "Q_RACES";
    QuestEntry* quest = entry.get();
    ASSERT_TRUE(QuestManager::GetInstance()->AddQuestEntry(std::move(entry), true));
    RivalProbe* race = Created();
    race->OnRaceFinished();
    EXPECT_EQ(quest->progress, std::vector<int32_t>({1, 0}));
}

TEST_F(RivalRaceTest, AReplayRestartsBothCars)
{
    RivalProbe* race = Created();
    Car* player = race->GetPlayerCar();
    AICar* rival = race->GetRival();
    const vector3df playerStart = player->getPosition();
    const vector3df rivalStart = rival->getPosition();
    for (Car* car : {player, static_cast<Car*>(rival)}) {
        car->StartRaceTimer();
        car->SetSpeed(800.0f);
    }
    race->StepFrame(500.0f);
    ASSERT_NE(player->GetWaypointIndex(), GS_RaceState::kStartWaypoint);
    ASSERT_NE(rival->GetWaypointIndex(), GS_RaceState::kStartWaypoint);
    LapFrame(0, 1);
    ASSERT_TRUE(rival->IsSlowingDown());
    rival->SetTarget(nullptr);
    rival->SetFuel(0.0f);
    race->SetRaceTime(1234.0f);

    Data()->SetRaceCommand(GS_RaceState::kCommandReplay);
    race->Update(16);
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
    EXPECT_EQ(race->GetCountdownPhase(), 0);
    EXPECT_EQ(race->GetRaceTime(), 0.0f);
    for (Car* car : {player, static_cast<Car*>(rival)}) {
        EXPECT_EQ(car->GetWaypointIndex(), GS_RaceState::kStartWaypoint);
        EXPECT_EQ(car->GetLaps(), 0);
        EXPECT_EQ(car->GetSpeed(), 0.0f);
        EXPECT_EQ(car->GetRaceTime(), 0.0f);
        EXPECT_EQ(car->GetFuel(), car->GetMaxFuel());
        EXPECT_TRUE(car->IsLapCrossingArmed());
    }
    EXPECT_NEAR((player->getPosition() - playerStart).getLength(), 0.0f, 0.01f);
    EXPECT_NEAR((rival->getPosition() - rivalStart).getLength(), 0.0f, 0.01f);
    EXPECT_FALSE(rival->IsSlowingDown());
    EXPECT_EQ(rival->GetTarget(), player);
}

TEST_F(RivalRaceTest, ReleaseDeletesTheRivalAndTakesTheDisplaysInput)
{
    RivalProbe* race = Created();
    ASSERT_NE(race->GetRival(), nullptr);
    CFlashFX* display = Flash()->GetMovie(kMovie);
    display->SetInputActive(true);
    race->Release();
    EXPECT_EQ(race->GetRival(), nullptr);
    EXPECT_EQ(race->GetPlayerCar(), nullptr);
    EXPECT_FALSE(display->IsInputActive());
    m_race.reset();
}

}  // namespace rivalracetest
