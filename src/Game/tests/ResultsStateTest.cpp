// The results screen: what its panel shows as it is made, the time score and
// medal, the panel's phases driven by the movie's natives through the
// player's native table, the XP transfer, a finger that hurries every wait,
// the bonus, leaving it (and the tutorial's two dialogs over it), the natives
// that act only on a current results state; then the same on the game's own
// "free_ride.swf", whose timeline calls the natives and whose replay button
// spends fuel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_RaceState.h"
#include "Game/States/GS_Results.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "ResultsNatives.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/Rect.h"
#include "zktest/RunProgram.h"

namespace resultsstatetest {

using moviescreenpoint::StageToScreen;

using resultsnatives::CallNative;
using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "free_ride.swf";
constexpr const char* kGrandPrix = "grandprix.swf";

// The race's place below the results.
class StandInRace : public GS_StateBase {
public:
    // The override only forwards, so the race below the results adds no behaviour of its own and
    // the tests can watch it simply as the state that becomes current again once the results are
    // popped.
    void Update(int64_t dt) override { GS_StateBase::Update(dt); }
};

// Holds the player library, the hosted movies and the race state for each test. The library scope
// is a plain member, so it is up before SetUp runs and goes down after TearDown. Natives can be
// looked up for the whole life of a test.
class ResultsStateTest : public TownDataTest {
protected:
    void SetUp() override
    {
        // The base fixture goes up first because the lines below already use its data, profile and
        // folder; TearDown takes it down last for the same reason.
        TownDataTest::SetUp();
        // Starts from 0 so that a later check for 0 shows that no native has asked the race for a
        // replay or a quit.
        Data()->SetRaceCommand(0);
        // T1 40000, T2 38000, T3 35600.
        Profile()->SetRaceTargetTimes(40000.0f);
        // The race display, and the grand prix's screens with the fuel cost.
        m_movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(),
                                                            std::initializer_list<const char*>{kMovie, kGrandPrix});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its movies.
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        // The order matters: the states are cleared and their deferred deletion is carried out
        // while the movies are still hosted, then the movies go, then the base fixture. States
        // pushed by the tests are never deleted by the tests themselves.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_movies.reset();
        TownDataTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    // What the results panel shows: a clip's text, whether it shows, whether
    // it stands on (and plays from) a label.
    static std::string Text(const std::string& clip, const char* movie = kMovie)
    {
        return kitmovie::HostedMovies::Member(movie, clip.c_str(), "text");
    }
    static bool Shown(const std::string& clip) { return FlashManager::GetInstance()->IsVisible(kMovie, clip.c_str()); }
    static int Frame(const std::string& clip) { return kitmovie::HostedMovies::Frame(kMovie, clip.c_str()); }
    // Holds only while the playhead is exactly on the label's frame and the clip is running. Once
    // the movie has advanced past that frame the answer is false, so ask straight after the call
    // that should have started the clip.
    static bool PlaysFrom(const std::string& clip, const char* label)
    {
        swfcore::CharacterHandle handle = kitmovie::HostedMovies::Clip(kMovie, clip.c_str());
        return handle.isValid() && handle.getCurrentFrame() == handle.getFrameByLabel(label) && handle.isPlaying();
    }
    // The clip put back on its first frame, stopped.
    static void Rewind(const std::string& clip) { kitmovie::HostedMovies::Clip(kMovie, clip.c_str()).gotoAndStop(0); }

    // The results pushed over a race and current.
    GS_Results* Push(bool won, int32_t raceTime, int32_t hits, int32_t tricks)
    {
        m_race = new StandInRace();
        // A push is only queued; the stack's next update makes the state current. Updating with 0
        // settles it without using up any of the results' wait time, so timers are still whole
        // when the caller gets the state back.
        Stack()->PushState(m_race);
        Stack()->Update(0);
        auto* results = new GS_Results(won, raceTime, 30000, hits, tricks, 0);
        Stack()->PushState(results);
        Stack()->Update(0);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void and this one returns the results.
        EXPECT_EQ(Stack()->GetCurrentState(), results);
        return results;
    }

