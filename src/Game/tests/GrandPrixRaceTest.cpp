// The grand-prix race against the clock: won strictly below the record's
// target, the record marked done and the profile saved when won, the
// results handed the race's numbers; a race without a record leaves as if
// the player had quit. Also the profile's and the data manager's race
// members it reads, the results stand-in and the developer's sample race
// (a rival race).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/States/GS_GrandPrixRace.h"
#include "Game/States/GS_Results.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/States/GS_SampleRace.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ResultsNatives.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/core/Assert.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"

namespace grandprixracetest {

// Two challenges of one race. The time_limit column is in seconds: the 60 here comes back as 60
// from the data manager, but as a target of 60000 ms from the race.
constexpr const char* kChallenges =
    "name,laps,time_limit,progress_1,progress_2\n"
    "US_RACE01_CHALLENGE01,3,60,0,0\n"
    "US_RACE01_CHALLENGE02,2,120,0,0\n";

// The parts of the race the tests set up by hand, the race set-up aside.
class GrandPrixProbe : public GS_GrandPrixRace {
public:
    using GS_GrandPrixRace::TakeCurrentRecord;
    // Sets the four values the finish passes on to the results. The time a win is judged by is not
    // among them: tests set that one with SetRaceTime.
    void SetCounters(int32_t lastRaceTime, int32_t hits, int32_t tricks, int32_t xp)
    {
        m_lastRaceTime = lastRaceTime;
        m_hits = hits;
        m_tricks = tricks;
        m_xpEarned = xp;
    }
};

// A state that stands for the race under the results.
class StandInState : public GS_StateBase {
public:
    void Update(int64_t dt) override { GS_StateBase::Update(dt); }
};

// The assertion reports made while it lives.
struct ReportCatcher {
    // The hook keeps this object's address, so the destructor has to unset it before the messages
    // go. It unsets to null and does not put an earlier hook back, so catchers must not be nested.
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    // A copy's destructor would unset the hook while the first catcher still lives, hence no
    // copies.
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;
    // Static, as the hook takes a plain function and hands the object back through the user
    // pointer. The answer to continue lets the code under test run on past the failed assertion,
    // so that a test can check the state it leaves behind.
    static int Catch(const zkf::AssertReport& report, void* user)
    {
        static_cast<ReportCatcher*>(user)->messages.emplace_back(report.message);
        return zkf::ASSERT_CONTINUE;
    }
    std::vector<std::string> messages;
};

class GrandPrixRaceTest : public TownDataTest {
protected:
    // The list is loaded before the record is looked up in it. A null record is a fatal failure
    // here, and then the test body does not run.
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kChallenges, "challengeList", kChallenges);
        m_record = Data()->GetChallenge("US_RACE01_CHALLENGE01");
        ASSERT_NE(m_record, nullptr);
    }

    // Grand-prix mode on the first challenge, with this best time.
    void StartGrandPrix(int32_t bestTime)
    {
        // The mode and the record are both needed: the profile reads the record's best time only
        // while grand-prix mode is on. A best time of 0 means none yet. The record's done flag is
        // not touched, so tests that run several rounds clear it themselves.
        Data()->SetGrandPrix(true);
        Profile()->SetGrandPrixRecord(m_record);
        DataManager::SetChallengeBestTime(m_record, bestTime);
    }

    static ZKLegacy::System::gxStateStack* Stack() { return ZKLegacy::System::gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    // The kit's movies a test reads, loaded by the game's UI host.
    void PlayMovies(std::initializer_list<const char*> movies)
    {
        // The old movies are let go before the new ones are made. The assignment alone would build
        // the new set while the old one still lived, which matters to tests that call this once
        // per round.
        m_movies.reset();
        m_movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(), movies);
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        // The movies go first, while the UI host they were loaded by still exists.
        m_movies.reset();
        // The loading screen makes the UI host and the status bar when no
        // test did: they go with the test.
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        TownDataTest::TearDown();
    }

    // The first challenge's record inside the data manager's list; it is not owned here.
    uint8_t* m_record = nullptr;
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// A new race holds no record until TakeCurrentRecord fetches the profile's. The laps are then the
// record's 3, and its limit of 60 s becomes a target of 60 * 1000 = 60000 ms.
TEST_F(GrandPrixRaceTest, TheRecordGivesTheLapsAndTheTarget)
{
    StartGrandPrix(0);
    GrandPrixProbe race;
    EXPECT_EQ(race.GetRecord(), nullptr);
    ASSERT_TRUE(race.TakeCurrentRecord());
    EXPECT_EQ(race.GetRecord(), m_record);
    EXPECT_EQ(race.GetTotalLaps(), 3);
    EXPECT_EQ(race.GetTargetTime(), 60000);
    EXPECT_TRUE(race.IsType(GS_GrandPrixRace::kTypeId));
    // A type check against the general race id does not match this race, so code that looks for it
    // has to ask for its own id.
    EXPECT_FALSE(race.IsType(GS_RaceState::kTypeId));
    // Taking a record leaves the race command alone; it is the missing record that sets it to
    // quit.
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
}

