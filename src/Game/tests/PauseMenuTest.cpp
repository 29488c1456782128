// The race's pause menu over the kit's "dialog_bubble.swf": the race's pause
// button brings it up with its fixed texts over the race, which stands still
// under it; each of its buttons leaves its choice for the race and hands the
// race its camera back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_Pause.h"
#include "Game/States/GS_RaceState.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieScreenPoint.h"
#include "RaceStateProbe.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/event/EventManager.h"
#include "zktest/RunProgram.h"
#include "zktest/ScopedEnv.h"

namespace pausemenutest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kRaceMovie = "free_ride.swf";
constexpr const char* kMenuMovie = "dialog_bubble.swf";
// The time step given to the stack and to the movies for one frame; the 30 frames of StartRace add
// up to 3000.
constexpr int64_t kRaceFrame = 100;

gxStateStack* Stack()
{
    return gxStateStack::GetInstance();
}

// A screen of its own under the menu, which leaves the scene's camera alone.
class Screen : public GS_StateBase {};

// The kit's race display and bubbles on the UI host, and the stunt track's
// race, pushed and running, under the game's state stack.
class PauseMenuTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        racestateprobe::RaceStateTestBase::SetUp();
        Data()->SetGrandPrix(false);
        // The command lives in the shared game data and outlasts a test, so it is cleared here and
        // again in TearDown.
        Data()->SetRaceCommand(0);
        if (zkf::EventManager::GetInstance() == nullptr) {
            m_events = std::make_unique<zkf::EventManager>();
        }
        m_device = GameTestDevice::Make(nullptr);
        Flash()->Init(m_device, nullptr);
        ASSERT_TRUE(kitmovie::WriteMovies(m_folder.Path()));
        ASSERT_NE(Flash()->LoadMovie(kRaceMovie, 1, 0), nullptr);
        ASSERT_NE(Flash()->LoadMovie(kMenuMovie, 1, 0), nullptr);
        Flash()->Update(0);
    }
    void TearDown() override
    {
        // The race and any menu go while the movies and the device they use are still up; the
        // movie host then goes before the device.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        FlashManager::DestroyInstance();
        m_device = nullptr;
        m_events.reset();
        Data()->SetRaceCommand(0);
        racestateprobe::RaceStateTestBase::TearDown();
        AuloSoundManager::DestroyInstance();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static std::string Text(const char* clip) { return kitmovie::HostedMovies::Member(kMenuMovie, clip, "text"); }

    // The race pushed, set up and resumed, and run for a few frames.
    void StartRace()
    {
        // Chosen before the push, so that the race is set up with this car.
        Data()->SetSelectedCarModel(stuntfixture::kCarFile);
        // Ownership passes from the fixture to the stack. m_stacked only watches the race, and
        // m_race is empty afterwards: a test that starts a second race has to make a new one
        // first.
        m_stacked = m_race.release();
        Stack()->PushState(m_stacked);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), m_stacked);
        for (int i = 0; i < 30; ++i) {
            Stack()->Update(kRaceFrame);
            Flash()->Update(kRaceFrame);
        }
        // The race clock has to be running already; otherwise the checks that it stands still
        // under the menu would pass without proving anything.
        ASSERT_GT(m_stacked->GetRaceTime(), 0.0f);
    }
    // A press and release at the centre of the clip, through the movie's
    // cursor.
    static void Tap(const char* movie, const char* clip)
    {
        CFlashFX* fx = Flash()->GetMovie(movie);
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(movie, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        swfcore::Rect bounds;
        handle.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            // From the centre in stage units to the screen position that the cursor input expects.
            moviescreenpoint::StageToScreen(fx, cursor.x, cursor.y);
            fx->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
    }
    // The race's pause button, and the menu made.
    GS_Pause* OpenMenu()
    {
        Tap(kRaceMovie, "pause_container.btn_back");
        // A step of no time: the menu gets made without moving the race on.
        Stack()->Update(0);
        // Null if something other than the menu is on top; callers assert on it before using it.
        auto* menu = dynamic_cast<GS_Pause*>(Stack()->GetCurrentState());
        EXPECT_NE(menu, nullptr);
        return menu;
    }

    std::unique_ptr<zkf::EventManager> m_events;
    boost::intrusive_ptr<tessel::IDevice> m_device;
    // Selects SDL's dummy audio driver for as long as the fixture lives, so the test needs no
    // sound device. As a member it is in place before SetUp runs.
    zktest::ScopedEnv m_audio{"SDL_AUDIODRIVER", "dummy"};
    racestateprobe::RaceProbe* m_stacked = nullptr;
};

