// The race display on the game's own "free_ride.swf", written from the
// interface movies' description and played by the Flash host: the
// announcer's calls reach the movie's functions and its answers come back,
// the nitro and pause buttons answer the player's input only while the race
// is resumed and not going away, and a movie without the clips the race
// needs is reported while the race goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/States/GS_Pause.h"
#include "GameOptions/GameOptions.h"
#include "GameTestDevice.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieScreenPoint.h"
#include "RaceStateProbe.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/Rect.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zktest/ConsoleCapture.h"
#include "zktest/RunProgram.h"

namespace racehudmovietest {

using moviescreenpoint::StageToScreen;

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "free_ride.swf";
// One frame of the movies between two input steps, as the game's loop runs.
constexpr int64_t kMovieFrame = 33;
constexpr int64_t kRaceFrame = 100;

// The nine clips the race cannot do without, as set-up reports them.
const std::vector<std::string> kNeededClips = {
    "ui.btn_back.isValid()",           "ui.announcer_coins.isValid()",  "ui.announcer_new_record.isValid()",
    "ui.btn_boost.isValid()",          "ui.countdown.mc.isValid()",     "ui.countdown.mc_red.isValid()",
    "ui.countdown.mc_green.isValid()", "ui.countdown.mc_off.isValid()", "ui.countdown.mc_anim.isValid()",
};

// A movie of the race's size with a nitro gauge (its bar, no button), a
// pause container without its button and a speed gauge, and nothing else.
constexpr const char* kTrimmedMovie = R"({
  "version": 8, "width": 800, "height": 480, "rate": 30, "as3": false,
  "tags": [
    {"type": "shape", "code": 22, "id": 10, "fills": [{"color": [40, 60, 110, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[70, 0], [70, 70], [0, 70], [0, 0]]}]},
    {"type": "sprite", "id": 20, "tags": [{"type": "place", "depth": 1, "id": 10}, {"type": "frame"}]},
    {"type": "sprite", "id": 21, "tags": [{"type": "place", "depth": 1, "id": 20, "name": "boost_bar"}, {"type": "frame"}]},
    {"type": "place", "depth": 1, "id": 21, "name": "mc_nitro", "matrix": [1, 0, 0, 1, 200, 6800]},
    {"type": "place", "depth": 2, "id": 20, "name": "pause_container", "matrix": [1, 0, 0, 1, 14800, 1200]},
    {"type": "place", "depth": 3, "id": 20, "name": "gauge", "matrix": [1, 0, 0, 1, 12400, 8000]},
    {"type": "frame"}
  ]
})";

// A state that stands on top of the race, as any popup does.
class StandInState : public GS_StateBase {
public:
    void Update(int64_t dt) override { GS_StateBase::Update(dt); }
};

// The assertion reports made while it lives: each one's checked text and
// function.
struct ReportCatcher {
    struct Report {
        std::string check;
        std::string function;
    };
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;

    static int Catch(const zkf::AssertReport& report, void* user)
    {
        const std::string message = report.message != nullptr ? report.message : "";
        static_cast<ReportCatcher*>(user)->reports.push_back(
            {Field(message, "Error : "), Field(message, "Function : ")});
        return zkf::ASSERT_CONTINUE;
    }
    // The rest of the line that starts with `name`.
    static std::string Field(const std::string& message, const std::string& name)
    {
        const size_t start = message.find(name);
        if (start == std::string::npos) {
            return std::string();
        }
        const size_t from = start + name.size();
        return message.substr(from, message.find('\n', from) - from);
    }
    // The checked texts reported by `function`, in order.
    std::vector<std::string> ChecksOf(const std::string& function) const
    {
        std::vector<std::string> checks;
        for (const Report& report : reports) {
            if (report.function == function) {
                checks.push_back(report.check);
            }
        }
        return checks;
    }

    std::vector<Report> reports;
};

// The player's two ways in: the movie's own cursor, and the framework's
// mouse events that every movie hears as its cursor 0.
enum class Input { Cursor, Framework };

