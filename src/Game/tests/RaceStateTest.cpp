// The race state's lifecycle and frame: set-up, resume, pause and release
// as the state stack calls them, the race commands, slow motion, the crowd,
// the finish and the best time, the audio listener, and a track too short
// to start a race on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "RaceStateProbe.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CLightSceneNode.h"

namespace racestatetest {

using racestateprobe::RaceProbe;
using tessel::core::vector3df;

// A state that stands for the one the race leaves to.
class StandInState : public GS_StateBase {
public:
    void Update(int64_t dt) override { GS_StateBase::Update(dt); }
};

// The race command, grand prix flag, time scale and QTE live in shared instances, not in the race
// state, so a new RaceProbe does not reset them. SetUp therefore puts them to known values before
// each test.
class RaceStateTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        racestateprobe::RaceStateTestBase::SetUp();
        Data()->SetGrandPrix(false);
        Data()->SetRaceCommand(0);
        Game::GetInstance()->SetTimeScale(1.0f);
        Game::GetInstance()->SetQTE(false, 0.0f);
    }
    void TearDown() override
    {
        // A test may leave a pushed state behind. The stack is a shared instance, so it is emptied
        // here, and the states whose deletion was deferred go with it.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        // The test's crowd member, the command, the time scale and the QTE are put back by hand,
        // since destroying m_race in the base TearDown does not touch them.
        Data()->GetCrowdList().clear();
        Data()->SetRaceCommand(0);
        Game::GetInstance()->SetTimeScale(1.0f);
        Game::GetInstance()->SetQTE(false, 0.0f);
        racestateprobe::RaceStateTestBase::TearDown();
        // After the race, whose handles point into them.
        m_movies.reset();
        AuloSoundManager::DestroyInstance();
    }

    static ZKLegacy::System::gxStateStack* Stack() { return ZKLegacy::System::gxStateStack::GetInstance(); }

    // The race display and the dialog layer, when a test reads what they show.
    std::unique_ptr<kitmovie::HostedMovies> m_movies;

    // A racing car on the first path, the countdown over.
    Car* Racing()
    {
        // PutCar also hands the probe its scene manager, so it has to come before any update of
        // the race.
        Car* car = PutCar(40, 0.0f);
        // A standing car in a looping idle also meets what the end of the race waits for, so a
        // test that sets m_finished needs just one Update to reach OnRaceFinished.
        car->PlayAnimation("idle", true);
        m_race->SetCountdownPhase(7);
        return car;
    }
};