TEST_F(PauseMenuTest, TheMenuComesUpWithItsFixedTextsInTextAndShadow)
{
    StartRace();
    // Input off and movie hidden beforehand: the last checks of this test then prove that opening
    // the menu turns both back on.
    Flash()->DisableMovieInput(kMenuMovie);
    Flash()->SetMovieVisible(kMenuMovie, false);
    GS_Pause* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsType(GS_Pause::kTypeId));
    EXPECT_FALSE(menu->IsType(GS_RaceState::kTypeId));
    EXPECT_EQ(menu->GetParentState(), m_stacked);
    // Both clip names are written out because the shadows do not follow one pattern: tf_label goes
    // with tf_label_shadow, but tf_text with tf_shadow.
    const struct {
        const char* clip;
        const char* shadow;
        const char* text;
    } rows[] = {
        {"mc_pause.anim.btn_resume.label.tf_label", "mc_pause.anim.btn_resume.label.tf_label_shadow", "RESUME"},
        {"mc_pause.anim.btn_quit.label.tf_label", "mc_pause.anim.btn_quit.label.tf_label_shadow", "QUIT"},
        {"mc_pause.anim.btn_replay.label.tf_label", "mc_pause.anim.btn_replay.label.tf_label_shadow", "REPLAY"},
        {"mc_pause.anim.btn_replay.label.tf_cash", "mc_pause.anim.btn_replay.label.tf_cash_shadow", "1"},
        {"mc_pause.anim.desc1.tf_text", "mc_pause.anim.desc1.tf_shadow", "3 Perfect Laps"},
        {"mc_pause.anim.desc2.tf_text", "mc_pause.anim.desc2.tf_shadow", "Collect 45 XP"},
        {"mc_pause.anim.desc3.tf_text", "mc_pause.anim.desc3.tf_shadow", "Boost 3 Times"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.clip);
        EXPECT_EQ(Text(row.clip), row.text);
        EXPECT_EQ(Text(row.shadow), row.text);
    }
    // The replay's price in cash.
    EXPECT_EQ(kitmovie::HostedMovies::Frame(kMenuMovie, "mc_pause.anim.btn_replay.label.mc_currency"), 1);
    EXPECT_TRUE(Flash()->IsVisible(kMenuMovie, "mc_pause"));
    EXPECT_TRUE(Flash()->GetMovie(kMenuMovie)->IsVisible());
    EXPECT_TRUE(Flash()->GetMovie(kMenuMovie)->IsInputActive());
}

TEST_F(PauseMenuTest, UnderTheMenuTheRaceStandsStill)
{
    StartRace();
    ASSERT_NE(OpenMenu(), nullptr);
    // Taken once the menu is up. The comparisons below are exact, floats included, because a
    // halted race must not touch these values at all.
    const float raceTime = m_stacked->GetRaceTime();
    const float carTime = m_stacked->GetPlayerCar()->GetRaceTime();
    const int32_t waypoint = m_stacked->GetPlayerCar()->GetWaypointIndex();
    const tessel::u32 frames = m_sceneManager->getFrameCounter();
    for (int i = 0; i < 20; ++i) {
        Stack()->Update(kRaceFrame);
        Flash()->Update(kRaceFrame);
        // The current state is the menu, so this renders it as the game would. The scene's frame
        // counter, compared below, must not move through that either.
        Stack()->GetCurrentState()->Render();
    }
    EXPECT_EQ(m_stacked->GetRaceTime(), raceTime);
    EXPECT_EQ(m_stacked->GetPlayerCar()->GetRaceTime(), carTime);
    EXPECT_EQ(m_stacked->GetPlayerCar()->GetWaypointIndex(), waypoint);
    EXPECT_EQ(m_sceneManager->getFrameCounter(), frames);
}