// IsRaceWon is more than a question: when the answer is yes it also marks the record done and asks
// for one save. The rows sit close around the 60000 ms target: 59999.9 still wins, so the time is
// not rounded up first, while exactly 60000 loses.
TEST_F(GrandPrixRaceTest, TheRaceIsWonStrictlyBelowTheTarget)
{
    const struct {
        float raceTime;
        bool won;
    } rows[] = {
        {59999.9f, true}, {60000.0f, false}, {0.0f, true}, {30000.0f, true}, {60000.5f, false}, {90000.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raceTime);
        StartGrandPrix(0);
        // A won row leaves the flag at 1, so without this the lost row after it would read 1
        // instead of 0.
        DataManager::SetChallengeDone(m_record, 0);
        GrandPrixProbe race;
        ASSERT_TRUE(race.TakeCurrentRecord());
        race.SetRaceTime(row.raceTime);
        // The count runs on over the rows, so each row compares with its own starting value.
        const int32_t saves = Profile()->GetSaveRequestCount();
        EXPECT_EQ(race.IsRaceWon(), row.won);
        EXPECT_EQ(DataManager::GetChallengeDone(m_record), row.won ? 1 : 0);
        EXPECT_EQ(Profile()->GetSaveRequestCount(), saves + (row.won ? 1 : 0));
    }
}

TEST_F(GrandPrixRaceTest, AWonRaceIsSavedWithTheRecordDone)
{
    StartGrandPrix(0);
    GrandPrixProbe race;
    ASSERT_TRUE(race.TakeCurrentRecord());
    race.SetRaceTime(42000.0f);
    ASSERT_TRUE(race.IsRaceWon());
    // The save is already done when IsRaceWon returns, with no update in between: nothing is left
    // marked as changed and the file can be read at once.
    EXPECT_FALSE(Profile()->IsChanged());
    const std::string saved = m_folder.Read(UserData::kSaveFileName);
    ASSERT_FALSE(saved.empty());

    // The saved progress brings the record back done.
    DataManager::SetChallengeDone(m_record, 0);
    // The flag was just cleared in memory, so the 1 read below can only come from the file.
    Profile()->LoadFromDisk();
    EXPECT_EQ(DataManager::GetChallengeDone(m_record), 1);
}

