// The tutorial's conversation over the kit's "dialog_bubble.swf", driven
// frame by frame with chosen frame times: how its script is cut into
// segments, typed, held and stepped through by taps, which vehicles speak,
// and the cinematic's place-holder that moves the tutorial on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Cinematic.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zktest/TempFolder.h"

namespace dialogstatetest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "dialog_bubble.swf";
constexpr const char* kText = "mc_dialog.mc_bubble.dialog_text";

gxStateStack* Stack()
{
    return gxStateStack::GetInstance();
}

zkf::TouchEvent Touch(int type, int32_t id)
{
    zkf::TouchEvent event(type);
    event.mTouchId = id;
    event.mX = 30;
    event.mY = 40;
    return event;
}

// The screen the dialog is pushed over.
class Screen : public GS_StateBase {};

// The scripts, one key each; the escapes are the string tool's.
std::string Scripts()
{
    return "S.one\t{^10102:A}{^102:B}\n"
           "S.ten\t{^10102:0123456789}{^102:B}\n"
           "S.hundred\t{^10102:" +
           std::string(100, 'x') +
           "}{^102:B}\n"
           "S.long\t{^10102:" +
           std::string(200, 'x') +
           "}{^102:B}\n"
           "S.lines\t{^10102:One\\nTwo}\n"
           "S.hello\t{^10201:Hello}{^102:Bye}\n"
           "S.10201\t{^10201:Hi}\n"
           "S.102\t{^102:Hi}\n"
           "S.10300\t{^10300:Hi}\n"
           "S.3\t{^3:Hi}\n"
           "S.10409\t{^10409:Hi}\n"
           "S.nocode\t{^:Hi}\n"
           "S.nocolon\t{^10102Hi}\n"
           "S.huge\t{^99999999999999:Hi}\n"
           "S.blocks\t{^102:Hi}\\n{^10201:Yo\\nGo}\n"
           "S.caret\t{^102:Hey^you}\n"
           "S.open\t{^102:Hi\n"
           "S.spaced\t{^1 2:X}\n"
           "S.empty\t\n"
           "S.blank\t  \\n \n"
           "S.brace\t{\n"
           "S.cut\t{^12\n"
           "S.caretonly\t{^\n"
           "S.codeonly\t{^10102:\n"
           "S.utf8\t{^102:\xC3\xA9t\xC3\xA9}\n";
}