TEST_F(PauseMenuTest, EachButtonLeavesItsChoiceForTheRace)
{
    struct Case {
        const char* button;
        const char* choice;
        int32_t command;
        // The race after its next frame: still on top, and from the start.
        bool raceOnTop;
        bool restarted;
    };
    const Case cases[] = {
        {"mc_pause.anim.btn_resume", "resume", GS_RaceState::kCommandNone, true, false},
        {"mc_pause.anim.btn_quit", "quit", GS_RaceState::kCommandQuit, false, false},
        {"mc_pause.anim.btn_replay", "replay", GS_RaceState::kCommandReplay, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        // The race of the previous pass is cleared and deleted before the next one is made; on the
        // first pass the stack is simply empty.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        Data()->SetRaceCommand(0);
        // StartRace gave the last race away to the stack, so each pass needs a fresh one.
        m_race = std::make_unique<racestateprobe::RaceProbe>();
        StartRace();
        GS_Pause* menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        const float raceTime = m_stacked->GetRaceTime();
        // Something else drew with its own camera meanwhile.
        boost::intrusive_ptr<tessel::scene::CCameraSceneNode> other = new tessel::scene::CCameraSceneNode();
        // With another camera active, the check further down can pass only if the race's own
        // camera was put back.
        m_sceneManager->setActiveCamera(other.get());
        m_game.SetStateChanging(false);

        // Opened after the menu came up, so it holds only what the tap on the button writes.
        TraceLog trace;
        Tap(kMenuMovie, c.button);
        // The stack has had no update since the tap, so the menu is still there to be asked.
        EXPECT_TRUE(menu->IsClosing());
        EXPECT_EQ(Data()->GetRaceCommand(), c.command);
        EXPECT_FALSE(Flash()->IsVisible(kMenuMovie, "mc_pause"));
        EXPECT_TRUE(m_game.IsStateChanging());
        EXPECT_EQ(trace.Starting("GS_Pause "), std::vector<std::string>{std::string("GS_Pause ") + c.choice});
        // A second tap in the same frame chooses nothing more.
        Data()->SetRaceCommand(0);
        Tap(kMenuMovie, "mc_pause.anim.btn_quit");
        EXPECT_EQ(Data()->GetRaceCommand(), 0);
        Data()->SetRaceCommand(c.command);

        // One frame takes the closing menu off and lets the race read the command, which it resets
        // to none.
        Stack()->Update(kRaceFrame);
        EXPECT_EQ(Data()->GetRaceCommand(), GS_RaceState::kCommandNone);
        // After a quit the race itself needs one more frame to go. Nothing is left on the stack
        // then, so the checks on the race are skipped.
        if (!c.raceOnTop) {
            Stack()->Update(kRaceFrame);
            EXPECT_EQ(Stack()->GetCurrentState(), nullptr);
            continue;
        }
        ASSERT_EQ(Stack()->GetCurrentState(), m_stacked);
        EXPECT_EQ(m_sceneManager->getActiveCamera().get(), m_stacked->GetRaceCamera().GetCameraNode().get());
        if (c.restarted) {
            // A replay sets the clock back to exactly zero. A resumed race goes on from the time
            // noted under the menu and may already have moved past it.
            EXPECT_EQ(m_stacked->GetRaceTime(), 0.0f);
        } else {
            EXPECT_GE(m_stacked->GetRaceTime(), raceTime);
        }
    }
}

// The camera active when the menu came up is active again as it goes, for
// whatever screen it covered.
TEST_F(PauseMenuTest, TheReleaseMakesTheCameraOfTheOpeningActiveAgain)
{
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> opening = new tessel::scene::CCameraSceneNode();
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> other = new tessel::scene::CCameraSceneNode();
    m_sceneManager->setActiveCamera(opening.get());
    auto* screen = new Screen();
    Stack()->PushState(screen);
    Stack()->Update(0);
    auto* menu = new GS_Pause();
    // This camera arrangement needs no race: the menu is pushed over a plain screen while the
    // opening camera is active.
    m_game.PushState(menu);
    Stack()->Update(0);
    ASSERT_EQ(Stack()->GetCurrentState(), menu);
    m_sceneManager->setActiveCamera(other.get());
    // Called directly instead of through the button, as only the release of the menu matters here.
    menu->ResumeRace();
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), screen);
    EXPECT_EQ(m_sceneManager->getActiveCamera().get(), opening.get());
    EXPECT_EQ(Data()->GetRaceCommand(), 0);
    // The scene lets go of the test's camera before the local references end.
    m_sceneManager->setActiveCamera(nullptr);
}

}  // namespace pausemenutest