    // The player's native table lives in a running player.
    resultsnatives::PlayerLibraryScope m_player;
    // Not owned: the stack holds the race. Null until Push runs, and kept so that tests can tell
    // whether the results have left and the race is current again.
    StandInRace* m_race = nullptr;
    // Held by pointer so that TearDown can drop the movies ahead of the base fixture, and so that
    // a test can replace them with a larger set.
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// The results here are built as locals and never pushed: the constructor alone must fill the
// panel. The total is tricks plus 10 when there was no hit, so 5 tricks give 15 with no hit and 5
// with three hits.
TEST_F(ResultsStateTest, ThePanelShowsTheXPLinesAndTheResult)
{
    const struct {
        const char* what;
        bool won;
        int32_t hits;
        int32_t tricks;
        const char* crashes;
        const char* total;
    } rows[] = {
        {"no hit, won", true, 0, 5, "+10", "15"},
        {"hits, won", true, 3, 5, "+0", "5"},
        {"no hit, lost", false, 0, 0, "+10", "10"},
        {"one hit, lost", false, 1, 7, "+0", "7"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // All rows share one movie, and the row before left these clips on the labels tested
        // below. Without the rewind those checks could pass on old state.
        for (const char* clip : {"mc_Results", "mc_ResultsBkg"}) {
            Rewind(clip);
        }
        // Set to the frame opposite the one expected below (1 when won, where 0 is expected), so
        // the check passes only if the constructor moves the clip.
        kitmovie::HostedMovies::Clip(kMovie, "mc_ResultsBkg.race").gotoAndStop(row.won ? 1 : 0);
        // The last argument, 99, must not reach the checked lines: pick ups stay at "+0" and the
        // total counts only the tricks and the crash bonus.
        GS_Results results(row.won, 37000, 30000, row.hits, row.tricks, 99);
        const std::string panel = "mc_Results.";
        EXPECT_EQ(Text(panel + "tricks.record_label"), "Tricks");
        EXPECT_EQ(Text(panel + "tricks.xp_shadow"), "+" + std::to_string(row.tricks));
        EXPECT_EQ(Text(panel + "pickups.record_shadow"), "Pick Ups");
        EXPECT_EQ(Text(panel + "pickups.xp_label"), "+0");
        EXPECT_EQ(Text(panel + "crashes.record_label"), "No Crashes");
        EXPECT_EQ(Text(panel + "crashes.xp_label"), row.crashes);
        EXPECT_EQ(Text(panel + "crashes.xp_shadow"), row.crashes);
        EXPECT_EQ(Text(panel + "totals.record_label"), "Total XP");
        EXPECT_EQ(Text(panel + "totals.xp_label"), row.total);
        EXPECT_EQ(Text(panel + "mc_yourtime.bonus.times"), "2x");
        EXPECT_EQ(std::to_string(results.GetXPTotal()), row.total);
        EXPECT_EQ(results.GetNoCrashBonus(), row.hits <= 0 ? 10 : 0);
        const char* ribbon = row.won ? "YOU WIN" : "YOU LOSE";
        EXPECT_EQ(Text(panel + "mc_result_label.mc_ribbon_anim.label.tf_text"), ribbon);
        EXPECT_EQ(Text(panel + "mc_result_label.mc_ribbon_anim.label.tf_shadow"), ribbon);
        EXPECT_EQ(Text(panel + "btn_social.mc_getit.tf_label"), row.won ? "TELL A FRIEND" : "GO BACK");
        // The replay button carries two labels and shows one of them: the continue label after a
        // win, the replay label after a loss.
        EXPECT_EQ(Shown(panel + "btn_replay.lblCont"), row.won);
        EXPECT_EQ(Shown(panel + "btn_replay.lblReplay"), !row.won);
        EXPECT_EQ(Shown(panel + "mc_yourtime"), row.won);
        // The cost is written into the other movie, not the race display, which is why both have
        // to be hosted.
        EXPECT_EQ(Text("mc_Results.cost.anim.tf_text", kGrandPrix), "-1");
        EXPECT_TRUE(PlaysFrom("mc_Results", "show_results"));
        EXPECT_TRUE(PlaysFrom("mc_ResultsBkg", "intro"));
        EXPECT_EQ(Frame("mc_ResultsBkg.race"), row.won ? 0 : 1);
        EXPECT_EQ(results.GetPhase(), GS_Results::kPhaseWaitMovie);
        // The timer is already loaded with the full wait although the phase itself ends on a call
        // from the movie, not on time.
        EXPECT_EQ(results.GetPhaseTimer(), GS_Results::kPhaseWait);
    }
}

// The score is linear between the target times. Under 35600 it is (35600 - time) / 35600 * 33 +
// 67, from there to 38000 it is (38000 - time) / 2400 * 39 + 28, and from there to 40000 it falls
// from 28 to 0. So 37000 gives 44.25, and 39000 gives 1000 / 2000 * 28 = 14.
TEST_F(ResultsStateTest, TheTimeScoresAMedal)
{
    // The row at 35599 beats the gold target by one and scores about 67.001, yet its medal is
    // silver: the medal goes by a whole score, and gold starts at 68.
    const struct {
        int32_t raceTime;
        float score;
        const char* text;
    } rows[] = {
        {30000, 5600.0f / 35600.0f * 33.0f + 67.0f, "Gold medal!"},
        {35599, 1.0f / 35600.0f * 33.0f + 67.0f, "Silver medal!"},
        // Exactly the gold target: 67, silver.
        {35600, 67.0f, "Silver medal!"},
        {37000, 1000.0f / 2400.0f * 39.0f + 28.0f, "Silver medal!"},
        {39000, 14.0f, "Bronze medal!"},
        // The first target and slower: 0, bronze.
        {40000, 0.0f, "Bronze medal!"},
        {52000, 0.0f, "Bronze medal!"},
    };
    // The medal's text comes from the game's table by the medal's key.
    const GameStringTable strings(m_folder, m_game,
                                  "MESSAGE.RS_Gold01.text\tGold medal!\nMESSAGE.RS_Silver01.text\tSilver medal!\n"
                                  "MESSAGE.RS_Bronze01.text\tBronze medal!\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raceTime);
        EXPECT_FLOAT_EQ(GS_Results::TimeScore(row.raceTime), row.score);
        TownTraceCatcher trace;
        GS_Results results(true, row.raceTime, 0, 0, 0, 0);
        EXPECT_FLOAT_EQ(results.GetTimeScore(), row.score);
        // The medal's words are the panel's label.
        EXPECT_EQ(Text("mc_Results.panel.tf_label"), row.text);
    }
    // The edges on both sides of each step: up to 28 is medal 0, 29 to 67 is medal 1, from 68 it
    // is medal 2. A time exactly on the second target scores 28 and so still falls in the lowest
    // medal.
    const struct {
        int32_t score;
        int32_t medal;
    } medals[] = {{0, 0}, {28, 0}, {29, 1}, {67, 1}, {68, 2}, {100, 2}};
    for (const auto& m : medals) {
        EXPECT_EQ(GS_Results::MedalForScore(m.score), m.medal) << m.score;
    }
}

// At steps 8, 12 and 15 a time slower than the first target, 40000, is scored as 39750, which
// gives 250 / 2000 * 28 = 3.5 instead of 0. A time already under the target, such as 36000, is
// kept, and so are slow times at steps 9, 14 and 61.
TEST_F(ResultsStateTest, SlowTutorialRacesScoreUnderTheFirstTarget)
{
    const struct {
        int32_t step;
        int32_t raceTime;
        int32_t scored;
    } rows[] = {
        {8, 50000, 39750}, {12, 50000, 39750}, {15, 40001, 39750}, {8, 36000, 36000},
        {9, 50000, 50000}, {14, 50000, 50000}, {61, 50000, 50000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.step) + " " + std::to_string(row.raceTime));
        // The step must be set before the results are made, since the replaced time is already
        // there when the constructor returns.
        TutorialManager::GetInstance()->SetStep(row.step);
        GS_Results results(false, row.raceTime, 0, 0, 0, 0);
        EXPECT_EQ(results.GetRaceTime(), row.scored);
        EXPECT_FLOAT_EQ(results.GetTimeScore(), GS_Results::TimeScore(row.scored));
        if (row.scored == 39750) {
            EXPECT_GT(results.GetTimeScore(), 0.0f);
        }
    }
}

TEST_F(ResultsStateTest, AWonRaceGoesThroughEveryPhase)
{
    GS_Results* results = Push(true, 37000, 0, 5);
    std::vector<int32_t> phases = {results->GetPhase()};
    // Adds a phase only when it differs from the last one noted. It sees just the phase at the
    // moment of the call, so it has to run after each step that may change phase, or a phase
    // passed through in between would be lost.
    const auto note = [&] {
        if (phases.back() != results->GetPhase()) {
            phases.push_back(results->GetPhase());
        }
    };
    // The panel waits for the movie, however long.
    for (int i = 0; i < 10; ++i) {
        Stack()->Update(1000);
    }
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseWaitMovie);
    ASSERT_TRUE(CallNative("NativeCheckBonus"));
    note();
    // The delay is 1200 long: at 1199 the phase still holds, and one more ends it.
    Stack()->Update(1199);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseBonusDelay);
    Stack()->Update(1);
    note();
    EXPECT_TRUE(PlaysFrom("mc_Results", "bonus_stats"));
    // Far more than the 1200 wait, to show that this phase ends on the movie's call and not on
    // time.
    Stack()->Update(5000);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseWaitBonus);
    ASSERT_TRUE(CallNative("NativeApplyBonus"));
    note();
    // Five tricks and the 10 for no crash make 15, which the bonus doubles.
    EXPECT_EQ(results->GetXPTotal(), 30);
    EXPECT_TRUE(PlaysFrom("mc_Results.totals.xp", "giveXP"));
    // With steps of 100 the 1200 wait ends on the 12th update, which also gives the first point;
    // the 30th point comes on the 41st and the phase ends on the 42nd. The limit of 100 keeps a
    // stuck phase from hanging the test.
    for (int i = 0; i < 100 && results->GetPhase() == GS_Results::kPhaseGiveXP; ++i) {
        Stack()->Update(100);
    }
    note();
    EXPECT_EQ(results->GetXPGiven(), 30);
    Stack()->Update(1200);
    note();
    EXPECT_TRUE(PlaysFrom("mc_Results", "win_done"));
    EXPECT_EQ(results->GetPhaseTimer(), GS_Results::kWinDoneWait);
    Stack()->Update(5000);
    note();
    // The numbers are not in visiting order: the bonus delay (5) comes before the wait for the
    // bonus (3). Changing the phase constants changes this list.
    EXPECT_EQ(phases, (std::vector<int32_t>{1, 5, 3, 6, 7, 8}));
    EXPECT_EQ(Stack()->GetCurrentState(), results);
}