class DialogStateTest : public ::testing::Test {
protected:
    DialogStateTest()
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
    }
    ~DialogStateTest() override { std::filesystem::current_path(previous); }
    void SetUp() override
    {
        scene = new tessel::scene::CSceneManager(driver.get(), nullptr);
        game.SetSceneManager(scene.get());
        DialogVehicleManager::DestroyInstance();
        movies = std::make_unique<kitmovie::HostedMovies>(folder.Path(), std::initializer_list<const char*>{kMovie});
        ASSERT_TRUE(movies->written);
        ASSERT_NE(Flash()->GetMovie(kMovie), nullptr);
        strings = std::make_unique<GameStringTable>(folder, game, Scripts());
        screen = new Screen();
        Stack()->PushState(screen);
        Stack()->Update(0);
    }
    void TearDown() override
    {
        gxStateStack::DestroyInstance();
        DialogVehicleManager::DestroyInstance();
        strings.reset();
        movies.reset();
        TutorialManager::DestroyInstance();
        // A tutorial step saves the profile: here, in the test's folder.
        UserData::DestroyInstance();
        DataManager::DestroyInstance();
        game.SetSceneManager(nullptr);
        scene->getRootSceneNode()->removeAll();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static std::string Bubble() { return kitmovie::HostedMovies::Member(kMovie, kText, "text"); }
    static bool Visible(const char* clip) { return Flash()->IsVisible(kMovie, clip); }

    // The dialog pushed over the screen as the game does, and made.
    GS_Dialog* Push(const char* key)
    {
        auto* dialog = new GS_Dialog(key);
        StateUtils::PushOverCurrent(dialog);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), dialog);
        return dialog;
    }
    // A touch begun and ended between two frames, as the state's tracker
    // takes them in at its frame.
    static void Tap(GS_Dialog* dialog)
    {
        dialog->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 5));
        dialog->GetTouchTracker().Update(static_cast<float>(GS_StateBase::GetTime()));
        dialog->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 5));
        dialog->GetTouchTracker().Update(static_cast<float>(GS_StateBase::GetTime()));
    }
    bool Open(GS_Dialog* dialog) const { return Stack()->GetCurrentState() == dialog; }
    // Frames of `dt` until the dialog has read a segment more (or closed);
    // the number of frames, 0 when none of `limit` did.
    int FramesToNextSegment(GS_Dialog* dialog, int64_t dt, int limit = 100)
    {
        const int32_t segment = dialog->GetSegmentCount();
        for (int frame = 1; frame <= limit; ++frame) {
            Stack()->Update(dt);
            if (!dialog->IsRunning() || dialog->GetSegmentCount() != segment) {
                return frame;
            }
        }
        return 0;
    }
    // The script run through with a tap before every frame of 50 ms: the
    // text of each segment once typed, until the dialog has gone.
    std::vector<std::string> Segments(GS_Dialog* dialog)
    {
        std::vector<std::string> seen;
        int32_t segment = -1;
        for (int i = 0; i < 200 && Open(dialog); ++i) {
            if (dialog->IsRunning() && dialog->GetShownCount() == dialog->GetSegmentEnd() &&
                dialog->GetSegmentCount() != segment) {
                segment = dialog->GetSegmentCount();
                seen.push_back(Bubble());
            }
            Tap(dialog);
            Stack()->Update(50);
        }
        EXPECT_EQ(Stack()->GetCurrentState(), screen);
        return seen;
    }

    zktest::TempFolder folder{"dialog-state"};
    std::filesystem::path previous;
    Game game;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> scene;
    std::unique_ptr<kitmovie::HostedMovies> movies;
    std::unique_ptr<GameStringTable> strings;
    // Owned by the stack.
    Screen* screen = nullptr;
};

// A tap given at once is kept until the first segment is ready: the frame
// on which it moves on is the first with more than 250 ms since the segment
// started and more than the hold (2 ms a character, at least 250 ms) since
// it was typed, at 4 ms a character.
TEST_F(DialogStateTest, ASegmentIsReadyAfterItsTypingAndHold)
{
    struct Row {
        const char* key;
        int32_t characters;
        int64_t dt;
        int frame;
    };
    const Row rows[] = {
        // Typed on the first frame; the hold counts from the next one.
        {"S.one", 1, 16, 17},
        {"S.one", 1, 100, 4},
        {"S.one", 1, 250, 3},
        {"S.one", 1, 251, 2},
        {"S.one", 1, 300, 2},
        {"S.ten", 10, 20, 15},
        // 100 characters hold no longer than the least.
        {"S.hundred", 100, 100, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " at " + std::to_string(row.dt) + " ms");
        GS_Dialog* dialog = Push(row.key);
        ASSERT_TRUE(dialog->IsRunning());
        EXPECT_EQ(dialog->GetSegmentEnd() - dialog->GetReadPosition(), row.characters);
        Tap(dialog);
        EXPECT_EQ(FramesToNextSegment(dialog, row.dt), row.frame);
        EXPECT_EQ(Bubble(), "");
        EXPECT_EQ(dialog->GetBlockCount(), 2);
        Stack()->Clear();
        Stack()->DeleteDeferred();
        screen = new Screen();
        Stack()->PushState(screen);
        Stack()->Update(0);
    }
}