TEST_F(RaceStateTest, TheRaceCommandIsCarriedOutAndClearedInTheSameFrame)
{
    // Commands 1 and 2 both leave, but only 2 asks for the return to the map. Command 3 restarts
    // in place, and 7 changes nothing the row looks at, yet is still cleared to 0.
    const struct {
        int32_t command;
        bool leaves;
        bool returnToMap;
        bool restarts;
    } rows[] = {
        {1, true, false, false},
        {2, true, true, false},
        {3, false, false, true},
        {7, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        // A new probe for each row, so that what a restart or a leave changed in one row is not
        // carried into the next.
        m_race = std::make_unique<RaceProbe>();
        Car* car = Racing();
        // Values other than zero, so that a restart shows: laps go from 2 to 0 and the time from
        // 12345 to 0, while the other commands must keep both.
        car->SetLaps(2);
        m_race->SetRaceTime(12345.0f);
        Data()->SetReturnToMap(false);
        Stack()->PushState(new StandInState());
        Stack()->Update(0);
        ASSERT_NE(Stack()->GetCurrentState(), nullptr);

        Data()->SetRaceCommand(row.command);
        m_race->Update(16);
        EXPECT_EQ(Data()->GetRaceCommand(), 0);
        EXPECT_EQ(Data()->GetReturnToMap(), row.returnToMap);
        EXPECT_EQ(m_race->GetRaceTime(), row.restarts ? 0.0f : 12345.0f);
        EXPECT_EQ(car->GetLaps(), row.restarts ? 0 : 2);
        EXPECT_EQ(m_race->GetCountdownPhase(), row.restarts ? 0 : 7);
        if (row.restarts) {
            EXPECT_EQ(car->GetWaypointIndex(), GS_RaceState::kStartWaypoint);
            EXPECT_EQ(car->GetSpeed(), 0.0f);
        }
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState() == nullptr, row.leaves);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

TEST_F(RaceStateTest, SlowMotionEasesBackToFullSpeedIn800Milliseconds)
{
    Racing();
    Game* game = Game::GetInstance();
    game->SetTimeScale(0.2f);
    // The scale gains 0.001 for each millisecond: 0.2 + 0.4 = 0.6 after 400 ms, 0.8 after 600 and
    // 1.0 after 800. The last 100 ms would give 1.1 without the upper limit.
    const struct {
        int64_t dt;
        float scale;
    } rows[] = {{400, 0.6f}, {200, 0.8f}, {200, 1.0f}, {100, 1.0f}};
    for (const auto& row : rows) {
        m_race->Update(row.dt);
        EXPECT_NEAR(game->GetTimeScale(), row.scale, 1e-5f) << row.dt;
    }
    // The tolerance above would let a scale slightly over 1 pass, so the limit is checked exactly
    // as well.
    EXPECT_LE(game->GetTimeScale(), 1.0f);
}

TEST_F(RaceStateTest, TheTutorialsSlowMotionIsDividedOnceAndNeverStopsTheRace)
{
    Racing();
    Game* game = Game::GetInstance();
    // With the tutorial at this step, the QTE value 0.2 is divided by 5 to 0.04. A division in
    // each frame would already give 0.008 in the second one, below the least scale of 0.01.
    TutorialManager::GetInstance()->SetStep(11);
    game->SetQTE(true, 0.2f);
    // The floor is checked in each frame, as a dip on the way to the target would not show in the
    // final values.
    for (int frame = 0; frame < 100; ++frame) {
        m_race->Update(16);
        ASSERT_GE(game->GetTimeScale(), 0.01f) << frame;
    }
    EXPECT_NEAR(game->GetQTEValue(), 0.04f, 1e-6f);
    EXPECT_NEAR(game->GetTimeScale(), 0.04f, 1e-6f);

    // A target of nothing still leaves the race a hundredth of its speed.
    game->SetQTE(false, 0.0f);
    // One frame runs with the QTE off, so that the race sees it end before the next one starts.
    m_race->Update(16);
    game->SetQTE(true, 0.0f);
    for (int frame = 0; frame < 400; ++frame) {
        m_race->Update(16);
    }
    // The floor applies to the time scale and not to the stored target, which stays 0.
    EXPECT_FLOAT_EQ(game->GetTimeScale(), 0.01f);
    EXPECT_EQ(game->GetQTEValue(), 0.0f);
}

TEST_F(RaceStateTest, TheCrowdCheersOncePerApproach)
{
    Car* car = Racing();
    const vector3df member(0.0f, 0.0f, 0.0f);
    // The member stands at the origin, so the car's X alone is its distance. Its first field is
    // null, and UpdateCrowd has to cope with that.
    Data()->GetCrowdList().push_back({nullptr, member, 0});
    // The car's distance to the crowd member, frame by frame.
    const float distances[] = {2000, 1000, 749, 600, 300, 700, 749, 750, 2000, 800, 740, 100, 5000, 10, 10};
    // The distances fall below 750 in three separate runs: 749 to 749, then 740 and 100, then 10
    // and 10. Each run may cheer once, however many frames it lasts.
    int cheers = 0;
    for (float d : distances) {
        car->SetSimPosition(vector3df(d, 0.0f, 0.0f));
        const int32_t before = Data()->GetCrowdList()[0].state;
        m_race->UpdateCrowd();
        // A cheer is the change from state 1 to state 2 within one UpdateCrowd call, so the state
        // is read before the call. A member that stays in state 2 is not counted again.
        cheers += before == 1 && Data()->GetCrowdList()[0].state == 2 ? 1 : 0;
    }
    EXPECT_EQ(cheers, 3);
}

TEST_F(RaceStateTest, TheFinishIsPendingThenFinalThenTheRaceEndsOnceTheCarStopped)
{
    Car* car = Racing();
    car->StartRaceTimer();
    m_race->SetRaceTime(30000.0f);
    // The last lap is set as already driven, with the crossing not armed, so UpdateLaps can find
    // the finish without the car going round the track.
    car->SetLaps(1);
    car->SetLapCrossingArmed(false);
    // The lap check finds the last lap done; the frame's race step then
    // makes the finish final.
    m_race->UpdateLaps(16.0f);
    EXPECT_TRUE(m_race->IsFinishPending());
    EXPECT_FALSE(m_race->IsFinished());
    // UpdateLaps only marks the finish as pending and arms the crossing again. The
    // OnFinishDetected hook waits for the next Update.
    EXPECT_EQ(m_race->finishDetected, 0);
    EXPECT_TRUE(car->IsLapCrossingArmed());

    // The car is kept moving, so that this frame makes the finish final but cannot yet end the
    // race: finishDetected becomes 1 while raceFinished stays 0.
    car->SetSpeed(300.0f);
    m_race->Update(16);
    EXPECT_FALSE(m_race->IsFinishPending());
    EXPECT_TRUE(m_race->IsFinished());
    EXPECT_EQ(m_race->finishDetected, 1);
    EXPECT_EQ(m_race->raceFinished, 0);
    // The race time stands still after the finish.
    const float raceTime = m_race->GetRaceTime();
    m_race->Update(16);
    EXPECT_EQ(m_race->GetRaceTime(), raceTime);

    // Running out, then stopped with the celebration over.
    for (int frame = 0; frame < 200 && car->GetEffectiveSpeed() > 0.0f; ++frame) {
        m_race->Update(16);
    }
    ASSERT_EQ(car->GetEffectiveSpeed(), 0.0f);
    // The idle animation takes the place of any celebration still playing, which would hold back
    // the end of the race.
    car->PlayAnimation("idle", true);
    m_race->Update(16);
    // At least one call is asked for rather than exactly one, which leaves room for a call in a
    // frame of the loop above.
    EXPECT_GE(m_race->raceFinished, 1);
    EXPECT_EQ(m_race->GetLastRaceTime(), static_cast<int32_t>(raceTime));
}

TEST_F(RaceStateTest, TheBestTimeIsReplacedByAFasterOneOrWhenThereIsNone)
{
    const struct {
        int32_t best;
        float raceTime;
        int32_t bestAfter;
    } rows[] = {
        {40000, 35000.0f, 35000},
        {40000, 40000.0f, 40000},
        {40000, 45000.0f, 40000},
        {0, 45000.0f, 45000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raceTime);
        m_race = std::make_unique<RaceProbe>();
        Racing();
        Profile()->SetBestRaceTime(row.best);
        m_race->SetRaceTime(row.raceTime);
        // Setting the flag directly skips the laps and the pending step. The car already stands
        // still in its idle, so the single Update below ends the race.
        m_race->m_finished = true;
        m_race->Update(16);
        EXPECT_EQ(m_race->raceFinished, 1);
        EXPECT_EQ(m_race->GetLastRaceTime(), static_cast<int32_t>(row.raceTime));
        EXPECT_EQ(Profile()->GetBestRaceTime(), row.bestAfter);
    }
}

TEST_F(RaceStateTest, TheListenerLooksFromTheCameraToItsFocusUprightInY)
{
    Racing();
    RaceCamera& camera = m_race->GetRaceCamera();
    // Without a screen to project on, the view is anchored at its centre.
    camera.SetAnchor(tessel::core::vector2df(0.5f, 0.5f));
    // Looking down at a point ahead, as the race camera does.
    camera.SetTarget(vector3df(300.0f, 0.0f, 200.0f));
    camera.SetPosition(vector3df(0.0f, 800.0f, -600.0f));
    // Apply works out the view, so the position and focus are read back after it instead of being
    // taken from the values set above.
    camera.Apply();
    vector3df forward = camera.GetFocusPoint() - camera.GetPosition();
    // A direction needs some length: with focus and position at the same point, normalizing would
    // give nothing to compare.
    ASSERT_GT(forward.getLength(), 1.0f);
    forward.normalize();
    TownTraceCatcher trace;
    m_race->UpdateAudioListener();
    char expected[200];
    // The up vector is written as a fixed 0 1 0 although the camera looks down, so the listener
    // must not tilt with the view.
    std::snprintf(expected, sizeof(expected), "GS_RaceState::UpdateAudioListener %.3f %.3f %.3f 0.000 1.000 0.000",
                  forward.X, forward.Y, forward.Z);
    EXPECT_TRUE(trace.Saw(expected)) << expected;
}

TEST_F(RaceStateTest, ATrackTooShortToStartOnIsReportedAndTheRaceLeaves)
{
    // With the objects and the paths both gone, EnsureRacePaths has nothing to build from and gets
    // 0 waypoints. Its hook still runs, although it returns false.
    TycoonObjectManager::GetInstance()->ClearObjects();
    Data()->DeleteRacePaths();
    TownTraceCatcher trace;
    EXPECT_FALSE(m_race->EnsureRacePaths());
    EXPECT_TRUE(trace.Saw("probe OnRacePathsBuilt"));
    EXPECT_EQ(trace.Starting("GS_RaceState: the first race path has 0 waypoints").size(), 1u);

    // PutCar is not used here, so SetupRace has to load the car itself and needs the model name
    // and the scene manager first.
    Data()->SetSelectedCarModel(stuntfixture::kCarFile);
    m_race->m_sceneManager = m_sceneManager.get();
    m_race->SetupRace();
    // The race does not leave from within SetupRace. It sets the quit command for a later Update
    // to carry out, and by then the player car exists.
    EXPECT_EQ(Data()->GetRaceCommand(), GS_RaceState::kCommandQuit);
    ASSERT_NE(m_race->GetPlayerCar(), nullptr);
}

TEST_F(RaceStateTest, CreateResumePauseAndReleaseRunInTheirOrder)
{
    m_movies = std::make_unique<kitmovie::HostedMovies>(
        m_folder.Path(), std::initializer_list<const char*>{"free_ride.swf", "dialog_bubble.swf"});
    ASSERT_TRUE(m_movies->written);
    FlashManager* flash = FlashManager::GetInstance();
    // Left the other way from how a race wants them.
    flash->SetVisible("free_ride.swf", "pause_container", false);
    flash->SetVisible("free_ride.swf", "pause_container.btn_back", false);
    flash->SetVisible("dialog_bubble.swf", "mc_quest_icons", true);
    Data()->SetSelectedCarModel(stuntfixture::kCarFile);
    // Caught from here on, so that the SetVisible calls above are not among the lines compared
    // with the sequence.
    TownTraceCatcher trace;
    ASSERT_EQ(m_race->Create(), 1);
    EXPECT_TRUE(m_race->IsReady());
    Car* car = m_race->GetPlayerCar();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetWaypointIndex(), GS_RaceState::kStartWaypoint);
    EXPECT_EQ(car->GetSpeed(), 0.0f);
    EXPECT_FALSE(car->IsRaceTimerRunning());
    EXPECT_EQ(m_race->GetTotalLaps(), 1);
    EXPECT_EQ(m_race->GetLastRaceTime(), 0);
    EXPECT_EQ(Game::GetInstance()->GetTimeScale(), 1.0f);

    // Held here, so that the light outlives the release that lets it go.
    const boost::intrusive_ptr<tessel::scene::CLightSceneNode> light(
        dynamic_cast<tessel::scene::CLightSceneNode*>(m_race->GetRaceLight()));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getName(), "race light");
    EXPECT_EQ(light->getPosition(), vector3df(25000.0f, 5000.0f, 30000.0f));
    EXPECT_EQ(light->getLight()->getRadius(), 100000.0f);
    EXPECT_EQ(light->getLight()->getDiffuseColor().r, 1.0f);
    EXPECT_EQ(light->getLight()->getDiffuseColor().g, 1.0f);
    EXPECT_EQ(light->getLight()->getDiffuseColor().b, 1.0f);
    EXPECT_EQ(light->getLight()->getType(), 0);
    EXPECT_EQ(light->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
    EXPECT_NE(m_race->GetMotionBlur().GetDriver(), nullptr);
    EXPECT_NE(m_race->GetQteFlash().GetDriver(), nullptr);

    m_race->Resume();
    // The pause button up, the quest icons away.
    EXPECT_TRUE(flash->IsVisible("free_ride.swf", "pause_container"));
    EXPECT_TRUE(flash->IsVisible("free_ride.swf", "pause_container.btn_back"));
    EXPECT_FALSE(flash->IsVisible("dialog_bubble.swf", "mc_quest_icons"));
    EXPECT_EQ(AuloSoundManager::GetInstance()->GetMusicLabel(), "evt_race_korvale");
    EXPECT_EQ(m_race->GetXPEarned() + m_race->GetHits() + m_race->GetTricks(), 0);
    m_race->Pause();
    m_race->Release();
    EXPECT_FALSE(m_race->IsReady());
    EXPECT_EQ(m_race->GetPlayerCar(), nullptr);
    EXPECT_EQ(m_race->GetRaceLight(), nullptr);
    // The release takes the light out of the scene tree, not just out of the race state. The
    // handle held above is what makes this read possible.
    EXPECT_EQ(light->getParent(), nullptr);

    // The calls of the four steps, in their order.
    const std::vector<std::string> sequence = {
        "probe OnSetupRace",
        "PickUpManager::Clear",
        "TycoonObjectManager::setAllObjectsOutline 0",
        "TycoonObjectManager::setAllConstructionVisible 0",
        "DialogVehicleManager::ClearDisplay",
        "FlashManager::SetVisible free_ride.swf pause_container 1",
        "FlashManager::SetVisible free_ride.swf pause_container.btn_back 1",
        "FlashManager::SetVisible dialog_bubble.swf mc_quest_icons 0",
        "TycoonObjectManager::setAllObjectsOutline 0",
        "TycoonObjectManager::RefreshAllObjects",
        "TycoonObjectManager::RefreshAllObjects",
        "TycoonObjectManager::setAllObjectsOutline 1",
        "TycoonObjectManager::setAllConstructionVisible 1",
        "DialogVehicleManager::ClearDisplay",
    };
    // The sequence has to appear in order, but other lines may come between. Each traced line
    // matches one entry at most, so the two RefreshAllObjects entries need two calls.
    size_t next = 0;
    for (const std::string& line : trace.lines) {
        if (next < sequence.size() && line == sequence[next]) {
            ++next;
        }
    }
    // A step that is absent or too early stops the search there, and the message names it. The
    // range check keeps the index valid once all steps are found.
    EXPECT_EQ(next, sequence.size()) << "missing from: " << (next < sequence.size() ? sequence[next] : "");
}

}  // namespace racestatetest
