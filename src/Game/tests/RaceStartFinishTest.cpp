// The two ends of a race: the 3-2-1-Go countdown frame by frame, the start
// tap at Go, a replay counting down again, the confetti pairs on the wall
// clock, the player's vehicle presented at the finish, the task icon and
// the best time kept across the record-breaker animation.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/States/TouchTracker.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "RaceStateProbe.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/ASValue.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/STextureDesc.h"

namespace racestartfinishtest {

using racestateprobe::RaceProbe;
using tessel::core::vector3df;

constexpr const char* kMovie = "free_ride.swf";
constexpr int64_t kFrame = 100;
// The first frame of the countdown lights' "fadeout" in the race display.
constexpr int kFadeOut = 6;

class StartFinishRace : public RaceProbe {
public:
    using GS_RaceState::m_confettiCentre;
    using GS_RaceState::m_confettiNodes;
    using GS_RaceState::m_confettiSets;
};

// A stretch of trace lines, read as the catcher reads its own.
struct Lines {
    int Count(const std::string& line) const
    {
        int count = 0;
        for (const std::string& seen : lines) {
            count += seen == line ? 1 : 0;
        }
        return count;
    }
    bool Saw(const std::string& line) const { return Count(line) > 0; }
    std::vector<std::string> Starting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& seen : lines) {
            if (seen.rfind(prefix, 0) == 0) {
                found.push_back(seen);
            }
        }
        return found;
    }
    std::vector<std::string> lines;
};

uint64_t sNow = 0;
uint64_t Now()
{
    return sNow;
}

class RaceStartFinishTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        cartestoptions::SetFloat("Countdown_BlinkTime", 1.0f);
        cartestoptions::SetFloat("QTE_321Go_TapDuration", 500.0f);
        cartestoptions::SetFloat("QTE_321Go_BoostSpeed", 300.0f);
        cartestoptions::SetFloat("QTE_321Go_TimePeriod", 1000.0f);
        racestateprobe::RaceStateTestBase::SetUp();
        auto race = std::make_unique<StartFinishRace>();
        m_probe = race.get();
        m_race = std::move(race);
        Data()->SetGrandPrix(false);
        Data()->SetRaceCommand(0);
        Game::GetInstance()->SetTimeScale(1.0f);
        Game::GetInstance()->SetQTE(false, 0.0f);
        GS_RaceState::SetConfettiClock(&Now);
        m_movies =
            std::make_unique<kitmovie::HostedMovies>(m_folder.Path(), std::initializer_list<const char*>{kMovie});
        ASSERT_TRUE(m_movies->written);
        // The race's display, bound as the race's creation binds it: the
        // countdown drives its clips through these handles.
        m_race->loadUI();
        m_trace = std::make_unique<TownTraceCatcher>();
    }
    void TearDown() override
    {
        m_trace.reset();
        GS_RaceState::SetConfettiClock(nullptr);
        Data()->SetRaceCommand(0);
        racestateprobe::RaceStateTestBase::TearDown();
        m_movies.reset();
        AuloSoundManager::DestroyInstance();
    }

    // A car standing at the start, the countdown not begun.
    Car* Standing()
    {
        Car* car = PutCar(GS_RaceState::kStartWaypoint, 0.0f);
        car->PlayAnimation("idle", true);
        car->StopRaceTimer();
        m_race->SetCountdownPhase(0);
        return car;
    }

    // What one frame of the countdown showed and played.
    struct Frame {
        int32_t phaseAfter = 0;
        // The frame the red lights stand on.
        int red = -1;
        int countdownSounds = 0;
        int goSounds = 0;
        bool raceTimeMoved = false;
    };

    // The trace lines since `mark`.
    Lines Since(size_t mark) const
    {
        Lines lines;
        lines.lines.assign(m_trace->lines.begin() + static_cast<std::ptrdiff_t>(mark), m_trace->lines.end());
        return lines;
    }

    Frame RunFrame()
    {
        const size_t mark = m_trace->lines.size();
        const float before = m_race->GetRaceTime();
        m_race->Update(kFrame);
        const Lines trace = Since(mark);
        Frame frame;
        frame.phaseAfter = m_race->GetCountdownPhase();
        frame.red = ClipFrame("countdown.mc_red");
        frame.countdownSounds = trace.Count("AuloSoundManager::Play ev_sfx_countdown");
        frame.goSounds = trace.Count("AuloSoundManager::Play ev_sfx_countdown_go");
        frame.raceTimeMoved = m_race->GetRaceTime() > before;
        return frame;
    }

    // Frames until the phase reaches `phase`: their count, or -1.
    int RunUntil(int32_t phase, int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            RunFrame();
            if (m_race->GetCountdownPhase() >= phase) {
                return frame;
            }
        }
        return -1;
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static int ClipFrame(const char* path) { return kitmovie::HostedMovies::Frame(kMovie, path); }
    static bool Shown(const char* path) { return Flash()->IsVisible(kMovie, path); }

    StartFinishRace* m_probe = nullptr;
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    // Every line of the test; checks read the stretch they are about.
    std::unique_ptr<TownTraceCatcher> m_trace;
};