const char* NameOf(Input input)
{
    return input == Input::Cursor ? "cursor" : "framework mouse";
}

class RaceHudMovieTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        cartestoptions::SetFloat("Countdown_BlinkTime", 1.0f);
        cartestoptions::SetFloat("QTE_321Go_TapDuration", 500.0f);
        cartestoptions::SetFloat("QTE_321Go_BoostSpeed", 300.0f);
        cartestoptions::SetFloat("QTE_321Go_TimePeriod", 1000.0f);
        racestateprobe::RaceStateTestBase::SetUp();
        Data()->SetGrandPrix(false);
        Data()->SetRaceCommand(0);
        // The movies register with it as they are made.
        if (zkf::EventManager::GetInstance() == nullptr) {
            m_events = std::make_unique<zkf::EventManager>();
        }
        m_device = GameTestDevice::Make(nullptr);
        FlashManager::GetInstance()->Init(m_device, nullptr);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        FlashManager::DestroyInstance();
        m_device = nullptr;
        m_events.reset();
        Data()->SetRaceCommand(0);
        racestateprobe::RaceStateTestBase::TearDown();
        AuloSoundManager::DestroyInstance();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }

    // The interface movies written into the working folder, the race's
    // loaded and its first frame run, as the game's frames do before a race.
    void LoadInterfaceMovies()
    {
        const zktest::CommandOutcome outcome = zktest::RunCommand(
            std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" + m_folder.Path() + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        ASSERT_TRUE(Flash()->LoadMovie(kMovie, 1, 0));
        Flash()->Update(0);
    }

    // The race pushed on the state stack, set up and resumed, its player
    // car's tank full.
    void StartRace()
    {
        Data()->SetSelectedCarModel(stuntfixture::kCarFile);
        m_stacked = m_race.release();
        Stack()->PushState(m_stacked);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), m_stacked);
        Car* car = m_stacked->GetPlayerCar();
        ASSERT_NE(car, nullptr);
        car->SetFuel(car->GetMaxFuel());
    }

    // Race frames past Go, the start tap and the nitro's cool-down, until
    // the car would burn nitro; the player keeps off the screen meanwhile.
    void RaceUntilNitroIsReady()
    {
        Car* car = m_stacked->GetPlayerCar();
        for (int frame = 0; frame < 200 && !NitroReady(); ++frame) {
            RaceFrame();
        }
        ASSERT_TRUE(NitroReady()) << "nitro state " << car->GetNitroHudState() << ", " << car->GetTimeSinceNitroEnded()
                                  << " ms since the last";
    }
    bool NitroReady() const
    {
        Car* car = m_stacked->GetPlayerCar();
        const QuickTimeEvent* startTap = car->GetQuickTimeEvent();
        return m_stacked->GetCountdownPhase() >= 5 && (startTap == nullptr || !startTap->IsActive()) &&
               car->GetTimeSinceNitroEnded() >= static_cast<float>(GameOptions::GetInt("Nitro Boost Cooldown Time")) &&
               car->GetFuel() > 0.0f;
    }
    void RaceFrame()
    {
        Stack()->Update(kRaceFrame);
        Flash()->Update(kRaceFrame);
    }

    // One step of the player's pointer at the centre of the clip's bounds
    // on screen, then a frame of the movies.
    void Point(Input input, const char* clip, bool pressed)
    {
        swfcore::Rect bounds;
        Flash()->GetCharacterHandle(kMovie, clip).getWorldBounds(bounds);
        float x = (bounds.xMin + bounds.xMax) / 2.0f;
        float y = (bounds.yMin + bounds.yMax) / 2.0f;
        StageToScreen(Flash()->GetMovie(kMovie), x, y);
        if (input == Input::Cursor) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = x;
            cursor.y = y;
            cursor.pressed = pressed;
            Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
        } else {
            zkf::EventManager* events = zkf::EventManager::GetInstance();
            zkf::MouseEvent move(zkf::IET_MOUSE_MOVED);
            move.mX = static_cast<int16_t>(std::lround(x));
            move.mY = static_cast<int16_t>(std::lround(y));
            events->SendEvent(move);
            zkf::MouseEvent button(pressed ? zkf::IET_MOUSE_BTN_DOWN : zkf::IET_MOUSE_BTN_UP);
            button.mButton = 0;
            button.mX = move.mX;
            button.mY = move.mY;
            events->SendEvent(button);
        }
        Flash()->Update(kMovieFrame);
    }
    // The pointer comes over the clip, goes down and stays there.
    void Press(Input input, const char* clip)
    {
        Point(input, clip, false);
        Point(input, clip, true);
    }
    void Release(Input input, const char* clip) { Point(input, clip, false); }

    bool NitroBurns() const { return m_stacked->GetPlayerCar()->IsNitroActive(); }
    bool PausePopupOnTop() const
    {
        gxStateStack* stack = Stack();
        return stack->GetCurrentState() != nullptr && stack->GetCurrentState()->IsType(GS_Pause::kTypeId);
    }

    ReportCatcher m_reports;
    std::unique_ptr<zkf::EventManager> m_events;
    boost::intrusive_ptr<tessel::IDevice> m_device;
    // The race once the stack owns it.
    racestateprobe::RaceProbe* m_stacked = nullptr;
};