// After a loss the same native that starts the bonus delay on a won panel skips both bonus phases,
// and nothing is doubled. Two hits also take away the crash bonus, so the total is the 4 tricks.
TEST_F(ResultsStateTest, ALostRaceGoesStraightToTheXP)
{
    GS_Results* results = Push(false, 45000, 2, 4);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseWaitMovie);
    // Checked first so that finding the clip on its label below proves that the native started it.
    ASSERT_FALSE(PlaysFrom("mc_Results.totals.xp", "giveXP"));
    ASSERT_TRUE(CallNative("NativeCheckBonus"));
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseGiveXP);
    EXPECT_EQ(results->GetPhaseTimer(), GS_Results::kPhaseWait);
    EXPECT_TRUE(PlaysFrom("mc_Results.totals.xp", "giveXP"));
    EXPECT_EQ(results->GetXPTotal(), 4);
}

// Three tricks and 10 for no crash make 13 points. One point moves per update whatever time has
// passed, and it reaches the current car's XP at once, not when the transfer ends.
TEST_F(ResultsStateTest, EachUpdateGivesOneXPPoint)
{
    // The points are read back from the current car, so the profile needs one before the starting
    // value is taken.
    Profile()->GiveDefaultCar();
    const int32_t before = Profile()->GetCurrentCarXP();
    GS_Results* results = Push(false, 45000, 0, 3);
    ASSERT_TRUE(CallNative("NativeCheckBonus"));
    Stack()->Update(1199);
    EXPECT_EQ(results->GetXPGiven(), 0);
    for (int32_t given = 1; given <= 13; ++given) {
        Stack()->Update(1);
        EXPECT_EQ(results->GetXPGiven(), given);
        EXPECT_EQ(Profile()->GetCurrentCarXP(), before + given);
        EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseGiveXP);
    }
    // The update that gives the last point does not end the phase; the next one finds nothing left
    // to give and moves on.
    Stack()->Update(1);
    EXPECT_EQ(results->GetXPGiven(), 13);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseXPGiven);
}

