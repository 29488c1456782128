// The race display on the kit's "free_ride.swf" as the movie shows it: the
// speedometer, race timer and medal, lap counter, nitro gauge, race bar, the
// announcer's root functions with their arguments, and the clips bound,
// shown and hidden as the race is set up, resumed and paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "KitMovie.h"
#include "RaceStateProbe.h"
#include "swfcore/script/ASValue.h"

namespace racehudtest {

// Drives a race state's display calls against a hosted movie and reads the result back from the
// movie itself: clip frames, texts, visibility and the script calls it traced. The fixture creates
// the race first and the movies after it, and its static helpers reach clips by path through the
// one FlashManager. Many tests walk a table, and before the call they put the clip into a state
// other than the expected one, so a call that does nothing cannot pass. The set-up test also fixes
// an order: loadUI binds the clips, BindHud then shows the display and UnbindHud hides it.
constexpr const char* kMovie = "free_ride.swf";

// The probe with the members the display reads from the derived races.
class HudRace : public racestateprobe::RaceProbe {
public:
    using GS_RaceState::m_rivalCar;
};

// Holds one race and the hosted movies for each test. The race is reachable twice: through the
// inherited owner m_race, and through m_hud where a test needs a member that only HudRace exposes.
class RaceHudTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines below already use its data manager and
        // its folder.
        racestateprobe::RaceStateTestBase::SetUp();
        auto race = std::make_unique<HudRace>();
        // The bare pointer has to be taken before the move on the next line, which leaves the
        // local owner empty.
        m_hud = race.get();
        m_race = std::move(race);
        // The flag lives in the data manager and not in the race, so it is set here to give each
        // test the same start. The lap counter test changes it per row.
        Data()->SetGrandPrix(false);
        // The race display, and the town's movie the race turns deaf.
        m_movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(),
                                                            std::initializer_list<const char*>{kMovie, kTown});
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against movies
        // that were not written. TearDown still runs.
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        // The race's handles go before the movies they point into.
        m_race.reset();
        // The movies were built on the base fixture's folder path, so they go before the base is
        // torn down.
        m_movies.reset();
        racestateprobe::RaceStateTestBase::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    // Looks the clip up anew on each call, so a test compares against the movie's present state
    // and not against a handle the race keeps.
    static swfcore::CharacterHandle Clip(const char* path) { return kitmovie::HostedMovies::Clip(kMovie, path); }
    static int Frame(const char* path) { return kitmovie::HostedMovies::Frame(kMovie, path); }
    static bool Plays(const char* path) { return Flash()->IsPlaying(kMovie, path); }
    static bool Shown(const char* path) { return Flash()->IsVisible(kMovie, path); }
    // Plain text and markup are separate members of a text field. Tests that care about digit
    // colours read Html, the others read Text.
    static std::string Text(const char* path) { return kitmovie::HostedMovies::Member(kMovie, path, "text"); }
    static std::string Html(const char* path) { return kitmovie::HostedMovies::Member(kMovie, path, "htmlText"); }
    // What the movie's own functions traced, without the host's lines.
    static std::vector<std::string> MovieLines(const TownTraceCatcher& trace)
    {
        std::vector<std::string> lines;
        for (const std::string& line : trace.lines) {
            // rfind with position 0 can match only at the very start, so this is a prefix test: a
            // line that merely mentions the manager further in is kept.
            if (line.rfind("FlashManager::", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    static constexpr const char* kTown = "tycoon.swf";
    // Does not own the race. It points at the object held by m_race and dangles once TearDown
    // resets that owner, so only test bodies may use it.
    HudRace* m_hud = nullptr;
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

TEST_F(RaceHudTest, TheSpeedometerShowsThreeDigitsWithGreyLeadingZerosAndLightsFromTheGauge)
{
    // The speed is cut to a whole number, not rounded: 7.9 shows two grey zeros and a white 7. At
    // 0 and 0.9 no digit counts as significant, so all three are grey. The lights run backwards,
    // from frame 60 at rest to frame 1 at 174, and the warning icon is on frame 2 in the rows from
    // 170 up.
    const struct {
        float value;
        const char* html;
        int lights;
        int icon;
    } rows[] = {
        {0.0f, "<font color='#616161'>000</font>", 60, 1},
        {0.9f, "<font color='#616161'>000</font>", 59, 1},
        {7.9f, "<font color='#616161'>00</font><font color='#FFFFFF'>7</font>", 57, 1},
        {42.0f, "<font color='#616161'>0</font><font color='#FFFFFF'>42</font>", 45, 1},
        {100.0f, "<font color='#FFFFFF'>100</font>", 26, 1},
        {170.0f, "<font color='#FFFFFF'>170</font>", 2, 2},
        {174.0f, "<font color='#FFFFFF'>174</font>", 1, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        // Frame 0 is neither of the two expected icon frames, so both the normal and the warning
        // case need a real move.
        Clip("gauge.icon_warning").gotoAndStop(0);
        m_race->UpdateSpeedometer(row.value, GS_RaceState::kGaugeScale);
        EXPECT_EQ(Html("gauge.tf_speed"), row.html);
        EXPECT_EQ(Frame("gauge.mc_lights"), row.lights);
        EXPECT_FALSE(Plays("gauge.mc_lights"));
        EXPECT_EQ(Frame("gauge.icon_warning"), row.icon);
        EXPECT_FALSE(Plays("gauge.icon_warning"));
    }
}

TEST_F(RaceHudTest, TheRaceTimerShowsMinutesSecondsAndMillisecondsAndNoPreviousTimeAsDashes)
{
    // With the first target at 60000 ms the target field must read 01:00:000 in every row,
    // whatever the other two times are.
    Profile()->SetRaceTargetTimes(60000.0f);
    // Times are in milliseconds: 83456 is 1 minute, 23 seconds and 456. A negative race time is
    // shown as zero, while a previous time of zero or below counts as none and gives dashes. 59999
    // and 60000-based values check the carry from seconds into minutes.
    const struct {
        int32_t raceTime;
        int32_t previous;
        const char* time;
        const char* previousText;
    } rows[] = {
        {83456, 0, "01:23:456", "--:--:---"},
        {0, 61001, "00:00:000", "01:01:001"},
        {-20, -1, "00:00:000", "--:--:---"},
        {600000, 59999, "10:00:000", "00:59:999"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raceTime);
        // The best time passed below is 0, meaning none, so the icon must come back from frame 2
        // to frame 0.
        Clip("lap_timer.mc_medal_icon").gotoAndStop(2);
        m_race->UpdateRaceTimer(row.raceTime, 0, row.previous);
        EXPECT_EQ(Text("lap_timer.tf_time"), row.time);
        EXPECT_EQ(Text("lap_timer.tf_target"), "01:00:000");
        EXPECT_EQ(Text("lap_timer.tf_previous"), row.previousText);
        EXPECT_EQ(Frame("lap_timer.mc_medal_icon"), 0);
    }
}

TEST_F(RaceHudTest, TheMedalIsGradedWithTheBestTimeAgainstTheSecondAndThirdTargets)
{
    // Targets 60000, 57000 (95 %) and 53400 (89 %).
    Profile()->SetRaceTargetTimes(60000.0f);
    // The rows below sit exactly on and just under these two derived targets. If the derivation
    // changes, the test stops here instead of reporting misleading row failures.
    ASSERT_EQ(Profile()->GetRaceTargetTime(1), 57000);
    ASSERT_EQ(Profile()->GetRaceTargetTime(2), 53400);
    // Both limits are strict: 53399 beats the third target and gets frame 2, 53400 only equals it
    // and drops to frame 1. In the same way 56999 gets frame 1 and 57000 gets frame 0. A best time
    // of 0 or -1 means no time, so it gets frame 0 although it is below both targets.
    const struct {
        int32_t best;
        int32_t frame;
    } rows[] = {
        {0, 0}, {-1, 0}, {1, 2}, {53399, 2}, {53400, 1}, {56999, 1}, {57000, 0}, {90000, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.best);
        // The grading is checked twice, first as a plain function and then through the timer, so a
        // failure tells whether the grade or its display is off.
        EXPECT_EQ(GS_RaceState::MedalFrame(row.best), row.frame);
        // Picks one of the other two frames: 0 starts from 1, 1 from 2 and 2 from 0.
        Clip("lap_timer.mc_medal_icon").gotoAndStop((row.frame + 1) % 3);
        m_race->UpdateRaceTimer(1000, row.best, 0);
        EXPECT_EQ(Frame("lap_timer.mc_medal_icon"), row.frame);
        EXPECT_FALSE(Plays("lap_timer.mc_medal_icon"));
    }
}

TEST_F(RaceHudTest, TheLapTextStopsAtTheTotalAndTheTotalShowsInAGrandPrixOnly)
{
    // Lap 4 of 3 still reads 3, with or without a grand prix. A total of 0 sets no limit, so lap 5
    // reads 5.
    const struct {
        int16_t total;
        int32_t lap;
        bool grandPrix;
        const char* lapText;
    } rows[] = {
        {3, 1, false, "1"}, {3, 3, false, "3"}, {3, 4, false, "3"}, {3, 4, true, "3"}, {0, 5, false, "5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.lap) + (row.grandPrix ? " grand prix" : ""));
        // The grand prix flag and the total are inputs that UpdateLapCounter takes from the data
        // manager and the race, so both must be in place before the call. Only the lap is an
        // argument.
        Data()->SetGrandPrix(row.grandPrix);
        m_race->SetTotalLaps(row.total);
        // Each clip left the other way first.
        Clip("lap_counter.tf_lap_freeride").setVisible(false);
        Clip("lap_counter.tf_total").setVisible(!row.grandPrix);
        Clip("lap_counter.totalbkg").setVisible(!row.grandPrix);
        // A leftover digit that no row expects: outside a grand prix the field must be emptied and
        // not just hidden.
        Clip("lap_counter.tf_total").setText("9");
        m_race->UpdateLapCounter(row.lap);
        EXPECT_EQ(Text("lap_counter.tf_lap_freeride"), row.lapText);
        EXPECT_TRUE(Shown("lap_counter.tf_lap_freeride"));
        EXPECT_EQ(Text("lap_counter.tf_total"), row.grandPrix ? std::to_string(row.total) : "");
        EXPECT_EQ(Shown("lap_counter.tf_total"), row.grandPrix);
        EXPECT_EQ(Shown("lap_counter.totalbkg"), row.grandPrix);
    }
}

TEST_F(RaceHudTest, TheNitroBarCountsFramesDownFromFullAndTheStatesGoToTheirLabels)
{
    // The frame is 100 less the whole percentage of fuel left. One third is 33 percent and gives
    // 67; 2999 of 3000 is cut to 99 percent and gives 1, so frame 0 is kept for a tank that is
    // really full. A maximum of 0 counts as empty and gives frame 100.
    const struct {
        float fuel;
        float maximum;
        int frame;
    } bars[] = {
        {1.0f, 1.0f, 0},  {0.0f, 1.0f, 100},     {0.5f, 1.0f, 50},
        {1.0f, 3.0f, 67}, {2999.0f, 3000.0f, 1}, {1.0f, 0.0f, 100},
    };
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.fuel);
        // Starts the bar playing from a frame that the row does not expect, so the checks prove
        // both the jump and the stop.
        Clip("mc_nitro.boost_bar").gotoAndPlay(bar.frame == 30 ? 31 : 30);
        m_race->SetNitroBar(bar.fuel, bar.maximum);
        EXPECT_EQ(Frame("mc_nitro.boost_bar"), bar.frame);
        EXPECT_FALSE(Plays("mc_nitro.boost_bar"));
    }

    // A null label marks a number that is no state: 4 and -1 must leave the clip alone. Only state
    // 3 lets its animation run, the other three stop on their label.
    const struct {
        int32_t state;
        const char* label;
        bool plays;
    } states[] = {
        {0, "passive", false},          {1, "full", false},  {2, "cool_down", false},
        {3, "inactive_feedback", true}, {4, nullptr, false}, {-1, nullptr, false},
    };
    swfcore::CharacterHandle nitro = Clip("mc_nitro");
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        // Left on another label, stopped.
        const char* before = state.label != nullptr && std::string(state.label) == "full" ? "passive" : "full";
        ASSERT_TRUE(nitro.gotoAndStop(before));
        m_race->SetNitroState(state.state);
        // For an unknown state the expected label is the one the clip was left on.
        const char* label = state.label != nullptr ? state.label : before;
        // Compares frame numbers looked up by label, so the test does not depend on where the
        // movie's timeline places them.
        EXPECT_EQ(nitro.getCurrentFrame(), nitro.getFrameByLabel(label));
        EXPECT_EQ(nitro.isPlaying(), state.plays);
    }
}

TEST_F(RaceHudTest, TheAnnouncerCallsTheMoviesRootFunctionsWithTheirArguments)
{
    // Each row pairs one call on the race with the exact trace expected from the movie. The
    // lambdas capture nothing, which is what lets them be stored as plain function pointers. Both
    // setters end with the same two calls as PlayAnnouncer, so setting a text also hides the coin
    // result and starts the announcer.
    const struct {
        const char* what;
        void (*run)(GS_RaceState& race);
        std::vector<std::string> calls;
    } rows[] = {
        {"new combo",
         [](GS_RaceState& race) { race.SetNewComboAnnouncer("x4", "COMBO"); },
         {"setNewComboAnnouncer(x4, COMBO)", "hideCoinResult()", "playAnnouncer()"}},
        {"announcer",
         [](GS_RaceState& race) { race.SetAnnouncer("GREAT", "JUMP", 0, 1); },
         {"setAnnouncer(GREAT, JUMP, 0, 1)", "hideCoinResult()", "playAnnouncer()"}},
        {"play", [](GS_RaceState& race) { race.PlayAnnouncer(); }, {"hideCoinResult()", "playAnnouncer()"}},
        {"stop", [](GS_RaceState& race) { race.StopAnnouncerRightHere(); }, {"stopAnnouncerRightHere()"}},
        {"hide", [](GS_RaceState& race) { race.HideAnnouncer(); }, {"hideAnnouncer()"}},
        {"fade", [](GS_RaceState& race) { race.FadeOutAnnouncer(); }, {"fadeOutAnnouncer()"}},
        {"state", [](GS_RaceState& race) { race.GetAnnouncerState(); }, {"getAnnouncerState()"}},
        {"coins", [](GS_RaceState& race) { race.HideCoinResult(); }, {"hideCoinResult()"}},
        {"record", [](GS_RaceState& race) { race.HideRecordBreaker(); }, {"hideRecordBreaker()"}},
        {"record done",
         [](GS_RaceState& race) { race.IsAnnouncerRecordBreakerFinish(); },
         {"isAnnouncerRecordBreakerFinish()"}},
        {"countdown", [](GS_RaceState& race) { race.HideAnnouncerCountDown(); }, {"hideAnnouncerCountDown()"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new catcher for each row, so the lines of an earlier call cannot leak into this
        // comparison.
        TownTraceCatcher trace;
        row.run(*m_race);
        // Each function of the movie traces its call as it runs.
        EXPECT_EQ(MovieLines(trace), row.calls);
    }
}

TEST_F(RaceHudTest, TheAnnouncersAnswersAreReadAsAStateNumberAndAFlag)
{
    // The movie's functions answer from members of its root.
    kitmovie::HostedMovies::SetRootMember(kMovie, "announcerState", swfcore::ASValue(0.0));
    kitmovie::HostedMovies::SetRootMember(kMovie, "recordBreakerFinished", swfcore::ASValue(false));
    EXPECT_EQ(m_race->GetAnnouncerState(), 0);
    EXPECT_FALSE(m_race->IsAnnouncerRecordBreakerFinish());
    // Changing the members and asking again shows that the answers are read on each call and not
    // kept from the first one.
    kitmovie::HostedMovies::SetRootMember(kMovie, "announcerState", swfcore::ASValue(3.0));
    kitmovie::HostedMovies::SetRootMember(kMovie, "recordBreakerFinished", swfcore::ASValue(true));
    EXPECT_EQ(m_race->GetAnnouncerState(), 3);
    EXPECT_TRUE(m_race->IsAnnouncerRecordBreakerFinish());
    // Another movie has no such function, and a movie not loaded answers
    // nothing.
    EXPECT_TRUE(Flash()->InvokeRootFunction(kTown, "getAnnouncerState", nullptr, 0).isUndefined());
    // Unloaded while the members stand at 3 and true, so the 0 and false below can only be the
    // defaults for an undefined answer.
    Flash()->UnloadMovie(kMovie);
    EXPECT_TRUE(Flash()->InvokeRootFunction(kMovie, "getAnnouncerState", nullptr, 0).isUndefined());
    EXPECT_EQ(m_race->GetAnnouncerState(), 0);
    EXPECT_FALSE(m_race->IsAnnouncerRecordBreakerFinish());
}

TEST_F(RaceHudTest, TheRaceBarFramesFollowEachCarsShareOfTheRace)
{
    // Each car's share: (waypoint, raised by the path's count below the
    // start, plus one more path length per lap it has driven) over the path's
    // waypoints and 32, at most all of it.
    const float length = static_cast<float>(m_path->GetCount() + 32);
    // Recomputes the expected frame. With 68 waypoints, for instance, the length is 100: waypoint
    // 40 on lap 0 gives 40/100 of 499, cut to 199. Waypoint 10 lies below 32 and counts as 78,
    // which gives 389. One lap more makes waypoint 40 count 140/100, limited to 1, so the frame is
    // 499.
    const auto share = [&](int32_t waypoint, int32_t laps) {
        const float w = static_cast<float>(waypoint < 32 ? waypoint + m_path->GetCount() : waypoint);
        return static_cast<int32_t>(std::min((w + length * static_cast<float>(laps)) / length, 1.0f) * 499.0f);
    };
    Car* player = PutCar(40, 0.0f);
    m_race->SetTotalLaps(2);
    // Without a rival its bar is left where it is.
    Clip("mc_progressbar.LoserBar").gotoAndStop(7);
    {
        TownTraceCatcher trace;
        m_race->UpdateRaceBar();
        EXPECT_EQ(Frame("mc_progressbar.LeaderBar"), share(40, 0));
        EXPECT_FALSE(Plays("mc_progressbar.LeaderBar"));
        EXPECT_EQ(Frame("mc_progressbar.LoserBar"), 7);
        // No portrait loaded: the bitmap stays.
        EXPECT_TRUE(trace.Starting("FlashManager::ReplaceTexture").empty());
    }
    // The player must not have a full bar yet, otherwise the later check for 499 would pass
    // without the lap having any effect.
    ASSERT_LT(share(40, 0), 499);

    CarSetup setup;
    setup.name = "rival";
    Car rival(std::move(setup));
    rival.SetPathId(m_path->GetId());
    rival.SetWaypointIndex(GS_RaceState::kStartWaypoint);
    // The race gets the address of a local car. The pointer is cleared straight after the update,
    // before the car goes out of scope and before TearDown destroys the race.
    m_hud->m_rivalCar = &rival;
    // A lap driven fills the bar; the rival behind at the start line.
    player->SetLaps(1);
    m_race->UpdateRaceBar();
    m_hud->m_rivalCar = nullptr;
    EXPECT_EQ(Frame("mc_progressbar.LeaderBar"), 499);
    EXPECT_EQ(Frame("mc_progressbar.LoserBar"), share(GS_RaceState::kStartWaypoint, 0));
    EXPECT_FALSE(Plays("mc_progressbar.LoserBar"));
    // Checks the premise of the case: the start waypoint really lies behind waypoint 40, so the
    // rival's frame differs from what the player's first position gave.
    EXPECT_LT(share(GS_RaceState::kStartWaypoint, 0), share(40, 0));
}

TEST_F(RaceHudTest, TheTargetTimeShowsOrHidesForZeroAndOneOnly)
{
    // Both known values hide the challenger icon, and only the target time clip follows the value:
    // 1 shows it, 0 hides it. With 2 or -1 both clips stay as they were.
    const struct {
        int32_t shown;
        bool changes;
        bool target;
    } rows[] = {
        {1, true, true},
        {0, true, false},
        {2, false, false},
        {-1, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        // Both left the other way; a value that is neither leaves them.
        for (const bool before : {false, true}) {
            Clip("lap_timer.mc_challenger_icon").setVisible(true);
            Clip("mc_results.mc_target_time").setVisible(before);
            m_race->ShowTargetTime(row.shown);
            EXPECT_EQ(Shown("lap_timer.mc_challenger_icon"), !row.changes);
            EXPECT_EQ(Shown("mc_results.mc_target_time"), row.changes ? row.target : before);
        }
    }
}

TEST_F(RaceHudTest, SetUpBindsEveryClipOnceAndResumeAndPauseShowAndHideTheDisplay)
{
    // A sample of the bindings as pairs of clip path and pointer to member, so one loop can
    // compare any handle of the struct with a fresh lookup.
    const struct {
        const char* path;
        swfcore::CharacterHandle RaceHudHandles::*member;
    } bindings[] = {
        {"mc_results", &RaceHudHandles::results},
        {"pause_container.btn_back", &RaceHudHandles::btnBack},
        {"mc_nitro.btn_boost", &RaceHudHandles::btn_boost},
        {"gauge.tf_speed", &RaceHudHandles::speedText},
        {"mc_nitro.boost_bar.mc_sparks_container2", &RaceHudHandles::sparksContainer2},
    };
    const struct {
        const char* path;
        swfcore::CharacterHandle RaceHudHandles::Countdown::*member;
    } countdown[] = {
        {"countdown", &RaceHudHandles::Countdown::mc},
        {"countdown.mc_red", &RaceHudHandles::Countdown::mc_red},
        {"countdown.mc_green", &RaceHudHandles::Countdown::mc_green},
        {"countdown.mc_anim", &RaceHudHandles::Countdown::mc_anim},
        {"countdown.mc_off", &RaceHudHandles::Countdown::mc_off},
    };
    const struct {
        const char* path;
        bool shown;
    } shownAtSetUp[] = {
        {"lap_timer", false},
        {"lap_counter", false},
        {"announcer_racing", true},
        {"mc_nitro.boost_bar.mc_feather", false},
        {"mc_nitro.boost_bar.mc_sparks", false},
        {"mc_nitro.boost_bar.mc_sparks_container", false},
        {"mc_nitro.boost_bar.mc_sparks_container2", false},
    };
    for (const auto& clip : shownAtSetUp) {
        // Every clip starts opposite to what loadUI should leave, so each expected visibility is
        // the result of that call.
        Clip(clip.path).setVisible(!clip.shown);
    }
    // The town's movie has to be listening beforehand, or finding it deaf after loadUI would prove
    // nothing.
    ASSERT_TRUE(Flash()->GetMovie(kTown)->IsInputActive());
    {
        TownTraceCatcher trace;
        m_race->loadUI();
        // Each clip is looked up once, when the race is set up.
        EXPECT_EQ(trace.Starting("FlashManager::GetCharacterHandle").size(), 54u);
    }
    RaceHudHandles hud = m_race->GetHud();
    for (const auto& binding : bindings) {
        swfcore::CharacterHandle clip = Clip(binding.path);
        // Validity is checked on its own, because two handles that both failed to resolve might
        // still compare equal.
        EXPECT_TRUE((hud.*binding.member).isValid()) << binding.path;
        EXPECT_TRUE((hud.*binding.member) == clip) << binding.path;
    }
    for (const auto& binding : countdown) {
        swfcore::CharacterHandle clip = Clip(binding.path);
        EXPECT_TRUE((hud.countdown.*binding.member).isValid()) << binding.path;
        EXPECT_TRUE((hud.countdown.*binding.member) == clip) << binding.path;
    }
    for (const auto& clip : shownAtSetUp) {
        EXPECT_EQ(Shown(clip.path), clip.shown) << clip.path;
    }
    EXPECT_FALSE(Flash()->GetMovie(kTown)->IsInputActive());

    // Resumed: the display drawn and listening, its panels as a race starts.
    CFlashFX* movie = Flash()->GetMovie(kMovie);
    // Everything BindHud should change is first put the other way round, including a playing
    // gauge, so the checks below need the call to do its work.
    movie->SetVisible(false);
    movie->SetInputActive(false);
    Clip("mc_progressbar").setVisible(false);
    Clip("mc_results").setVisible(true);
    Clip("pause_container.btn_back").setVisible(false);
    Clip("announcer_racing").setVisible(true);
    Clip("gauge.mc_lights").gotoAndPlay(3);
    Clip("gauge.icon_warning").gotoAndPlay(2);
    {
        TownTraceCatcher trace;
        m_race->BindHud();
        EXPECT_TRUE(m_race->GetHud().bound);
        EXPECT_TRUE(movie->IsVisible());
        EXPECT_TRUE(movie->IsInputActive());
        EXPECT_TRUE(Shown("mc_progressbar"));
        EXPECT_FALSE(Shown("mc_results"));
        EXPECT_TRUE(Shown("pause_container.btn_back"));
        EXPECT_FALSE(Shown("announcer_racing"));
        // The whole list is compared, so the order of the four hide calls matters and no other
        // movie function may run on resume.
        const std::vector<std::string> calls = {"hideAnnouncer()", "hideCoinResult()", "hideRecordBreaker()",
                                                "hideAnnouncerCountDown()"};
        EXPECT_EQ(MovieLines(trace), calls);
        // Resuming also draws the speedometer at rest: the same text, light frame and icon frame
        // as the speed 0 row of the speedometer test.
        EXPECT_EQ(Html("gauge.tf_speed"), "<font color='#616161'>000</font>");
        EXPECT_EQ(Frame("gauge.mc_lights"), 60);
        EXPECT_FALSE(Plays("gauge.mc_lights"));
        EXPECT_EQ(Frame("gauge.icon_warning"), 1);
        EXPECT_FALSE(Plays("gauge.icon_warning"));
    }
    // Paused: neither drawn nor listening.
    m_race->UnbindHud();
    EXPECT_FALSE(m_race->GetHud().bound);
    EXPECT_FALSE(movie->IsInputActive());
    EXPECT_FALSE(movie->IsVisible());
}

TEST_F(RaceHudTest, TheBoostButtonBurnsNitroOnlyWhileTheRaceRunsAndItsReleaseStopsIt)
{
    const struct {
        const char* what;
        bool finished;
        bool pending;
        bool burns;
    } rows[] = {
        {"racing", false, false, true},
        {"finish pending", false, true, false},
        {"finished", true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Car* car = PutCar(40, 500.0f);
        // A full tank leaves the race's own state as the only reason for the nitro not to burn.
        car->SetFuel(car->GetMaxFuel());
        m_race->m_finished = row.finished;
        m_race->m_finishPending = row.pending;
        m_race->OnNitroPressed();
        EXPECT_EQ(car->IsNitroActive(), row.burns);
        // Released in every row, also where the press had no effect, so a release without a burn
        // must leave the nitro off as well.
        m_race->OnNitroReleased();
        EXPECT_FALSE(car->IsNitroActive());
    }
    // Without a car the buttons do nothing.
    m_race->m_playerCar.reset();
    m_race->OnNitroPressed();
    m_race->OnNitroReleased();
}

}  // namespace racehudtest
