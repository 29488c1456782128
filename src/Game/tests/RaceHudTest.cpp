// The race display on "free_ride.swf" as the Flash host's trace lines show
// it: the speedometer, race timer and medal, lap counter, nitro gauge, race
// bar, the announcer's root functions with their arguments, and the clips
// bound, shown and hidden as the race is set up, resumed and paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "RaceStateProbe.h"
#include "swfcore/script/ASValue.h"

namespace racehudtest {

constexpr const char* kMovie = "free_ride.swf";

// The probe with the members the display reads from the derived races.
class HudRace : public racestateprobe::RaceProbe {
public:
    using GS_RaceState::m_rivalCar;
};

class RaceHudTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        racestateprobe::RaceStateTestBase::SetUp();
        auto race = std::make_unique<HudRace>();
        m_hud = race.get();
        m_race = std::move(race);
        Data()->SetGrandPrix(false);
        // Made before any trace is caught.
        FlashManager::GetInstance();
    }
    void TearDown() override
    {
        FlashManager::DestroyInstance();
        racestateprobe::RaceStateTestBase::TearDown();
    }

    static std::string Line(const std::string& call, const std::string& clip, const std::string& rest)
    {
        return "FlashManager::" + call + " " + kMovie + " " + clip + " " + rest;
    }

    HudRace* m_hud = nullptr;
};

TEST_F(RaceHudTest, TheSpeedometerShowsThreeDigitsWithGreyLeadingZerosAndLightsFromTheGauge)
{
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
        TownTraceCatcher trace;
        m_race->UpdateSpeedometer(row.value, GS_RaceState::kGaugeScale);
        const std::vector<std::string> expected = {
            Line("SetHtmlText", "gauge.tf_speed", row.html),
            Line("GotoFrame", "gauge.mc_lights", std::to_string(row.lights) + " 0"),
            Line("GotoFrame", "gauge.icon_warning", std::to_string(row.icon) + " 0"),
        };
        EXPECT_EQ(trace.lines, expected);
    }
}

TEST_F(RaceHudTest, TheRaceTimerShowsMinutesSecondsAndMillisecondsAndNoPreviousTimeAsDashes)
{
    Profile()->SetRaceTargetTimes(60000.0f);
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
        TownTraceCatcher trace;
        m_race->UpdateRaceTimer(row.raceTime, 0, row.previous);
        const std::vector<std::string> expected = {
            Line("SetText", "lap_timer.tf_time", row.time),
            Line("SetText", "lap_timer.tf_target", "01:00:000"),
            Line("SetText", "lap_timer.tf_previous", row.previousText),
            Line("GotoFrame", "lap_timer.mc_medal_icon", "0 0"),
        };
        EXPECT_EQ(trace.lines, expected);
    }
}

TEST_F(RaceHudTest, TheMedalIsGradedWithTheBestTimeAgainstTheSecondAndThirdTargets)
{
    // Targets 60000, 57000 (95 %) and 53400 (89 %).
    Profile()->SetRaceTargetTimes(60000.0f);
    ASSERT_EQ(Profile()->GetRaceTargetTime(1), 57000);
    ASSERT_EQ(Profile()->GetRaceTargetTime(2), 53400);
    const struct {
        int32_t best;
        int32_t frame;
    } rows[] = {
        {0, 0}, {-1, 0}, {1, 2}, {53399, 2}, {53400, 1}, {56999, 1}, {57000, 0}, {90000, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.best);
        EXPECT_EQ(GS_RaceState::MedalFrame(row.best), row.frame);
        TownTraceCatcher trace;
        m_race->UpdateRaceTimer(1000, row.best, 0);
        EXPECT_TRUE(trace.Saw(Line("GotoFrame", "lap_timer.mc_medal_icon", std::to_string(row.frame) + " 0")));
    }
}

TEST_F(RaceHudTest, TheLapTextStopsAtTheTotalAndTheTotalShowsInAGrandPrixOnly)
{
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
        Data()->SetGrandPrix(row.grandPrix);
        m_race->SetTotalLaps(row.total);
        TownTraceCatcher trace;
        m_race->UpdateLapCounter(row.lap);
        const std::string flag = row.grandPrix ? "1" : "0";
        const std::vector<std::string> expected = {
            Line("SetText", "lap_counter.tf_lap_freeride", row.lapText),
            Line("SetVisible", "lap_counter.tf_lap_freeride", "1"),
            Line("SetText", "lap_counter.tf_total", row.grandPrix ? std::to_string(row.total) : ""),
            Line("SetVisible", "lap_counter.tf_total", flag),
            Line("SetVisible", "lap_counter.totalbkg", flag),
        };
        EXPECT_EQ(trace.lines, expected);
    }
}