// With a finger down a single update of 16 ends a wait that otherwise takes 1200. The points are
// not hurried: 2 tricks doubled to 4 still take four updates.
TEST_F(ResultsStateTest, AFingerDownShortensEveryWait)
{
    GS_Results* results = Push(true, 37000, 1, 2);
    results->OnTouchBegan(1, 100, 100);
    ASSERT_TRUE(CallNative("NativeCheckBonus"));
    Stack()->Update(16);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseWaitBonus);
    ASSERT_TRUE(CallNative("NativeApplyBonus"));
    for (int32_t given = 1; given <= 4; ++given) {
        Stack()->Update(16);
        EXPECT_EQ(results->GetXPGiven(), given);
    }
    Stack()->Update(16);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseXPGiven);
    Stack()->Update(16);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseDone);
    // The finger lifted, the waits are whole again.
    results->OnTouchEnded(1, 100, 100);
    // On a won panel this call begins the bonus delay again even from the last phase, which gives
    // a fresh wait to measure with no finger down.
    ASSERT_TRUE(CallNative("NativeCheckBonus"));
    Stack()->Update(16);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseBonusDelay);
}

// Each call doubles the total as it stands, not the first total: 6, 12, 24. It does so while the
// panel is still waiting for the movie, so the native does not depend on the phase. The one hit
// keeps the crash bonus out of the numbers.
TEST_F(ResultsStateTest, ApplyingTheBonusTwiceDoublesTwice)
{
    GS_Results* results = Push(true, 37000, 1, 6);
    EXPECT_EQ(results->GetXPTotal(), 6);
    TownTraceCatcher trace;
    ASSERT_TRUE(CallNative("NativeApplyBonus"));
    EXPECT_EQ(results->GetXPTotal(), 12);
    EXPECT_EQ(Text("mc_Results.totals.xp_label"), "12");
    EXPECT_EQ(Text("mc_Results.totals.xp_shadow"), "12");
    ASSERT_TRUE(CallNative("NativeApplyBonus"));
    EXPECT_EQ(results->GetXPTotal(), 24);
    EXPECT_EQ(Text("mc_Results.totals.xp_label"), "24");
    EXPECT_EQ(Text("mc_Results.totals.xp_shadow"), "24");
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_earn_star"), 2);
}