TEST_F(RaceStartFinishTest, TheCountdownShowsThreeRedLightsThenGoAfterFourSecondsAndTheRaceMovesInThatFrame)
{
    Car* car = Standing();
    // Frame 1 starts the countdown; the lights change every 10 frames of
    // 100 ms after it.
    struct Expected {
        int frame;
        int32_t phase;
        // The red lights' frame, or -1 where they do not matter.
        int red;
        bool countdownSound;
        bool go;
    };
    const Expected changes[] = {
        {1, 1, -1, false, false}, {11, 2, 0, true, false},  {21, 3, 1, true, false},
        {31, 4, 2, true, false},  {41, 5, -1, false, true},
    };
    size_t next = 0;
    int countdownSounds = 0;
    for (int frame = 1; frame <= 41; ++frame) {
        SCOPED_TRACE(frame);
        const Frame seen = RunFrame();
        countdownSounds += seen.countdownSounds;
        const bool change = next < std::size(changes) && changes[next].frame == frame;
        if (!change) {
            EXPECT_EQ(seen.countdownSounds + seen.goSounds, 0);
            EXPECT_FALSE(seen.raceTimeMoved);
            EXPECT_FALSE(car->IsRaceTimerRunning());
            continue;
        }
        const Expected& expected = changes[next++];
        EXPECT_EQ(seen.phaseAfter, expected.phase);
        if (expected.red >= 0) {
            EXPECT_EQ(seen.red, expected.red);
            EXPECT_TRUE(Shown("countdown.mc_red"));
        }
        EXPECT_EQ(seen.countdownSounds, expected.countdownSound ? 1 : 0);
        EXPECT_EQ(seen.goSounds, expected.go ? 1 : 0);
        // The race runs from the frame of Go on.
        EXPECT_EQ(seen.raceTimeMoved, expected.go);
    }
    EXPECT_EQ(next, std::size(changes));
    EXPECT_EQ(countdownSounds, 3);
    EXPECT_TRUE(car->IsRaceTimerRunning());
    EXPECT_EQ(car->GetNitroHudState(), 1);
    ASSERT_NE(car->GetQuickTimeEvent(), nullptr);
    EXPECT_TRUE(car->GetQuickTimeEvent()->IsType(QuickTimeEvent::kTap));

    // Green shows for one step, then the clip fades for 5000 ms.
    EXPECT_EQ(RunUntil(6, 20), 10);
    EXPECT_TRUE(Shown("countdown"));
    EXPECT_EQ(RunUntil(7, 60), 50);
    EXPECT_FALSE(Shown("countdown"));
}

TEST_F(RaceStartFinishTest, TheCountdownSetsItsClipsUpAtTheStartAndFadesOutFromItsLabel)
{
    // What the countdown's clips show once each phase is entered: shown or
    // not, and the frame (-1 where it does not matter); the lights' clip
    // plays the "fadeout" label at the end.
    struct Clip {
        bool shown;
        int frame;
    };
    const struct {
        int32_t phase;
        bool countdown;
        Clip red;
        Clip green;
        Clip off;
        Clip anim;
    } phases[] = {
        {1, true, {false, 0}, {false, 0}, {false, 0}, {true, 1}},
        {2, true, {true, 0}, {false, -1}, {true, 0}, {false, -1}},
        {3, true, {true, 1}, {false, -1}, {true, 0}, {false, -1}},
        {4, true, {true, 2}, {false, -1}, {true, 0}, {false, -1}},
        {5, true, {false, -1}, {true, 0}, {false, -1}, {false, -1}},
        {6, true, {false, -1}, {false, -1}, {false, -1}, {true, kFadeOut}},
        // The whole countdown goes, the fade's clip with it.
        {7, false, {false, -1}, {false, -1}, {false, -1}, {true, -1}},
    };
    swfcore::CharacterHandle anim = Flash()->GetCharacterHandle(kMovie, "countdown.mc_anim");
    ASSERT_EQ(anim.getFrameByLabel("fadeout"), kFadeOut);
    // Every clip left the other way from how the countdown starts.
    Flash()->SetVisible(kMovie, "countdown", false);
    for (const char* clip : {"countdown.mc_red", "countdown.mc_green", "countdown.mc_off"}) {
        Flash()->SetVisible(kMovie, clip, true);
        Flash()->GotoFrame(kMovie, clip, 2, false);
    }
    Flash()->SetVisible(kMovie, "countdown.mc_anim", false);
    Flash()->GotoFrame(kMovie, "countdown.mc_anim", 3, false);
    Standing();
    const auto check = [](const char* path, const Clip& clip) {
        EXPECT_EQ(Shown(path), clip.shown) << path;
        if (clip.frame >= 0) {
            EXPECT_EQ(ClipFrame(path), clip.frame) << path;
        }
    };
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.phase);
        ASSERT_GT(RunUntil(phase.phase, 100), 0);
        ASSERT_EQ(m_race->GetCountdownPhase(), phase.phase);
        EXPECT_EQ(Shown("countdown"), phase.countdown);
        check("countdown.mc_red", phase.red);
        check("countdown.mc_green", phase.green);
        check("countdown.mc_off", phase.off);
        check("countdown.mc_anim", phase.anim);
        if (phase.phase == 1 || phase.phase == 6) {
            EXPECT_TRUE(anim.isPlaying());
        }
    }
}