TEST_F(RaceHudMovieTest, TheAnnouncerCallsRunTheMoviesFunctionsWithTheirArguments)
{
    LoadInterfaceMovies();
    const struct {
        const char* what;
        void (*run)(GS_RaceState& race);
        std::vector<std::string> traced;
    } rows[] = {
        {"new combo",
         [](GS_RaceState& race) { race.SetNewComboAnnouncer("x4", "COMBO"); },
         {"setNewComboAnnouncer(x4, COMBO)", "hideCoinResult()", "playAnnouncer()"}},
        {"announcer",
         [](GS_RaceState& race) { race.SetAnnouncer("GREAT", "JUMP", 0, 1); },
         {"setAnnouncer(GREAT, JUMP, 0, 1)", "hideCoinResult()", "playAnnouncer()"}},
        {"announcer numbers",
         [](GS_RaceState& race) { race.SetAnnouncer("", "x2", 2.5, -1); },
         {"setAnnouncer(, x2, 2.5, -1)", "hideCoinResult()", "playAnnouncer()"}},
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
        zktest::ConsoleCapture console;
        TownTraceCatcher trace;
        row.run(*m_race);
        // The host's own line for each call stays beside the movie's.
        std::vector<std::string> traced;
        for (const std::string& line : trace.lines) {
            if (line.rfind("FlashManager::", 0) != 0) {
                traced.push_back(line);
            }
        }
        EXPECT_EQ(traced, row.traced);
        EXPECT_FALSE(console.Has("error in call_method")) << console.text;
    }
}

TEST_F(RaceHudMovieTest, TheAnnouncersTextAndVisibilityChangeInTheMovie)
{
    LoadInterfaceMovies();
    swfcore::CharacterHandle announcer = Flash()->GetCharacterHandle(kMovie, "announcer_racing");
    swfcore::CharacterHandle text = Flash()->GetCharacterHandle(kMovie, "announcer_racing.tf_text");
    ASSERT_TRUE(text.isEditText());
    m_race->HideAnnouncer();
    EXPECT_FALSE(announcer.isVisible());
    m_race->SetNewComboAnnouncer("PERFECT", "COMBO");
    EXPECT_TRUE(announcer.isVisible());
    swfcore::ASValue shown;
    text.getMember(shown, swfcore::String("text"));
    swfcore::String scratch;
    EXPECT_STREQ(shown.toString(scratch).c_str(), "PERFECT");
    m_race->HideAnnouncer();
    EXPECT_FALSE(announcer.isVisible());
}