TEST_F(ResultsStateTest, ClosingOutsideTheTutorialLeaves)
{
    GS_Results* results = Push(true, 37000, 0, 1);
    const char* const panels[] = {"mc_Results", "mc_ResultsBkg", "mc_EndResults", "mc_rewards"};
    // Shown first, so that finding the clips hidden afterwards is the work of the close.
    for (const char* clip : panels) {
        FlashManager::GetInstance()->SetVisible(kMovie, clip, true);
    }
    ASSERT_TRUE(CallNative("NativeCloseResults"));
    for (const char* clip : panels) {
        EXPECT_FALSE(Shown(clip)) << clip;
    }
    // Closing hides the clips at once, but the state stays current until the stack's next update
    // pops it.
    EXPECT_EQ(Stack()->GetCurrentState(), results);
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), m_race);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 61);
}

// Closing at this step moves the tutorial on to 13 and queues a dialog instead of popping the
// results, which stay directly beneath it.
TEST_F(ResultsStateTest, AtStep12ADialogOpensOverTheResults)
{
    TutorialManager::GetInstance()->SetStep(12);
    GS_Results* results = Push(true, 37000, 0, 1);
    results->CloseResults();
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 13);
    Stack()->Update(16);
    auto* dialog = dynamic_cast<GS_Dialog*>(Stack()->GetCurrentState());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetScriptKey(), "DIALOG.IntroFPP_03.text");
    EXPECT_EQ(Stack()->GetState(Stack()->GetStateIndex() - 1), results);
}