TEST_F(RaceHudTest, TheNitroBarCountsFramesDownFromFullAndTheStatesGoToTheirLabels)
{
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
        TownTraceCatcher trace;
        m_race->SetNitroBar(bar.fuel, bar.maximum);
        EXPECT_EQ(trace.lines,
                  std::vector<std::string>{Line("GotoFrame", "mc_nitro.boost_bar", std::to_string(bar.frame) + " 0")});
    }

    const struct {
        int32_t state;
        const char* line;
    } states[] = {
        {0, "passive 0"}, {1, "full 0"}, {2, "cool_down 0"}, {3, "inactive_feedback 1"}, {4, nullptr}, {-1, nullptr},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        TownTraceCatcher trace;
        m_race->SetNitroState(state.state);
        if (state.line == nullptr) {
            EXPECT_TRUE(trace.lines.empty());
            continue;
        }
        EXPECT_EQ(trace.lines, std::vector<std::string>{Line("GotoLabel", "mc_nitro", state.line)});
    }
}

TEST_F(RaceHudTest, TheAnnouncerCallsTheMoviesRootFunctionsWithTheirArguments)
{
    const std::string call = std::string("FlashManager::InvokeRootFunction ") + kMovie + " ";
    const struct {
        const char* what;
        void (*run)(GS_RaceState& race);
        std::vector<std::string> calls;
    } rows[] = {
        {"new combo",
         [](GS_RaceState& race) { race.SetNewComboAnnouncer("x4", "COMBO"); },
         {"setNewComboAnnouncer(\"x4\", \"COMBO\")", "hideCoinResult()", "playAnnouncer()"}},
        {"announcer",
         [](GS_RaceState& race) { race.SetAnnouncer("GREAT", "JUMP", 0, 1); },
         {"setAnnouncer(\"GREAT\", \"JUMP\", 0, 1)", "hideCoinResult()", "playAnnouncer()"}},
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
        TownTraceCatcher trace;
        row.run(*m_race);
        std::vector<std::string> expected;
        for (const std::string& line : row.calls) {
            expected.push_back(call + line);
        }
        EXPECT_EQ(trace.lines, expected);
    }
}

TEST_F(RaceHudTest, TheAnnouncersAnswersAreReadAsAStateNumberAndAFlag)
{
    FlashManager* flash = FlashManager::GetInstance();
    EXPECT_EQ(m_race->GetAnnouncerState(), 0);
    EXPECT_FALSE(m_race->IsAnnouncerRecordBreakerFinish());
    flash->SetRootFunctionAnswer(kMovie, "getAnnouncerState", swfcore::ASValue(3.0));
    flash->SetRootFunctionAnswer(kMovie, "isAnnouncerRecordBreakerFinish", swfcore::ASValue(true));
    EXPECT_EQ(m_race->GetAnnouncerState(), 3);
    EXPECT_TRUE(m_race->IsAnnouncerRecordBreakerFinish());
    // Another movie's function of the same name is another answer.
    EXPECT_TRUE(flash->InvokeRootFunction("tycoon.swf", "getAnnouncerState", nullptr, 0).isUndefined());
}

TEST_F(RaceHudTest, TheRaceBarFramesFollowEachCarsShareOfTheRace)
{
    // Each car's share: (waypoint, raised by the path's count below the
    // start, plus one more path length per lap it has driven) over the path's
    // waypoints and 32, at most all of it.
    const float length = static_cast<float>(m_path->GetCount() + 32);
    const auto share = [&](int32_t waypoint, int32_t laps) {
        const float w = static_cast<float>(waypoint < 32 ? waypoint + m_path->GetCount() : waypoint);
        return static_cast<int32_t>(std::min((w + length * static_cast<float>(laps)) / length, 1.0f) * 499.0f);
    };
    Car* player = PutCar(40, 0.0f);
    m_race->SetTotalLaps(2);
    {
        TownTraceCatcher trace;
        m_race->UpdateRaceBar();
        EXPECT_EQ(trace.Starting("FlashManager::GotoFrame"),
                  std::vector<std::string>{
                      Line("GotoFrame", "mc_progressbar.LeaderBar", std::to_string(share(40, 0)) + " 0")});
        // No portrait loaded: the bitmap stays.
        EXPECT_TRUE(trace.Starting("FlashManager::ReplaceTexture").empty());
    }
    ASSERT_LT(share(40, 0), 499);

    CarSetup setup;
    setup.name = "rival";
    Car rival(std::move(setup));
    rival.SetPathId(m_path->GetId());
    rival.SetWaypointIndex(GS_RaceState::kStartWaypoint);
    m_hud->m_rivalCar = &rival;
    // A lap driven fills the bar; the rival behind at the start line.
    player->SetLaps(1);
    TownTraceCatcher trace;
    m_race->UpdateRaceBar();
    m_hud->m_rivalCar = nullptr;
    const std::vector<std::string> expected = {
        Line("GotoFrame", "mc_progressbar.LeaderBar", "499 0"),
        Line("GotoFrame", "mc_progressbar.LoserBar", std::to_string(share(GS_RaceState::kStartWaypoint, 0)) + " 0"),
    };
    EXPECT_EQ(trace.Starting("FlashManager::GotoFrame"), expected);
    EXPECT_LT(share(GS_RaceState::kStartWaypoint, 0), share(40, 0));
}