TEST_F(RaceHudMovieTest, TheAnnouncersAnswersAreWhatTheMoviesRootHolds)
{
    LoadInterfaceMovies();
    swfcore::CharacterHandle root = Flash()->GetMovie(kMovie)->getRootHandle();
    ASSERT_TRUE(root.isValid());
    // What the movie holds before anything is set.
    EXPECT_EQ(m_race->GetAnnouncerState(), 0);
    EXPECT_TRUE(m_race->IsAnnouncerRecordBreakerFinish());
    const struct {
        swfcore::ASValue state;
        swfcore::ASValue finished;
        int32_t stateRead;
        bool finishedRead;
    } rows[] = {
        {swfcore::ASValue(3.0), swfcore::ASValue(false), 3, false},
        {swfcore::ASValue(0.0), swfcore::ASValue(true), 0, true},
        {swfcore::ASValue(2.0), swfcore::ASValue(true), 2, true},
        // Read as the movie's values convert.
        {swfcore::ASValue(3.7), swfcore::ASValue(0.0), 3, false},
        {swfcore::ASValue("1"), swfcore::ASValue(1.0), 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stateRead);
        root.setMember(swfcore::String("announcerState"), row.state);
        root.setMember(swfcore::String("recordBreakerFinished"), row.finished);
        EXPECT_EQ(m_race->GetAnnouncerState(), row.stateRead);
        EXPECT_EQ(m_race->IsAnnouncerRecordBreakerFinish(), row.finishedRead);
    }
}

// Set-up calls "show" on the nitro and pause buttons: both answer it, with
// nothing reported by the player or by the race's checks.
TEST_F(RaceHudMovieTest, SetUpShowsTheButtonsThroughTheirOwnMethod)
{
    LoadInterfaceMovies();
    Flash()->SetVisible(kMovie, "mc_nitro.btn_boost", false);
    zktest::ConsoleCapture console;
    StartRace();
    EXPECT_TRUE(Flash()->GetCharacterHandle(kMovie, "mc_nitro.btn_boost").isVisible());
    EXPECT_TRUE(Flash()->GetCharacterHandle(kMovie, "pause_container.btn_back").isVisible());
    EXPECT_FALSE(console.Has("error in call_method")) << console.text;
    EXPECT_TRUE(m_reports.ChecksOf("GS_RaceState::loadUI").empty());
    EXPECT_TRUE(m_stacked->GetHud().bound);
}

TEST_F(RaceHudMovieTest, TheBoostButtonBurnsNitroWhilePressed)
{
    LoadInterfaceMovies();
    StartRace();
    RaceUntilNitroIsReady();
    for (Input input : {Input::Cursor, Input::Framework}) {
        SCOPED_TRACE(NameOf(input));
        ASSERT_FALSE(NitroBurns());
        Press(input, "mc_nitro.btn_boost");
        EXPECT_TRUE(NitroBurns());
        Release(input, "mc_nitro.btn_boost");
        EXPECT_FALSE(NitroBurns());
        // Neither button pushed anything.
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), m_stacked);
    }
}

TEST_F(RaceHudMovieTest, ATapOnThePauseButtonPushesThePausePopup)
{
    LoadInterfaceMovies();
    StartRace();
    for (Input input : {Input::Cursor, Input::Framework}) {
        SCOPED_TRACE(NameOf(input));
        Press(input, "pause_container.btn_back");
        EXPECT_FALSE(NitroBurns());
        Release(input, "pause_container.btn_back");
        // Pushed with the stack's next update.
        EXPECT_EQ(Stack()->GetCurrentState(), m_stacked);
        Stack()->Update(0);
        EXPECT_TRUE(PausePopupOnTop());
        EXPECT_FALSE(m_stacked->GetHud().bound);
        // Back to the race, its buttons bound again.
        Stack()->PopState();
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), m_stacked);
        EXPECT_TRUE(m_stacked->GetHud().bound);
    }
}