// Three town pieces on the cells the tutorial changes, one elsewhere, all in
// the track's one chain.
TEST_F(ResultsStateTest, AtStep9TheTownsPiecesChangeAndTheRaceIsRebuilt)
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    // The order is used again below: the objects and the chain are both filled in this order, so
    // index i means the same piece in all three.
    const struct {
        tessel::core::vector3df position;
        const char* before;
        const char* after;
    } pieces[] = {
        {{7500.0f, 0.0f, 5550.0f}, "SRD_US_ST_A", "SRD_US_ST_ZIGZAG"},
        {{2700.0f, 0.0f, 3150.0f}, "SRD_US_ST_B", "SRD_US_U_ROUNDABOUT"},
        {{600.0f, 0.0f, 9000.0f}, "SRD_US_ST_C", "SRD_US_C_RACETRACK"},
        {{900.0f, 0.0f, 9000.0f}, "SRD_US_ST_D", "SRD_US_ST_D"},
    };
    DataManager::TrackList chain;
    for (const auto& piece : pieces) {
        // The item takes its place in cells, hence the division; GetWorldPosition gives the units
        // back, which the check below compares.
        auto item = std::make_unique<TrackItem>(piece.position / TycoonObject::kCellUnits, piece.before, nullptr, 0);
        // Level and direction are set here so that the checks below can show that a changed piece
        // keeps them.
        item->SetLevel(2);
        item->SetReversed(true);
        DataManager::TrackElement element;
        // The chain holds a bare pointer, taken before the item is moved into the object manager,
        // which then owns it.
        element.item = item.get();
        chain.push_back(element);
        objects->AddObject(std::move(item));
    }
    // The first piece is one of those that change, so its replacement must take over the start
    // flag as well.
    chain.front().item->AddFlags(TycoonObject::kFlagStart);
    objects->SetTrackChains({chain});

    TutorialManager::GetInstance()->SetStep(9);
    // Taken before the close, because rebuilding the race also works out new target times.
    const int32_t targetBefore = Profile()->GetRaceTargetTime(0);
    GS_Results* results = Push(true, 37000, 0, 1);
    TownTraceCatcher trace;
    results->CloseResults();
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 10);
    // Fatal, since the loops below index by piece; it also shows that the pieces were replaced and
    // not added beside the old ones.
    ASSERT_EQ(objects->getNumObjects(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        auto* piece = dynamic_cast<TrackItem*>(objects->getObjectFromIndex(i));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->GetTemplateName(), pieces[i].after);
        EXPECT_EQ(piece->GetWorldPosition(), pieces[i].position);
        EXPECT_EQ(piece->GetLevel(), 2);
        EXPECT_TRUE(piece->IsReversed());
    }
    EXPECT_TRUE(objects->getObjectFromIndex(0)->IsStartFinishPiece());
    // The paths were built again from the chain, which holds the new pieces.
    EXPECT_TRUE(trace.Saw("TycoonObjectManager::CollectTrackChains"));
    ASSERT_EQ(Data()->GetTrackLists().size(), 1u);
    for (int32_t i = 0; i < 4; ++i) {
        // Compares pointers: the data's track must refer to the very objects the manager now
        // holds, not to the pieces they replaced.
        EXPECT_EQ(Data()->GetTrackLists()[0][static_cast<size_t>(i)].item, objects->getObjectFromIndex(i));
    }
    EXPECT_NE(Profile()->GetRaceTargetTime(0), targetBefore);
    Stack()->Update(16);
    auto* dialog = dynamic_cast<GS_Dialog*>(Stack()->GetCurrentState());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetScriptKey(), "DIALOG.IntroFPP_02.text");
    EXPECT_EQ(Stack()->GetState(Stack()->GetStateIndex() - 1), results);
}

// With the tutorial's dialog over the results, the movie's calls find the
// dialog current and do nothing, however they come.
TEST_F(ResultsStateTest, NativesActOnlyOnResultsThatAreCurrent)
{
    TutorialManager::GetInstance()->SetStep(12);
    GS_Results* results = Push(false, 45000, 0, 2);
    results->CloseResults();
    Stack()->Update(16);
    ZKLegacy::System::gxGameState* dialog = Stack()->GetCurrentState();
    ASSERT_TRUE(dialog != nullptr && dialog->IsType(GS_Dialog::kTypeId));
    for (const char* native : {"NativeCheckBonus", "NativeApplyBonus", "NativeUpdateResultFuel", "NativeReplayRace",
                               "NativeCloseResults", "NativeSetStickerIcon"}) {
        SCOPED_TRACE(native);
        TownTraceCatcher trace;
        // A true result means that the native was found and called, so the lack of any effect
        // comes from the native's own check of the current state.
        ASSERT_TRUE(CallNative(native, {swfcore::ASValue("1")}));
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(trace.lines.empty()) << trace.lines.front();
    }
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseWaitMovie);
    EXPECT_EQ(results->GetXPTotal(), 12);
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 13);
    // Pushes wait for the stack's update, so a wrongly queued dialog would not be current yet. The
    // pending count is read first, then an update confirms that the same dialog stays on top.
    EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), dialog);
}

TEST_F(ResultsStateTest, ANativeDuringReleaseDoesNothing)
{
    GS_Results* results = Push(true, 37000, 0, 2);
    // Release is called directly, so the results are still the stack's current state while marked
    // as being released. Being current is therefore not enough for a native to act.
    results->Release();
    ASSERT_TRUE(results->IsStateBeingReleased());
    TownTraceCatcher trace;
    ASSERT_TRUE(CallNative("NativeCheckBonus"));
    ASSERT_TRUE(CallNative("NativeApplyBonus"));
    ASSERT_TRUE(CallNative("NativeReplayRace"));
    ASSERT_TRUE(CallNative("NativeCloseResults"));
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseWaitMovie);
    EXPECT_EQ(results->GetXPTotal(), 12);
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
}