TEST_F(RaceStartFinishTest, AReplayCountsDownAgainFromTheStart)
{
    Standing();
    ASSERT_GT(RunUntil(7, 200), 0);
    Data()->SetRaceCommand(GS_RaceState::kCommandReplay);
    m_race->Update(kFrame);
    EXPECT_EQ(m_race->GetCountdownPhase(), 0);
    const size_t mark = m_trace->lines.size();
    EXPECT_EQ(RunUntil(5, 100), 41);
    const Lines trace = Since(mark);
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_countdown"), 3);
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_countdown_go"), 1);
}

TEST_F(RaceStartFinishTest, TheStartTapIsResolvedOnlyAfterGoAndBoostsWhenInTime)
{
    const struct {
        const char* what;
        int tapFrame;  // frames after Go; -1 for none
        bool boost;
        bool failed;
    } rows[] = {
        {"tap at once", 1, true, false},
        {"tap within the time", 3, true, false},
        {"no tap", -1, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto race = std::make_unique<StartFinishRace>();
        m_probe = race.get();
        m_race = std::move(race);
        m_race->loadUI();
        Car* car = Standing();
        // Up to phase 4 the start tap has not even begun.
        ASSERT_EQ(RunUntil(4, 100), 31);
        EXPECT_FALSE(car->GetQuickTimeEvent()->IsActive());
        ASSERT_EQ(RunUntil(5, 20), 10);
        QuickTimeEvent* event = car->GetQuickTimeEvent();
        ASSERT_TRUE(event->IsType(QuickTimeEvent::kTap));
        bool boosted = false;
        for (int frame = 1; frame <= 10; ++frame) {
            if (frame == row.tapFrame) {
                TouchGesture tap;
                tap.type = TouchGesture::kTap;
                event->OnGesture(true, tap);
            }
            RunFrame();
            boosted = boosted || car->IsStartBoostActive();
        }
        EXPECT_EQ(boosted, row.boost);
        // A failed tap ends the event without success.
        EXPECT_FALSE(event->IsActive());
        EXPECT_EQ(!event->IsSuccess(), row.failed);
    }
}

TEST_F(RaceStartFinishTest, ConfettiPairsFireInTheirWindowsOfTheWallClockAtTheStartPiecesCentre)
{
    // Six nodes standing for the confetti scenes.
    for (int i = 0; i < 6; ++i) {
        m_probe->m_confettiNodes.push_back(new tessel::scene::CEmptySceneNode());
        m_probe->m_confettiSets.push_back(nullptr);
    }
    m_probe->m_confettiCentre = vector3df(1000.0f, 20.0f, -300.0f);

    const struct {
        uint64_t now;
        std::vector<int> fired;
        bool playing;
    } rows[] = {
        {5000, {}, true}, {5000, {}, true},     {5050, {0, 1}, true}, {5099, {0, 1}, true}, {5100, {}, true},
        {5200, {}, true}, {5250, {2, 3}, true}, {5300, {}, true},     {5399, {}, true},     {5450, {4, 5}, false},
    };
    int row = 0;
    for (const auto& step : rows) {
        SCOPED_TRACE(step.now);
        SCOPED_TRACE(row++);
        sNow = step.now;
        const size_t mark = m_trace->lines.size();
        m_race->UpdateConfetti();
        const Lines trace = Since(mark);
        std::vector<std::string> expected;
        for (int index : step.fired) {
            expected.push_back("GS_RaceState::FireConfetti " + std::to_string(index));
        }
        EXPECT_EQ(trace.Starting("GS_RaceState::FireConfetti"), expected);
        EXPECT_EQ(m_race->IsConfettiPlaying(), step.playing);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_confetti"), row == 1 ? 1 : 0);
    }
    // Even ones in front, odd ones behind, spaced along X.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        tessel::scene::ISceneNode* node = m_probe->m_confettiNodes[static_cast<size_t>(i)].get();
        EXPECT_TRUE(node->isVisible());
        EXPECT_EQ(node->getPosition(),
                  vector3df(1000.0f + 100.0f * static_cast<float>(i), 20.0f, i % 2 == 0 ? -150.0f : -450.0f));
    }
    m_race->ClearConfetti();
    EXPECT_TRUE(m_race->GetConfettiNodes().empty());
}