TEST_F(DialogStateTest, TwoHundredCharactersAreHeldMoreThan400Ms)
{
    const std::string line(200, 'x');
    struct Row {
        int64_t dt;
        int typedAt;
        int frame;
    };
    const Row rows[] = {{100, 8, 13}, {401, 2, 3}, {400, 2, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dt);
        GS_Dialog* dialog = Push("S.long");
        Tap(dialog);
        for (int frame = 1; frame <= row.typedAt; ++frame) {
            Stack()->Update(row.dt);
            const int64_t typed = std::min<int64_t>(200, row.dt * frame / 4);
            EXPECT_EQ(Bubble(), line.substr(0, static_cast<size_t>(typed))) << frame;
        }
        EXPECT_EQ(FramesToNextSegment(dialog, row.dt), row.frame - row.typedAt);
        Stack()->Clear();
        Stack()->DeleteDeferred();
        screen = new Screen();
        Stack()->PushState(screen);
        Stack()->Update(0);
    }
}

// A tap while the text is still typing does not hurry it: it is kept and
// moves on once the segment is ready. The next speaker's block then waits
// for a tap of its own, and with it the dialog closes once that is ready.
TEST_F(DialogStateTest, ATapWhileTypingIsKeptAndEachBlockWaitsForItsOwn)
{
    GS_Dialog* dialog = Push("S.hello");
    Stack()->Update(8);
    EXPECT_EQ(Bubble(), "He");
    Tap(dialog);
    Stack()->Update(4);
    EXPECT_TRUE(dialog->IsAdvanceRequested());
    EXPECT_EQ(Bubble(), "Hel");
    Stack()->Update(8);
    EXPECT_EQ(Bubble(), "Hello");
    EXPECT_EQ(FramesToNextSegment(dialog, 50), 6);
    EXPECT_EQ(dialog->GetBlockCount(), 2);
    EXPECT_FALSE(dialog->IsAdvanceRequested());
    EXPECT_FALSE(Visible("mc_dialog.mc_bubble.Arrow"));
    // Without a tap the last block stays.
    for (int i = 0; i < 40; ++i) {
        Stack()->Update(50);
    }
    EXPECT_EQ(Bubble(), "Bye");
    ASSERT_TRUE(Open(dialog));
    Tap(dialog);
    Stack()->Update(50);
    EXPECT_FALSE(dialog->IsRunning());
    EXPECT_FALSE(Visible("mc_dialog"));
    Stack()->Update(50);
    EXPECT_EQ(Stack()->GetCurrentState(), screen);
}

// The touch's release reaches the tracker with the frame after it; the
// dialog takes it as a tap on the frame after that.
TEST_F(DialogStateTest, ATouchThatEndsIsATapTwoFramesLater)
{
    GS_Dialog* dialog = Push("S.lines");
    dialog->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 2));
    Stack()->Update(16);
    dialog->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 2));
    Stack()->Update(16);
    EXPECT_FALSE(dialog->IsAdvanceRequested());
    Stack()->Update(16);
    EXPECT_TRUE(dialog->IsAdvanceRequested());
}

// One tap: "One", then "Two" by itself once "One" is ready, and, as "Two"
// ends the script, the dialog closes by itself once "Two" is ready.
TEST_F(DialogStateTest, TheLinesOfABlockFollowOneTapAndTheLastClosesIt)
{
    GS_Dialog* dialog = Push("S.lines");
    for (int i = 0; i < 10; ++i) {
        Stack()->Update(50);
    }
    EXPECT_EQ(Bubble(), "One");
    EXPECT_EQ(dialog->GetSegmentCount(), 0);
    Tap(dialog);
    Stack()->Update(50);
    EXPECT_EQ(dialog->GetSegmentCount(), 1);
    EXPECT_EQ(dialog->GetBlockCount(), 1);
    // The same block: the tap still stands.
    EXPECT_TRUE(dialog->IsAdvanceRequested());
    // Typed on its first frame, then held more than 250 ms.
    EXPECT_EQ(FramesToNextSegment(dialog, 50), 7);
    EXPECT_EQ(Bubble(), "Two");
    EXPECT_FALSE(dialog->IsRunning());
    EXPECT_FALSE(Visible("mc_dialog"));
    Stack()->Update(50);
    EXPECT_EQ(Stack()->GetCurrentState(), screen);
}