// The sticker calls have nothing to show here; they read their number from
// a text argument and never fail, whatever they are given.
TEST_F(ResultsStateTest, TheStickerNativesDoNothingAndNeverFail)
{
    GS_Results* results = Push(true, 37000, 0, 2);
    const struct {
        std::vector<swfcore::ASValue> arguments;
        const char* number;
    } rows[] = {
        {{}, "0"},
        {{swfcore::ASValue("2")}, "2"},
        {{swfcore::ASValue("12"), swfcore::ASValue(3.0)}, "12"},
        {{swfcore::ASValue("two")}, "0"},
        {{swfcore::ASValue(3.0)}, "0"},
    };
    for (const char* native : {"NativeCheckStickerStop", "NativeSetStickerIcon", "NativeCheckRewardStop",
                               "NativeSetRewardIcon", "NativeIconAnimDone"}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(native) + " " + row.number);
            TownTraceCatcher trace;
            ASSERT_TRUE(CallNative(native, row.arguments));
            EXPECT_EQ(trace.lines, std::vector<std::string>{std::string("GS_Results::") + native + " " + row.number +
                                                            ": no sticker rewards"});
        }
    }
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseWaitMovie);
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
    EXPECT_EQ(Stack()->GetCurrentState(), results);
}

// The same screen on the game's own race display.
class ResultsMovieTest : public ResultsStateTest {
protected:
    void SetUp() override
    {
        ResultsStateTest::SetUp();
        // Ends the test here if the movie cannot be had, before the helpers below use it.
        ASSERT_TRUE(Flash()->GetMovie(kMovie));
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    // Frames of the movie and of the stack, as the game's loop runs them.
    void Frames(int count)
    {
        // The movie goes first, so a native called by its timeline has acted before the stack
        // updates in the same frame. At 33 a frame, 37 frames cover a wait of 1200.
        for (int i = 0; i < count; ++i) {
            Flash()->Update(33);
            Stack()->Update(33);
        }
    }
    // A press and release at the centre of the clip, then a frame.
    void Tap(const char* clip)
    {
        swfcore::Rect bounds;
        Flash()->GetCharacterHandle(kMovie, clip).getWorldBounds(bounds);
        swfcore::RenderFX::CursorInput cursor;
        cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
        cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
        // The clip's bounds are in stage units while the cursor is in screen units, so the centre
        // must be converted before use.
        StageToScreen(Flash()->GetMovie(kMovie), cursor.x, cursor.y);
        // The cursor first arrives unpressed, then presses, then releases, with a movie frame
        // after each. The stack is not updated here, so a state pushed or popped by the tap takes
        // effect only with a later Frames call.
        for (bool pressed : {false, true, false}) {
            cursor.pressed = pressed;
            Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
            Flash()->Update(33);
        }
    }
};

// The timeline's "show_results" ends in "NativeCheckBonus", "bonus_stats"
// calls "NativeApplyBonus": the won panel goes through its phases on the
// movie's own calls.
TEST_F(ResultsMovieTest, ThePanelsTimelineCallsTheNatives)
{
    GS_Results* results = Push(true, 37000, 0, 5);
    EXPECT_TRUE(Flash()->IsVisible(kMovie, "mc_Results"));
    Frames(10);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseBonusDelay);
    // 40 frames are 1320, enough to end the 1200 delay and let the timeline reach its own call for
    // the bonus.
    Frames(40);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseGiveXP);
    EXPECT_EQ(results->GetXPTotal(), 30);
    // Leaves ample room for 30 points at one a frame and the waits of 37 frames before and after
    // them.
    Frames(200);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseDone);
    EXPECT_EQ(results->GetXPGiven(), 30);
}