TEST_F(GrandPrixRaceTest, TheFinishHandsTheResultsTheRacesNumbers)
{
    // The task icon shows only with its texture loaded in the game's driver.
    struct IconDriver {
        IconDriver()
        {
            tessel::video::STextureDesc desc;
            desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
            desc.width = 4;
            desc.height = 4;
            desc.listed = 1;
            icon = driver->getTextureManager()->addTexture("xp.png", desc);
            Game::GetInstance()->SetVideoDriver(driver.get());
        }
        // The game was given a bare pointer, so it is cleared before the driver member is
        // released.
        ~IconDriver() { Game::GetInstance()->SetVideoDriver(nullptr); }
        // Declared before the icon: the driver exists when the constructor adds the texture, and
        // is released after it.
        boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
        boost::intrusive_ptr<tessel::video::ITexture> icon;
    } iconDriver;
    ASSERT_TRUE(iconDriver.icon);
    // In these rows the time handed on is the smaller of the best time and the 60000 ms target:
    // 45000 stays 45000, 70000 becomes 60000, and 0 stays 0. The time just driven is not put in
    // its place: the second row hands on 0, not 50000.
    const struct {
        const char* name;
        float raceTime;
        int32_t bestTime;
        bool won;
        int32_t handedTime;
        const char* music;
    } rows[] = {
        {"best below the target", 50000.0f, 45000, true, 45000, "ev_m_win"},
        {"no best yet", 50000.0f, 0, true, 0, "ev_m_win"},
        {"best above the target", 61000.0f, 70000, false, 60000, "ev_m_fail"},
        {"best at the target", 60000.0f, 60000, false, 60000, "ev_m_fail"},
    };
    PlayMovies({"free_ride.swf"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StartGrandPrix(row.bestTime);
        DataManager::SetChallengeDone(m_record, 0);
        // The race's place on the stack is held by a stand-in, so that only
        // the finish runs.
        Stack()->PushState(new StandInState());
        Stack()->Update(0);
        GrandPrixProbe race;
        ASSERT_TRUE(race.TakeCurrentRecord());
        race.SetRaceTime(row.raceTime);
        // The last race time is kept apart from the race time set above. Both get the same number,
        // cut to whole milliseconds, so the results can be compared with the row.
        race.SetCounters(static_cast<int32_t>(row.raceTime), 2, 5, 40);

        // Shown by hand first, so that finding it hidden later proves the finish hid it.
        Flash()->SetVisible("free_ride.swf", "mc_nitro", true);
        TownTraceCatcher trace;
        const int32_t saves = Profile()->GetSaveRequestCount();
        race.OnRaceFinished();
        EXPECT_EQ(AuloSoundManager::GetInstance()->GetMusicLabel(), row.music);
        // A won finish asks for two saves, where a single IsRaceWon call asks for one; a lost
        // finish asks for none.
        EXPECT_EQ(Profile()->GetSaveRequestCount(), saves + (row.won ? 2 : 0));
        EXPECT_EQ(DataManager::GetChallengeDone(m_record), row.won ? 1 : 0);
        // The traced line holds the won flag, race time, best time, hits, tricks and XP. The first
        // row gives "GS_Results 1 50000 45000 2 5 40".
        EXPECT_EQ(trace.Count("GS_Results " + std::to_string(row.won ? 1 : 0) + " " +
                              std::to_string(static_cast<int32_t>(row.raceTime)) + " " +
                              std::to_string(row.handedTime) + " 2 5 40"),
                  1);
        // The nitro gauge goes with the race.
        EXPECT_FALSE(Flash()->IsVisible("free_ride.swf", "mc_nitro"));
        EXPECT_TRUE(trace.Saw("FlashManager::ReplaceTextureByName free_ride.swf task_00.png xp.png"));

        // The finish only queues the results; they become the current state at the next stack
        // update.
        ASSERT_EQ(Stack()->GetPendingPushCount(), 1);
        Stack()->Update(0);
        auto* results = dynamic_cast<GS_Results*>(Stack()->GetCurrentState());
        ASSERT_NE(results, nullptr);
        EXPECT_TRUE(results->IsType(GS_Results::kTypeId));
        EXPECT_EQ(results->IsWon(), row.won);
        EXPECT_EQ(results->GetRaceTime(), static_cast<int32_t>(row.raceTime));
        EXPECT_EQ(results->GetBestTime(), row.handedTime);
        EXPECT_EQ(results->GetHits(), 2);
        EXPECT_EQ(results->GetTricks(), 5);
        EXPECT_EQ(results->GetXPEarned(), 40);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

TEST_F(GrandPrixRaceTest, WithoutARecordTheRaceIsReportedAndQuits)
{
    Data()->SetGrandPrix(true);
    Profile()->SetGrandPrixRecord(nullptr);
    // Made before the record is taken, as that call is what raises the report.
    ReportCatcher reports;
    GrandPrixProbe race;
    EXPECT_FALSE(race.TakeCurrentRecord());
    EXPECT_EQ(race.GetRecord(), nullptr);
    // The quit command is how the missing record reaches the rest of the game; TakeCurrentRecord
    // itself only returns false.
    EXPECT_EQ(Data()->GetRaceCommand(), GS_RaceState::kCommandQuit);
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_NE(reports.messages[0].find("grand-prix record"), std::string::npos) << reports.messages[0];
    // Nothing is won and nothing marked without a record.
    race.SetRaceTime(1000.0f);
    EXPECT_FALSE(race.IsRaceWon());
    // Without a record the target stays 0, which no positive race time can be below.
    EXPECT_EQ(race.GetTargetTime(), 0);
}

// The results wait for the player; the movie's replay and close calls ask
// the race below for a replay, and the results leave.
TEST_F(GrandPrixRaceTest, TheResultsAskForAReplayAndLeave)
{
    resultsnatives::PlayerLibraryScope player;
    // The pointer is kept to recognise the race when it comes back on top; the stack owns it.
    auto* race = new StandInState();
    Stack()->PushState(race);
    Stack()->Update(0);
    Stack()->PushState(new GS_Results(true, 50000, 45000, 1, 2, 3));
    Stack()->Update(0);  // pushed: the first update is the settling one
    ASSERT_NE(dynamic_cast<GS_Results*>(Stack()->GetCurrentState()), nullptr);
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
    Stack()->Update(16);
    // Five seconds pass without input, and the results neither leave nor set a command by
    // themselves.
    Stack()->Update(5000);
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
    ASSERT_NE(dynamic_cast<GS_Results*>(Stack()->GetCurrentState()), nullptr);
    ASSERT_TRUE(resultsnatives::CallNative("NativeReplayRace"));
    // The command is set inside the call itself, before any stack update. The results leave only
    // after the close call and the update that follows it.
    EXPECT_EQ(Data()->GetRaceCommand(), GS_RaceState::kCommandReplay);
    ASSERT_TRUE(resultsnatives::CallNative("NativeCloseResults"));
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), race);
    Stack()->Clear();
    Stack()->DeleteDeferred();
}

// The same fixture under a second name, so that the profile's and data manager's tests form a
// suite of their own.
class GrandPrixProfileTest : public GrandPrixRaceTest {};

// There are two best times, and the mode picks one. Outside grand-prix mode the profile's own is
// used (33000), inside it the record's (45000, then 44000). Writing in one mode leaves the other's
// value as it was.
TEST_F(GrandPrixProfileTest, TheBestTimeIsTheGrandPrixRecordsInGrandPrixMode)
{
    Profile()->SetBestRaceTime(33000);
    EXPECT_EQ(Profile()->GetBestRaceTime(), 33000);
    StartGrandPrix(45000);
    EXPECT_EQ(Profile()->GetBestRaceTime(), 45000);
    const int32_t saves = Profile()->GetSaveRequestCount();
    Profile()->SetBestRaceTime(44000);
    EXPECT_EQ(DataManager::GetChallengeBestTime(m_record), 44000);
    // In grand-prix mode setting the best time also saves at once, so nothing is left marked as
    // changed.
    EXPECT_EQ(Profile()->GetSaveRequestCount(), saves + 1);
    EXPECT_FALSE(Profile()->IsChanged());
    Data()->SetGrandPrix(false);
    EXPECT_EQ(Profile()->GetBestRaceTime(), 33000);
    // Leaving the mode does not drop the record, so code must ask for the mode and not judge by a
    // record being present.
    EXPECT_EQ(Profile()->GetCurrentGrandPrixRecord(), m_record);
}

TEST_F(GrandPrixProfileTest, TheFirstTargetTimeAndTheTutorialCar)
{
    Profile()->SetRaceTargetTimes(40000.0f);
    EXPECT_EQ(Profile()->GetRaceTargetTime1(), Profile()->GetRaceTargetTime(0));
    EXPECT_EQ(Profile()->GetRaceTargetTime1(), 40000);

    Profile()->GiveDefaultCar();
    // Read after the default car is given, so only the tutorial car's save is counted.
    const int32_t saves = Profile()->GetSaveRequestCount();
    Profile()->GiveTutorialCar();
    ASSERT_NE(Profile()->GetCurrentCar(), nullptr);
    EXPECT_EQ(Profile()->GetCurrentCar()->id, "HASK");
    EXPECT_EQ(Profile()->GetOwnedCar("KORVALE"), nullptr);
    EXPECT_EQ(Profile()->GetSaveRequestCount(), saves + 1);
    EXPECT_FALSE(Profile()->IsChanged());
}

TEST_F(GrandPrixProfileTest, TheDataManagersRaceMembers)
{
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
    EXPECT_FALSE(Data()->GetReturnToMap());
    EXPECT_EQ(Data()->GetRivalName(), "");
    // Until a model is chosen, the profile's character model stands in for it.
    EXPECT_EQ(Data()->GetSelectedCarModel(), Profile()->GetCharacterModelFile());
    Data()->SetSelectedCarModel("char_BRUNDT_low.bdae");
    EXPECT_EQ(Data()->GetSelectedCarModel(), "char_BRUNDT_low.bdae");
    Data()->SetRaceCommand(3);
    Data()->SetReturnToMap(true);
    Data()->SetRivalName("BRUNDT");
    EXPECT_EQ(Data()->GetRaceCommand(), 3);
    EXPECT_TRUE(Data()->GetReturnToMap());
    EXPECT_EQ(Data()->GetRivalName(), "BRUNDT");

    EXPECT_TRUE(Data()->GetCrowdList().empty());
    // A null object is accepted: the entry is listed all the same, with its position and state 0.
    // Entries keep the order they were registered in, so index 1 holds the second position.
    Data()->RegisterAnimatedObject(nullptr, {1.0f, 2.0f, 3.0f});
    Data()->RegisterAnimatedObject(nullptr, {4.0f, 5.0f, 6.0f});
    ASSERT_EQ(Data()->GetCrowdList().size(), 2u);
    EXPECT_EQ(Data()->GetCrowdList()[1].position, tessel::core::vector3df(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(Data()->GetCrowdList()[0].state, 0);
    // Clearing the town's objects empties the crowd list as well.
    Data()->ClearTownObjects();
    EXPECT_TRUE(Data()->GetCrowdList().empty());
}

TEST_F(GrandPrixProfileTest, ChallengeFieldsReadAndWriteInPlace)
{
    EXPECT_EQ(DataManager::GetChallengeLaps(m_record), 3);
    // The field itself stays in seconds; the change to milliseconds is made by the race.
    EXPECT_EQ(DataManager::GetChallengeTimeLimit(m_record), 60);
    DataManager::SetChallengeDone(m_record, 1);
    DataManager::SetChallengeBestTime(m_record, 123456);
    EXPECT_EQ(DataManager::GetChallengeDone(m_record), 1);
    EXPECT_EQ(DataManager::GetChallengeBestTime(m_record), 123456);
    // The best time is the word the profile's selected track reads in
    // grand-prix mode.
    StartGrandPrix(654321);
    EXPECT_EQ(Profile()->GetSelectedTrack(), 654321);
}

// The developer's sample race, on a sample track written by the track
// writer into the data folder.
class LoadingHandOffTest : public GrandPrixRaceTest {
protected:
    void SetUp() override
    {
        GrandPrixRaceTest::SetUp();
        // Data and home both point into the test's own folder, so the sample track written there
        // is the one found.
        m_fs.SetDataDir(m_folder.Path().c_str());
        m_fs.SetHomeDir(m_folder.Path().c_str());
        m_game.SetLoadingComplete(true);
    }
    void WriteSampleTrack()
    {
        // The quotes keep paths with spaces whole, and the redirection brings the program's error
        // text into the output shown on failure.
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' sample '" + (m_folder / "tracks") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }
    zkf::Fs m_fs;
};

// The race comes in two steps: the first update only settles the pushed state, and the next one
// loads the track, names the rival and queues the race. The sample state stays on the stack below
// it and queues another race when it is resumed.
TEST_F(LoadingHandOffTest, OnceLoadedItPushesARivalRaceOnTheSampleTrack)
{
    // With the tutorial skipped the step jumps from 1 to 61; otherwise it stays at 1.
    const struct {
        bool skipped;
        int32_t step;
    } rows[] = {{true, 61}, {false, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.skipped);
        WriteSampleTrack();
        LoadList(DataManager::kRaces, "racingList", "name,vehicle,required_tier\nUS_RACE01,BRUNDT,0\n");
        // The cars' values: a car without a maximum speed stays where it is.
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nBRUNDT,1500\nKORVALE,1500\n");
        UserData::GetInstance()->GiveDefaultCar();
        TutorialManager::SetSkipped(row.skipped);
        TutorialManager::GetInstance()->SetStep(1);
        PlayMovies({"load.swf"});
        CFlashFX* screen = Flash()->GetMovie("load.swf");
        ASSERT_NE(screen, nullptr);
        auto* sample = new GS_SampleRace();
        Stack()->PushState(sample);
        Stack()->Update(0);
        EXPECT_FALSE(sample->IsRacing());
        // Turned on by hand, so that finding the screen hidden and without input later proves the
        // sample race did it.
        screen->SetVisible(true);
        screen->SetInputActive(true);
        Stack()->Update(16);
        // Set before the first fatal check after the hand-off, so a failing round cannot leave the
        // tutorial unskipped for later tests.
        TutorialManager::SetSkipped(true);
        ASSERT_TRUE(sample->IsRacing());
        // The loading screen is put away as the race comes.
        EXPECT_FALSE(screen->IsVisible());
        EXPECT_FALSE(screen->IsInputActive());
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.step);
        // The rival is the vehicle of the race listed above.
        EXPECT_EQ(Data()->GetRivalName(), "BRUNDT");
        EXPECT_FALSE(Data()->IsGrandPrix());
        EXPECT_GT(Data()->GetRacePathCount(), 0);
        EXPECT_EQ(Stack()->GetPendingPushCount(), 1);
        // Stars stand ahead of the start; a resume (a race left) takes them
        // back and puts out as many again.
        EXPECT_EQ(PickUpManager::GetInstance()->GetStars().size(), 3u);
        // A further update while racing queues nothing more; only a resume does.
        sample->Update(16);
        EXPECT_EQ(Stack()->GetPendingPushCount(), 1);
        sample->Resume();
        // Two are waiting because no stack update has run since the first was queued.
        EXPECT_EQ(Stack()->GetPendingPushCount(), 2);
        EXPECT_EQ(PickUpManager::GetInstance()->GetStars().size(), 3u);
        // What is pushed is a rival race.
        TutorialManager::GetInstance()->SetStep(61);
        Stack()->Update(16);
        ZKLegacy::System::gxGameState* race = Stack()->GetCurrentState();
        ASSERT_NE(race, nullptr);
        EXPECT_TRUE(race->IsType(GS_RivalRace::kTypeId));
        Stack()->Clear();
        Stack()->DeleteDeferred();
        // Done once the states are deleted, so the next round counts its own stars from none.
        PickUpManager::DestroyInstance();
    }
}

// The track is written, so the empty racing list alone stops the race. The state reports it once
// and stays on the stack, not racing.
TEST_F(LoadingHandOffTest, WithoutARaceListedNoRaceIsPushed)
{
    WriteSampleTrack();
    TownTraceCatcher trace;
    auto* sample = new GS_SampleRace();
    Stack()->PushState(sample);
    Stack()->Update(0);
    Stack()->Update(16);
    EXPECT_FALSE(sample->IsRacing());
    EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
    EXPECT_EQ(trace.Count("GS_SampleRace: no sample race: the racing list holds no race"), 1);
}

TEST_F(LoadingHandOffTest, WithoutTheSampleTrackNoRaceIsPushed)
{
    TownTraceCatcher trace;
    auto* sample = new GS_SampleRace();
    Stack()->PushState(sample);
    Stack()->Update(0);
    Stack()->Update(16);
    EXPECT_FALSE(sample->IsRacing());
    EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
    // Only the start of the report is checked, the reason after it being left open; it must come
    // exactly once.
    EXPECT_EQ(trace.Starting("GS_SampleRace: no sample race: ").size(), 1u);
    // A resume normally queues a race, but not when the sample never got to racing.
    sample->Resume();
    EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
}

}  // namespace grandprixracetest