// What each script shows, segment by segment, when every frame brings a tap.
TEST_F(DialogStateTest, ScriptsAreCutIntoSegments)
{
    struct Row {
        const char* key;
        std::vector<std::string> segments;
    };
    const Row rows[] = {
        {"S.one", {"A", "B"}},
        {"S.lines", {"One", "Two"}},
        {"S.blocks", {"Hi", "Yo", "Go"}},
        // The character before a "^" is dropped; the rest follows from it.
        {"S.caret", {"He", "^you"}},
        // No closing brace: the text ends the block.
        {"S.open", {"Hi"}},
        // The code ends at its first non-digit; the spaces go.
        {"S.nocolon", {"Hi"}},
        {"S.spaced", {"2:X"}},
        {"S.huge", {"Hi"}},
        // A missing key's text is one plain block.
        {"S.missing", {"error"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        GS_Dialog* dialog = Push(row.key);
        EXPECT_EQ(Segments(dialog), row.segments);
    }
}

// Typing goes a byte at a time; the bubble never shows half a character.
TEST_F(DialogStateTest, MultibyteCharactersAreShownWhole)
{
    GS_Dialog* dialog = Push("S.utf8");
    const char* const typed[] = {"", "\xC3\xA9", "\xC3\xA9t", "\xC3\xA9t", "\xC3\xA9t\xC3\xA9"};
    for (const char* text : typed) {
        Stack()->Update(4);
        EXPECT_EQ(Bubble(), text);
    }
    EXPECT_EQ(dialog->GetShownCount(), dialog->GetSegmentEnd());
}

// A text that does not open a block still types at 4 ms a character and
// holds 2 ms a character; it closes at the tap once ready.
TEST_F(DialogStateTest, TheMissingKeysTextTypesAndCloses)
{
    GS_Dialog* dialog = Push("S.missing");
    EXPECT_EQ(dialog->GetScriptText(), "error");
    EXPECT_EQ(dialog->GetCharacterPeriod(), 4);
    EXPECT_EQ(dialog->GetHoldPerCharacter(), 2);
    EXPECT_EQ(dialog->GetBlockCount(), 0);
    Stack()->Update(12);
    EXPECT_EQ(Bubble(), "err");
    Stack()->Update(8);
    EXPECT_EQ(Bubble(), "error");
    Tap(dialog);
    EXPECT_EQ(FramesToNextSegment(dialog, 100), 3);
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), screen);
}

// Damaged or empty scripts: nothing is read past the text's end, and a
// script with nothing to show closes at once.
TEST_F(DialogStateTest, AScriptWithNothingToShowClosesAtOnce)
{
    struct Row {
        const char* key;
        int32_t code;
    };
    const Row rows[] = {
        {"S.empty", 0}, {"S.blank", 0}, {"S.brace", 0}, {"S.cut", 12}, {"S.caretonly", 0}, {"S.codeonly", 10102},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        game.SetDialogOnly(false);
        GS_Dialog* dialog = Push(row.key);
        EXPECT_FALSE(dialog->IsRunning());
        EXPECT_EQ(dialog->GetSpeakerCode(), row.code);
        EXPECT_EQ(dialog->GetReadPosition(), static_cast<int32_t>(dialog->GetScriptText().size()));
        EXPECT_EQ(dialog->GetSegmentEnd(), dialog->GetReadPosition());
        EXPECT_FALSE(Visible("mc_dialog"));
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), screen);
        EXPECT_FALSE(game.IsDialogOnly());
    }
}