// Lost: each tap on the replay button spends one fuel; the spent fuel's
// animation plays the outro, which asks the race for a replay and closes.
TEST_F(ResultsMovieTest, AReplayAfterALossSpendsOneFuelPerTap)
{
    LoadList(DataManager::kSystemParameters, "sysParams", "name,value\nFuel_Base,10\n");
    Profile()->SetFuel(5);
    GS_Results* results = Push(false, 45000, 1, 2);
    Frames(10);
    EXPECT_EQ(results->GetPhase(), GS_Results::kPhaseGiveXP);
    Tap("mc_Results.btn_replay");
    EXPECT_EQ(Profile()->GetFuel(), 4);
    Tap("mc_Results.btn_replay");
    EXPECT_EQ(Profile()->GetFuel(), 3);
    // Spending the fuel does not itself ask for the replay; that comes from the animation, which
    // needs the frames run below.
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
    Frames(40);
    EXPECT_EQ(Data()->GetRaceCommand(), GS_RaceState::kCommandReplay);
    EXPECT_EQ(Stack()->GetCurrentState(), m_race);
    EXPECT_FALSE(Flash()->IsVisible(kMovie, "mc_Results"));
}

// Lost with no fuel: the replay costs nothing and starts nothing; the refuel
// popup opens over the results, as for a race started from the town.
TEST_F(ResultsMovieTest, AReplayWithoutFuelOpensTheRefuelPopup)
{
    // Dropped before the new set is made. Assigning alone would build the new set while the old
    // one was still hosted, and only then destroy the old one.
    m_movies.reset();
    m_movies = std::make_unique<kitmovie::HostedMovies>(
        m_folder.Path(), std::initializer_list<const char*>{kMovie, kGrandPrix, GS_NotEnough::kMovie});
    ASSERT_TRUE(m_movies->written);
    LoadList(DataManager::kSystemParameters, "sysParams", "name,value\nFuel_Base,10\n");
    Profile()->SetFuel(0);
    GS_Results* results = Push(false, 45000, 1, 2);
    Frames(10);
    Tap("mc_Results.btn_replay");
    EXPECT_EQ(Profile()->GetFuel(), 0);
    // The tap has only queued the popup; this frame's stack update makes it current.
    Frames(1);
    auto* refuel = dynamic_cast<GS_NotEnough*>(Stack()->GetCurrentState());
    ASSERT_NE(refuel, nullptr);
    EXPECT_TRUE(refuel->IsFuel());
    EXPECT_EQ(Stack()->GetState(Stack()->GetStateIndex() - 1), results);
    // As many frames as a paid replay needs to reach the race, so a late request would show here.
    Frames(40);
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
}

// Won: the same button continues, quitting the race.
TEST_F(ResultsMovieTest, TheWonPanelsButtonContinues)
{
    Profile()->SetFuel(5);
    Push(true, 37000, 1, 2);
    // The same button that spends fuel after a loss leaves the fuel at 5 here and sets the quit
    // command during the tap itself.
    Frames(2);
    Tap("mc_Results.btn_replay");
    EXPECT_EQ(Profile()->GetFuel(), 5);
    EXPECT_EQ(Data()->GetRaceCommand(), GS_RaceState::kCommandQuit);
    // One frame is enough, because the close only waits for the stack's update to pop the results.
    Frames(1);
    EXPECT_EQ(Stack()->GetCurrentState(), m_race);
}

// At step 12 the close opens a dialog over the results; the movie's later
// calls (its "sorry" outro closing again) find the dialog and do nothing.
TEST_F(ResultsMovieTest, TheMoviesCallsDoNothingUnderTheTutorialsDialog)
{
    TutorialManager::GetInstance()->SetStep(12);
    GS_Results* results = Push(false, 45000, 1, 2);
    Frames(2);
    Tap("mc_Results.btn_cancel");
    // The cancel button sets the command at once, while the close that moves the tutorial comes
    // later, from the outro played by the frames below.
    EXPECT_EQ(Data()->GetRaceCommand(), GS_RaceState::kCommandQuit);
    Frames(20);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 13);
    ZKLegacy::System::gxGameState* dialog = Stack()->GetCurrentState();
    ASSERT_TRUE(dialog != nullptr && dialog->IsType(GS_Dialog::kTypeId));
    // Played again while the dialog is up: no second dialog, nothing popped.
    Flash()->SetVisible(kMovie, "mc_EndResults", true);
    Flash()->GotoLabel(kMovie, "mc_EndResults", "outroSorry", true);
    // The same number of frames in which the outro closed the results the first time, so its
    // second call has come by the time the stack is looked at.
    Frames(20);
    EXPECT_EQ(Stack()->GetCurrentState(), dialog);
    EXPECT_EQ(Stack()->GetState(Stack()->GetStateIndex() - 1), results);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 13);
}

}  // namespace resultsstatetest