TEST_F(RaceHudTest, TheTargetTimeShowsOrHidesForZeroAndOneOnly)
{
    const struct {
        int32_t shown;
        std::vector<std::string> lines;
    } rows[] = {
        {1,
         {Line("SetVisible", "lap_timer.mc_challenger_icon", "0"),
          Line("SetVisible", "mc_results.mc_target_time", "1")}},
        {0,
         {Line("SetVisible", "lap_timer.mc_challenger_icon", "0"),
          Line("SetVisible", "mc_results.mc_target_time", "0")}},
        {2, {}},
        {-1, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        TownTraceCatcher trace;
        m_race->ShowTargetTime(row.shown);
        EXPECT_EQ(trace.lines, row.lines);
    }
}

TEST_F(RaceHudTest, SetUpBindsEveryClipOnceAndResumeAndPauseShowAndHideTheDisplay)
{
    {
        TownTraceCatcher trace;
        m_race->loadUI();
        const std::vector<std::string> bound = trace.Starting("FlashManager::GetCharacterHandle");
        EXPECT_EQ(bound.size(), 54u);
        for (const char* clip : {"mc_results", "pause_container.btn_back", "mc_nitro.btn_boost", "countdown",
                                 "countdown.mc_red", "countdown.mc_green", "countdown.mc_anim", "countdown.mc_off",
                                 "gauge.tf_speed", "mc_nitro.boost_bar.mc_sparks_container2"}) {
            EXPECT_EQ(trace.Count(std::string("FlashManager::GetCharacterHandle ") + kMovie + " " + clip), 1) << clip;
        }
        for (const char* line :
             {"lap_timer 0", "lap_counter 0", "announcer_racing 1", "mc_nitro.boost_bar.mc_feather 0",
              "mc_nitro.boost_bar.mc_sparks 0", "mc_nitro.boost_bar.mc_sparks_container 0",
              "mc_nitro.boost_bar.mc_sparks_container2 0"}) {
            EXPECT_TRUE(trace.Saw(std::string("FlashManager::SetVisible ") + kMovie + " " + line)) << line;
        }
        EXPECT_TRUE(trace.Saw("FlashManager::DisableMovieInput tycoon.swf"));
    }
    {
        TownTraceCatcher trace;
        m_race->BindHud();
        EXPECT_TRUE(m_race->GetHud().bound);
        const std::vector<std::string> expected = {
            std::string("FlashManager::SetMovieVisible ") + kMovie + " 1",
            std::string("FlashManager::EnableMovieInput ") + kMovie,
            Line("SetVisible", "mc_progressbar", "1"),
            Line("SetVisible", "mc_results", "0"),
            Line("SetVisible", "pause_container.btn_back", "1"),
            std::string("FlashManager::InvokeRootFunction ") + kMovie + " hideAnnouncer()",
            std::string("FlashManager::InvokeRootFunction ") + kMovie + " hideCoinResult()",
            std::string("FlashManager::InvokeRootFunction ") + kMovie + " hideRecordBreaker()",
            std::string("FlashManager::InvokeRootFunction ") + kMovie + " hideAnnouncerCountDown()",
            Line("SetHtmlText", "gauge.tf_speed", "<font color='#616161'>000</font>"),
            Line("GotoFrame", "gauge.mc_lights", "60 0"),
            Line("GotoFrame", "gauge.icon_warning", "1 0"),
        };
        EXPECT_EQ(trace.lines, expected);
    }
    TownTraceCatcher trace;
    m_race->UnbindHud();
    EXPECT_FALSE(m_race->GetHud().bound);
    const std::vector<std::string> expected = {
        std::string("FlashManager::DisableMovieInput ") + kMovie,
        std::string("FlashManager::SetMovieVisible ") + kMovie + " 0",
    };
    EXPECT_EQ(trace.lines, expected);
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
        car->SetFuel(car->GetMaxFuel());
        m_race->m_finished = row.finished;
        m_race->m_finishPending = row.pending;
        m_race->OnNitroPressed();
        EXPECT_EQ(car->IsNitroActive(), row.burns);
        m_race->OnNitroReleased();
        EXPECT_FALSE(car->IsNitroActive());
    }
    // Without a car the buttons do nothing.
    m_race->m_playerCar.reset();
    m_race->OnNitroPressed();
    m_race->OnNitroReleased();
}

}  // namespace racehudtest