TEST_F(RaceStartFinishTest, TheFinishedVehicleIsShownLargerForKorvaleAndBrundt)
{
    const struct {
        const char* character;
        const char* size;
    } rows[] = {{"KORVALE", "80"}, {"BRUNDT", "80"}, {"RIVOZER", "40"}, {"", "40"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.character);
        const size_t mark = m_trace->lines.size();
        m_race->ShowDialogVehicle(row.character);
        const Lines trace = Since(mark);
        EXPECT_TRUE(trace.Saw("DialogVehicleManager::RemoveAll"));
        EXPECT_TRUE(trace.Saw(std::string("DialogVehicleManager::ShowVehicle ") + row.character + " -175 50 280 " +
                              row.size + " 1 1 0"));
        EXPECT_EQ(trace.Starting("DialogVehicleManager::SetDisplayRect").size(), 1u);
    }
}

TEST_F(RaceStartFinishTest, TheTaskIconShowsOnlyWithExperienceEarnedAndTheIconTexture)
{
    PutCar(40, 0.0f);
    const struct {
        const char* what;
        int32_t xp;
        bool texture;
        int32_t icons;
    } rows[] = {
        {"no texture", 10, false, 0},
        {"no experience", 0, true, 0},
        {"both", 10, true, 1},
    };
    tessel::video::CTextureManager* textures = m_sceneManager->getVideoDriver()->getTextureManager();
    boost::intrusive_ptr<tessel::video::ITexture> icon;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.texture && !textures->findTexture("xp.png")) {
            tessel::video::STextureDesc desc;
            desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
            desc.width = 4;
            desc.height = 4;
            desc.listed = 1;
            // The manager lists the texture while someone holds it.
            icon = textures->addTexture("xp.png", desc);
            ASSERT_TRUE(icon);
        }
        m_race->SetXPEarned(row.xp);
        const size_t mark = m_trace->lines.size();
        m_race->ShowTaskRewards();
        const Lines trace = Since(mark);
        EXPECT_EQ(m_race->GetTaskIconCount(), row.icons);
        EXPECT_EQ(trace.Count("FlashManager::ReplaceTextureByName free_ride.swf task_00.png xp.png"), row.icons);
    }
}

TEST_F(RaceStartFinishTest, TheBestTimeAtResumeIsWrittenBackWhenLowerOnceTheRecordBreakerHasFinished)
{
    const struct {
        const char* what;
        int32_t atResume;
        int32_t current;
        bool finished;
        int32_t after;
    } rows[] = {
        {"lower, finished", 30000, 40000, true, 30000},
        {"lower, still playing", 30000, 40000, false, 40000},
        {"equal", 40000, 40000, true, 40000},
        {"higher", 50000, 40000, true, 40000},
        // No best time at resume: the race's first best time stays.
        {"none at resume", 0, 40000, true, 40000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The movie answers from its root's member.
        kitmovie::HostedMovies::SetRootMember(kMovie, "recordBreakerFinished", swfcore::ASValue(row.finished));
        Profile()->SetBestRaceTime(row.current);
        m_race->SetBestTimeAtResume(row.atResume);
        const size_t mark = m_trace->lines.size();
        m_race->RestoreBestTime();
        const Lines trace = Since(mark);
        EXPECT_EQ(Profile()->GetBestRaceTime(), row.after);
        // The animation is asked about only when there is a time to restore.
        EXPECT_EQ(trace.Count("isAnnouncerRecordBreakerFinish()"),
                  row.atResume > 0 && row.atResume < row.current ? 1 : 0);
    }
}

}  // namespace racestartfinishtest