TEST_F(RaceHudMovieTest, WhileThePausedRaceIsCoveredItsButtonsDoNothing)
{
    LoadInterfaceMovies();
    StartRace();
    RaceUntilNitroIsReady();
    const int32_t nitroState = m_stacked->GetPlayerCar()->GetNitroHudState();
    StandInState* cover = new StandInState();
    Stack()->PushState(cover);
    Stack()->Update(0);
    ASSERT_EQ(Stack()->GetCurrentState(), cover);
    ASSERT_FALSE(m_stacked->GetHud().bound);
    for (Input input : {Input::Cursor, Input::Framework}) {
        SCOPED_TRACE(NameOf(input));
        Press(input, "mc_nitro.btn_boost");
        EXPECT_FALSE(NitroBurns());
        // Not even asked for: a refused press would show on the gauge.
        EXPECT_EQ(m_stacked->GetPlayerCar()->GetNitroHudState(), nitroState);
        Release(input, "mc_nitro.btn_boost");
        Press(input, "pause_container.btn_back");
        Release(input, "pause_container.btn_back");
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), cover);
    }
    // Uncovered, the race answers its buttons again.
    Stack()->PopState();
    Stack()->Update(0);
    ASSERT_EQ(Stack()->GetCurrentState(), m_stacked);
    Press(Input::Cursor, "mc_nitro.btn_boost");
    EXPECT_TRUE(NitroBurns());
    Release(Input::Cursor, "mc_nitro.btn_boost");
}

TEST_F(RaceHudMovieTest, WhileTheCurrentStateIsBeingReleasedTheButtonsDoNothing)
{
    LoadInterfaceMovies();
    StartRace();
    RaceUntilNitroIsReady();
    const int32_t nitroState = m_stacked->GetPlayerCar()->GetNitroHudState();
    // The base's release marks the state as going away and leaves the
    // race's car and listeners in place.
    m_stacked->GS_StateBase::Release();
    ASSERT_TRUE(m_stacked->IsStateBeingReleased());
    ASSERT_TRUE(m_stacked->GetHud().bound);
    for (Input input : {Input::Cursor, Input::Framework}) {
        SCOPED_TRACE(NameOf(input));
        Press(input, "mc_nitro.btn_boost");
        EXPECT_FALSE(NitroBurns());
        EXPECT_EQ(m_stacked->GetPlayerCar()->GetNitroHudState(), nitroState);
        Release(input, "mc_nitro.btn_boost");
        Press(input, "pause_container.btn_back");
        Release(input, "pause_container.btn_back");
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), m_stacked);
    }
}

TEST_F(RaceHudMovieTest, AMovieWithoutTheNeededClipsIsReportedAndTheRaceGoesOn)
{
    std::ofstream(m_folder / "trimmed.json") << kTrimmedMovie;
    const zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string("'") + SWF_BUILD_PROGRAM + "' '" + (m_folder / "trimmed.json") + "' '" +
                           (m_folder / kMovie) + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    ASSERT_TRUE(Flash()->LoadMovie(kMovie, 1, 0));
    Flash()->Update(0);
    ASSERT_TRUE(Flash()->GetCharacterHandle(kMovie, "mc_nitro.boost_bar").isValid());

    StartRace();
    EXPECT_EQ(m_reports.ChecksOf("GS_RaceState::loadUI"), kNeededClips);

    // The countdown runs to Go without its clips and the race starts.
    for (int frame = 0; frame < 60 && m_stacked->GetRaceTime() <= 0.0f; ++frame) {
        RaceFrame();
    }
    EXPECT_GE(m_stacked->GetCountdownPhase(), 5);
    EXPECT_GT(m_stacked->GetRaceTime(), 0.0f);
    for (int frame = 0; frame < 5; ++frame) {
        RaceFrame();
    }
    EXPECT_EQ(Stack()->GetCurrentState(), m_stacked);
    // Set-up reported once; only the countdown's own checks came after.
    EXPECT_EQ(m_reports.ChecksOf("GS_RaceState::loadUI").size(), kNeededClips.size());
    for (const ReportCatcher::Report& report : m_reports.reports) {
        EXPECT_TRUE(report.function == "GS_RaceState::loadUI" || report.function == "GS_RaceState::Update321Go")
            << report.function << ": " << report.check;
    }
}

}  // namespace racehudmovietest