// Who stands where, which way the bubble points and who talks.
TEST_F(DialogStateTest, TheSpeakerCodePlacesTheVehiclesAndTheBubble)
{
    struct Row {
        const char* key;
        int32_t code;
        const char* label;
        std::vector<std::string> shown;
        float leftHeading;
    };
    const Row rows[] = {
        {"S.10201", 10201, "show_left", {"BRUNDT -200 -75 50 80 1 0 1", "KORVALE 200 -75 50 10 1 1 0"}, 80.0f},
        {"S.102", 102, "show_right", {"KORVALE -200 -75 50 80 1 1 0", "BRUNDT 200 -75 50 10 1 0 1"}, 80.0f},
        {"S.10300", 10300, "show_left", {"HASK -200 -75 50 30 1 0 1"}, 30.0f},
        {"S.3", 3, "show_right", {"HASK 200 -75 50 10 1 0 1"}, 80.0f},
        {"S.10409", 10409, "show_left", {}, 80.0f},
        {"S.nocode", 0, "show_right", {}, 80.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        TraceLog trace;
        GS_Dialog* dialog = Push(row.key);
        EXPECT_EQ(dialog->GetSpeakerCode(), row.code);
        const bool left = row.code >= 10000;
        EXPECT_EQ(dialog->GetLeftSlot().speaking, left ? 1 : 0);
        EXPECT_EQ(dialog->GetRightSlot().speaking, left ? 0 : 1);
        EXPECT_EQ(dialog->GetLeftSlot().heading, row.leftHeading);
        EXPECT_EQ(dialog->GetRightSlot().heading, 10.0f);
        swfcore::CharacterHandle bubble = Flash()->GetCharacterHandle(kMovie, "mc_dialog.mc_bubble");
        EXPECT_EQ(bubble.getCurrentFrame(), bubble.getFrameByLabel(row.label));
        std::vector<std::string> expected;
        for (const std::string& line : row.shown) {
            expected.push_back("DialogVehicleManager::Show " + line);
        }
        EXPECT_EQ(trace.Starting("DialogVehicleManager::Show "), expected);
        // The stage starts empty and the image covers the whole screen.
        ASSERT_EQ(trace.Count("DialogVehicleManager::HideAll"), 1);
        if (!expected.empty()) {
            EXPECT_LT(trace.Find("DialogVehicleManager::HideAll"), trace.Find(expected.front()));
        }
        const tessel::core::recti& source = DialogVehicleManager::GetInstance()->GetSourceRect();
        EXPECT_EQ(
            trace.Starting("DialogVehicleManager::SetDisplayRect"),
            std::vector<std::string>{"DialogVehicleManager::SetDisplayRect 0 0 " + std::to_string(source.getWidth()) +
                                     " " + std::to_string(source.getHeight())});
        EXPECT_EQ(trace.Count("DialogVehicleManager::AttachToScene"), 1);
        Stack()->Update(16);
        EXPECT_EQ(Bubble(), "Hi");
        Stack()->Clear();
        Stack()->DeleteDeferred();
        screen = new Screen();
        Stack()->PushState(screen);
        Stack()->Update(0);
    }
}

// A later block only turns who talks: no vehicle comes on again.
TEST_F(DialogStateTest, ALaterBlockTurnsTheSpeakersWithoutShowingThemAgain)
{
    GS_Dialog* dialog = Push("S.hello");
    ASSERT_EQ(dialog->GetLeftSlot().speaking, 1);
    TraceLog trace;
    Tap(dialog);
    ASSERT_GT(FramesToNextSegment(dialog, 50), 0);
    EXPECT_EQ(dialog->GetSpeakerCode(), 102);
    EXPECT_EQ(dialog->GetLeftSlot().speaking, 0);
    EXPECT_EQ(dialog->GetRightSlot().speaking, 1);
    EXPECT_EQ(trace.Count("DialogVehicleManager::Show "), 0);
    EXPECT_EQ(trace.Count("DialogVehicleManager::HideAll"), 0);
    swfcore::CharacterHandle bubble = Flash()->GetCharacterHandle(kMovie, "mc_dialog.mc_bubble");
    EXPECT_EQ(bubble.getCurrentFrame(), bubble.getFrameByLabel("show_right"));
}

// Up: the bubble without the movie's portrait clips, the quest icons
// hidden, the game drawing only this movie. Gone, however it goes: the
// vehicles off the stage, the flag cleared, no bubble left over.
TEST_F(DialogStateTest, ItsLifeSetsAndClearsTheDialogFlag)
{
    const struct {
        const char* what;
        bool tapped;
    } rows[] = {{"closed by its script", true}, {"taken off by a clear", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Flash()->SetVisible(kMovie, "mc_quest_icons", true);
        Flash()->SetVisible(kMovie, "mc_dialog.mc_portrait_left", true);
        GS_Dialog* dialog = Push("S.102");
        EXPECT_TRUE(dialog->IsType(GS_Dialog::kTypeId));
        EXPECT_TRUE(dialog->IsType(GS_BASE));
        EXPECT_FALSE(dialog->IsType(GS_Cinematic::kTypeId));
        EXPECT_TRUE(game.IsDialogOnly());
        EXPECT_TRUE(Visible("mc_dialog"));
        EXPECT_FALSE(Visible("mc_dialog.mc_portrait_left"));
        EXPECT_FALSE(Visible("mc_dialog.mc_portrait_right"));
        EXPECT_FALSE(Visible("mc_quest_icons"));
        EXPECT_TRUE(screen->IsExitRequested());
        TraceLog trace;
        if (row.tapped) {
            Tap(dialog);
            while (Open(dialog)) {
                Stack()->Update(100);
            }
        } else {
            Stack()->Clear();
            Stack()->DeleteDeferred();
        }
        EXPECT_EQ(trace.Count("DialogVehicleManager::HideAll"), 1);
        EXPECT_FALSE(game.IsDialogOnly());
        EXPECT_FALSE(Visible("mc_dialog"));
        if (row.tapped) {
            EXPECT_EQ(Stack()->GetCurrentState(), screen);
        } else {
            screen = new Screen();
            Stack()->PushState(screen);
            Stack()->Update(0);
        }
    }
}

// The frame's work: the scene animated by the frame time, the vehicles
// updated, and drawn: the picture in 2D, the vehicles' image over it.
TEST_F(DialogStateTest, EachFrameAnimatesTheSceneAndDrawsThePictureThenTheVehicles)
{
    GS_Dialog* dialog = Push("S.102");
    TraceLog trace;
    const tessel::u32 frames = scene->getFrameCounter();
    Stack()->Update(16);
    EXPECT_EQ(scene->getFrameCounter(), frames + 1);
    EXPECT_FLOAT_EQ(scene->getFrameDelta(), 16.0f);
    EXPECT_EQ(trace.Count("DialogVehicleManager::Update 16"), 1);
    dialog->Render();
    const int image = trace.Find("DialogVehicleManager::RenderToTexture");
    ASSERT_GE(image, 0);
    EXPECT_LT(image, trace.Find("DialogVehicleManager::DrawImage"));
}

TEST_F(DialogStateTest, TheKeyIsKeptAndMissingKeysAreUnknown)
{
    const struct {
        const char* key;
        const char* kept;
    } rows[] = {{"DIALOG.IntroFPP_01.text", "DIALOG.IntroFPP_01.text"}, {nullptr, "?"}, {"", "?"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kept);
        TraceLog trace;
        GS_Dialog dialog(row.key);
        EXPECT_EQ(dialog.GetScriptKey(), row.kept);
        EXPECT_EQ(trace.Count(std::string("GS_Dialog ") + row.kept), 1);
    }
}

// The place-holder lives one frame: created and given its first update by
// one stack frame, updated by the next, gone at the third; its release moves
// the tutorial from step 1 to 3 and from 17 to 18, and no other step.
TEST_F(DialogStateTest, TheCinematicLivesOneFrameAndMovesTheTutorialOn)
{
    const struct {
        int32_t step;
        int32_t after;
    } rows[] = {{1, 3}, {17, 18}, {0, 0}, {2, 2}, {3, 3}, {16, 16}, {18, 18}, {61, 61}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        TutorialManager::GetInstance()->SetStep(row.step);
        auto* cinematic = new GS_Cinematic("cine_01.mp4");
        StateUtils::PushOverCurrent(cinematic);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), cinematic);
        EXPECT_EQ(cinematic->GetSceneManager(), scene.get());
        EXPECT_TRUE(cinematic->IsType(GS_Cinematic::kTypeId));
        EXPECT_FALSE(cinematic->IsType(GS_Dialog::kTypeId));
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), cinematic);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.step);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), screen);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.after);
    }
}

}  // namespace dialogstatetest
