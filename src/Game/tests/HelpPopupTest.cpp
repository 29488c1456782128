// The walks that keep the screens below a popup alive, and the help popup
// over the kit's "dialog_bubble.swf": its bubble, text, icon and portrait
// vehicle, and the tap that closes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_StateBase.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace helppopuptest {

using ZKLegacy::System::gxGameState;
using ZKLegacy::System::gxStateStack;

// Looked up afresh on each call instead of being kept, because the tests destroy the stack between
// cases and a stored pointer would then refer to a stack that is gone.
gxStateStack* Stack()
{
    return gxStateStack::GetInstance();
}

// A screen that writes each update and render to the trace.
class TracedState : public GS_StateBase {
public:
    explicit TracedState(std::string name) : m_name(std::move(name)) {}
    // The name and the whole milliseconds go into the trace, so one line tells both which screen
    // was walked and with what time.
    void Update(int64_t dt) override { ZKLegacy::Api::debug_out("update %s %d", m_name.c_str(), static_cast<int>(dt)); }
    void Render() override { ZKLegacy::Api::debug_out("render %s", m_name.c_str()); }

private:
    std::string m_name;
};

// A state of the stack that is not one of the game's screens.
class PlainState : public gxGameState {
public:
    // Its line also starts with "update ", so if a walk did take this state, the extra line would
    // break the comparison with the expected list.
    void Update(int64_t) override { ZKLegacy::Api::debug_out("update plain"); }
    void Render() override { ZKLegacy::Api::debug_out("render plain"); }
};

// Counts the frames the scene is drawn from it.
class CountingCamera : public tessel::scene::CCameraSceneNode {
public:
    bool onRegisterSceneNode(tessel::u32 context) override
    {
        // Counted before the base class runs, so the number goes up whatever the base class
        // returns.
        ++draws;
        return tessel::scene::CCameraSceneNode::onRegisterSceneNode(context);
    }
    int draws = 0;
};

// The position is the same for each touch, so type and id are what tells two of them apart. A
// begin and an end built with the same id make one tap.
zkf::TouchEvent Touch(int type, int32_t id)
{
    zkf::TouchEvent event(type);
    event.mTouchId = id;
    event.mX = 30;
    event.mY = 40;
    return event;
}

// A game with a scene of its own (the counting camera active) and an empty
// state stack.
class PopupWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene is built on the fixture's driver and then handed to the game as a plain
        // pointer, which is why TearDown takes it away from the game again.
        scene = new tessel::scene::CSceneManager(driver.get(), nullptr);
        // Active but outside the tree: a draw registers it once.
        camera = new CountingCamera();
        scene->setActiveCamera(camera.get());
        game.SetSceneManager(scene.get());
    }
    void TearDown() override
    {
        // The stack goes first, so whatever its states do on their way out still finds the game's
        // scene and its active camera in place.
        gxStateStack::DestroyInstance();
        game.SetSceneManager(nullptr);
        scene->setActiveCamera(nullptr);
        // Takes off nodes that a test hung into the tree itself, such as the second camera of the
        // release test.
        scene->getRootSceneNode()->removeAll();
    }

    // States s0 (bottom) to sN pushed in turn, each suspended or not as
    // listed; a null entry pushes a state that is not a game screen. The
    // last one stays current and awake.
    std::vector<gxGameState*> Build(const std::vector<int>& suspended)
    {
        std::vector<gxGameState*> states;
        for (size_t i = 0; i < suspended.size(); ++i) {
            // A value below 0 makes a PlainState, 0 a TracedState left awake, and above 0 a
            // TracedState that is suspended further down. The name uses the index in the whole
            // list, so {1, -1, 1, 0} gives s0, a plain state, s2 and s3.
            gxGameState* state = suspended[i] < 0 ? static_cast<gxGameState*>(new PlainState())
                                                  : new TracedState("s" + std::to_string(i));
            // Each push is followed by an update of zero time, after which the new state has to be
            // the current one. The states therefore enter one by one in list order, and the first
            // entry ends up at the bottom.
            Stack()->PushState(state);
            Stack()->Update(0);
            EXPECT_EQ(Stack()->GetCurrentState(), state);
            if (suspended[i] > 0) {
                // A requested exit is how these tests mark a screen as suspended. The cast holds
                // because only entries above 0 get here, and those were made as TracedState. The
                // last entry is marked too if it is listed so, as in {Y, Y}.
                static_cast<GS_StateBase*>(state)->RequestExit();
            }
            states.push_back(state);
        }
        return states;
    }

    // Members are destroyed in reverse order: the camera, the scene, the driver the scene was
    // built on, and the game last.
    Game game;
    // The UI host's tests make the one device; the scene needs only a driver.
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> scene;
    boost::intrusive_ptr<CountingCamera> camera;
};

// Checks which states a walk picks, in what order, and when it turns to the scene instead. Each
// case builds a new stack and runs the update walk and the render walk over it, which must pick
// the same states.
TEST_F(PopupWalkTest, TheWalksTakeTheSuspendedAncestorsFarthestFirstElseTheScene)
{
    constexpr int Y = 1;   // suspended under a popup
    constexpr int N = 0;   // awake
    constexpr int P = -1;  // not a game screen
    struct Case {
        const char* what;
        std::vector<int> stack;  // bottom first
        int start;               // index of the state given, -1 for none
        std::vector<std::string> updated;
        // True just for the cases where no state is given and no ancestor is suspended. With a
        // start state given, an empty result stays empty and the scene is left alone.
        bool sceneToo;
    };
    // Worked case {Y, P, Y, N} with no start: the walk begins below the current state at index 3.
    // Index 2 is suspended, index 1 is not a game screen, index 0 is suspended. Farthest first,
    // that gives s0 and then s2.
    const Case cases[] = {
        {"a full stack: the eleven below the top",
         {Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, N},
         -1,
         {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10"},
         false},
        {"only the suspended ones", {Y, N, Y, N, N}, -1, {"s0", "s2"}, false},
        {"a state that is not a game screen is passed over", {Y, P, Y, N}, -1, {"s0", "s2"}, false},
        {"the current state is not its own ancestor", {Y, Y}, -1, {"s0"}, false},
        {"none suspended and none given: the scene", {N, N}, -1, {}, true},
        {"an empty stack: the scene", {}, -1, {}, true},
        {"a state given: its ancestors only", {Y, Y, Y, N}, 2, {"s0", "s1"}, false},
        {"a state given and none suspended: not even the scene", {N, N, N}, 2, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gxStateStack::DestroyInstance();
        const std::vector<gxGameState*> states = Build(c.stack);
        gxGameState* start = c.start < 0 ? nullptr : states[static_cast<size_t>(c.start)];
        // The scene and the camera live through all the cases, so their counters keep growing and
        // each case compares against the values read here.
        const tessel::u32 frames = scene->getFrameCounter();
        const int draws = camera->draws;

        TraceLog trace;
        // The fraction shows how the time is passed on. A screen's Update takes whole
        // milliseconds, so its line must say 16, while the scene has to receive the full 16.75.
        StateUtils::UpdateStatesBelow(start, 16.75f);
        std::vector<std::string> expected;
        for (const std::string& name : c.updated) {
            expected.push_back("update " + name + " 16");
        }
        // Compares the complete list in trace order, so a screen that is missing, extra, walked
        // twice or out of order fails.
        EXPECT_EQ(trace.Starting("update "), expected);
        EXPECT_EQ(scene->getFrameCounter(), frames + (c.sceneToo ? 1u : 0u));
        if (c.sceneToo) {
            EXPECT_FLOAT_EQ(scene->getFrameDelta(), 16.75f);
        }

        StateUtils::RenderStatesBelow(start);
        expected.clear();
        for (const std::string& name : c.updated) {
            expected.push_back("render " + name);
        }
        // The same trace still holds the update lines, and the prefix keeps them out of this list.
        EXPECT_EQ(trace.Starting("render "), expected);
        EXPECT_EQ(camera->draws, draws + (c.sceneToo ? 1 : 0));
    }
}

// The flag for a changing state stops the render walk but not the update walk. Both rows are
// needed: one where screens would be drawn and one where the scene would be.
TEST_F(PopupWalkTest, NothingIsDrawnWhileTheStateChanges)
{
    const struct {
        const char* what;
        std::vector<int> stack;
        int suspended;
        bool sceneToo;
    } rows[] = {{"suspended states", {1, 1, 0}, 2, false}, {"none suspended", {0}, 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gxStateStack::DestroyInstance();
        Build(row.stack);
        const tessel::u32 frames = scene->getFrameCounter();
        const int draws = camera->draws;
        TraceLog trace;
        // Set after Build, so the pushes and their updates run before the flag is raised by hand.
        game.SetStateChanging(true);
        StateUtils::RenderStatesBelow(nullptr);
        EXPECT_EQ(trace.Count("render "), 0);
        EXPECT_EQ(camera->draws, draws);
        // The screens below still move meanwhile.
        StateUtils::UpdateStatesBelow(nullptr, 16.0f);
        EXPECT_EQ(trace.Count("update "), row.suspended);
        EXPECT_EQ(scene->getFrameCounter(), frames + (row.sceneToo ? 1u : 0u));

        // The trace and the camera's count carry on from the first half. Nothing was drawn there,
        // so the totals checked below come from this one render walk.
        game.SetStateChanging(false);
        StateUtils::RenderStatesBelow(nullptr);
        EXPECT_EQ(trace.Count("render "), row.suspended);
        EXPECT_EQ(camera->draws, draws + (row.sceneToo ? 1 : 0));
    }
}

TEST_F(PopupWalkTest, TheOtherNamesWalkTheSameWay)
{
    Build({1, 0, 1, 0});
    // Opened after Build, because the updates of zero time there may trace lines too and this test
    // compares the whole log.
    TraceLog trace;
    // Each update call gets its own time, so 20 and 30 in the log show which call made which
    // lines. With {1, 0, 1, 0} each of the four calls must take s0 and s2 and pass over s1.
    StateUtils::UpdateBackgroundStates(nullptr, 20.0f);
    StateUtils::UpdateStatesBelowPopup(nullptr, 30.0f);
    StateUtils::RenderBackgroundStates(nullptr);
    StateUtils::RenderStatesBelowPopup(nullptr);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"update s0 20", "update s2 20", "update s0 30", "update s2 30",
                                                     "render s0", "render s2", "render s0", "render s2"}));
}

// The kit's "dialog_bubble.swf" on the UI host, a string table of the game
// and the game's scene, in the test's own folder.
class HelpPopupTest : public PopupWalkTest {
protected:
    // The working directory becomes the test's folder before SetUp runs, so relative file names
    // resolve there. The folder member is already made at this point, since members are built
    // before the constructor's body.
    HelpPopupTest()
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
    }
    // The old directory is restored in the destructor's body, while the folder member still
    // exists; its own destructor runs after this.
    ~HelpPopupTest() override { std::filesystem::current_path(previous); }
    void SetUp() override
    {
        // The base comes first because it gives the game its scene, and the string table below is
        // built with that game.
        PopupWalkTest::SetUp();
        movies = std::make_unique<kitmovie::HostedMovies>(folder.Path(), std::initializer_list<const char*>{kMovie});
        ASSERT_TRUE(movies->written);
        // Stops the setup here if the movie did not load, since each check on a bubble needs it.
        ASSERT_NE(Flash()->GetMovie(kMovie), nullptr);
        // One row per line, with the key and the text parted by a tab. "MESSAGE.NOT_IN_TABLE.text"
        // is left out on purpose, so a test can ask for a key that has no text.
        strings = std::make_unique<GameStringTable>(folder, game,
                                                    "MESSAGE.IAP_Notenough_Cash.text\tShort of cash\n"
                                                    "MESSAGE.EXPAND_Busy.text\tStill busy\n"
                                                    "TUTORIAL.FPP_Social_01.text\tMeet your friends\n");
    }
    void TearDown() override
    {
        // Popups still open leave while the movie and the strings exist. The base class destroys
        // the stack again later, by which time no popup is left on it.
        gxStateStack::DestroyInstance();
        strings.reset();
        movies.reset();
        AuloSoundManager::DestroyInstance();
        PopupWalkTest::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static bool Visible(const std::string& clip) { return Flash()->IsVisible(kMovie, clip.c_str()); }
    static std::string Bubble(int slot, const char* rest = "")
    {
        // Bubble(1, ".anim.tf") gives "mc_tutorial.Dialog_1.anim.tf". The slot is not checked, so
        // 4 or -1 gives a path like any other number.
        return "mc_tutorial.Dialog_" + std::to_string(slot) + rest;
    }
    // A screen under the popup, as the town is when it pushes one.
    TracedState* PushScreen()
    {
        auto* screen = new TracedState("town");
        Stack()->PushState(screen);
        Stack()->Update(0);
        return screen;
    }
    // The popup pushed over the current screen as the game does, and made.
    GS_Help* PushHelp(const char* key, int32_t portrait, int32_t slot)
    {
        auto* help = new GS_Help(key, portrait, slot);
        // PushOverCurrent is used in place of a plain push so that the screen below counts as
        // suspended. The walks take only suspended screens, so without that the popup would not
        // keep the town moving.
        StateUtils::PushOverCurrent(help);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), help);
        return help;
    }

    static constexpr const char* kMovie = "dialog_bubble.swf";
    // SDL's dummy audio driver lets the popup's sound be played on a machine without a sound
    // device.
    zktest::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder folder{"help-popup"};
    std::filesystem::path previous;
    std::unique_ptr<kitmovie::HostedMovies> movies;
    std::unique_ptr<GameStringTable> strings;
};

// Opens one popup per case over the same town screen, checks the movie and the trace, then closes
// it with a tap so that the next case starts with the town alone.
TEST_F(HelpPopupTest, TheBubbleOfItsSlotShowsTheTextTheIconAndTheVehicle)
{
    struct Case {
        const char* key;
        int32_t portrait;
        int32_t slot;
        // What GetTextKey must return: the key as given, even if the table lacks it, or "?" for a
        // null or empty key.
        const char* keptKey;
        const char* text;
        const char* vehicle;  // the vehicle line, null for none
    };
    // The portrait picks the vehicle: 1 gives KORVALE, 2 gives BRUNDT, 0 and 5 give none. The slot
    // changes the line as well, with 80 in slots 0 and 2 where slots 1 and 3 have 10. Slots 4 and
    // -1 have no bubble, so neither text nor vehicle is expected even with portrait 1.
    const Case cases[] = {
        {"MESSAGE.IAP_Notenough_Cash.text", 1, 0, "MESSAGE.IAP_Notenough_Cash.text", "Short of cash",
         "DialogVehicleManager::Show KORVALE 0 0 50 80 1 1 0"},
        {"MESSAGE.EXPAND_Busy.text", 1, 1, "MESSAGE.EXPAND_Busy.text", "Still busy",
         "DialogVehicleManager::Show KORVALE 0 0 50 10 1 1 0"},
        {"TUTORIAL.FPP_Social_01.text", 2, 2, "TUTORIAL.FPP_Social_01.text", "Meet your friends",
         "DialogVehicleManager::Show BRUNDT 0 0 50 80 1 1 0"},
        {"MESSAGE.NOT_IN_TABLE.text", 0, 3, "MESSAGE.NOT_IN_TABLE.text", "error", nullptr},
        {nullptr, 1, 3, "?", "error", "DialogVehicleManager::Show KORVALE 0 0 50 10 1 1 0"},
        {"", 5, 1, "?", "error", nullptr},
        {"MESSAGE.EXPAND_Busy.text", 1, 4, "MESSAGE.EXPAND_Busy.text", nullptr, nullptr},
        {"MESSAGE.EXPAND_Busy.text", 1, -1, "MESSAGE.EXPAND_Busy.text", nullptr, nullptr},
    };
    PushScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keptKey) + " in slot " + std::to_string(c.slot));
        // The pointer shows from an earlier tutorial hint.
        Flash()->SetVisible(kMovie, "mc_tutorial.ButtonPointer", true);
        // Opened before the push, since most of the lines checked below are written while the
        // popup is being made.
        TraceLog trace;
        GS_Help* help = PushHelp(c.key, c.portrait, c.slot);
        EXPECT_TRUE(help->IsType(GS_Help::kTypeId));
        // The type check answers for the popup's own type and not for the general one.
        EXPECT_FALSE(help->IsType(GS_BASE));
        EXPECT_EQ(help->GetTextKey(), c.keptKey);
        for (int i = 0; i < 4; ++i) {
            // For slots 4 and -1 no index matches, so all four bubbles must be hidden.
            EXPECT_EQ(Visible(Bubble(i)), i == c.slot) << i;
        }
        if (c.text != nullptr) {
            EXPECT_EQ(kitmovie::HostedMovies::Member(kMovie, Bubble(c.slot, ".anim.tf").c_str(), "text"), c.text);
            if (c.portrait <= 2) {  // the icon has three frames
                EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, Bubble(c.slot, ".anim.Icon").c_str()), c.portrait);
            }
        }
        EXPECT_TRUE(Visible("mc_tutorial"));
        // Expected in each case, also without a bubble, where the popup still has to be closed by
        // a tap.
        EXPECT_TRUE(Visible("mc_tutorial.btnLayer"));
        EXPECT_FALSE(Visible("mc_tutorial.ButtonPointer"));
        EXPECT_EQ(trace.Count("GS_Help " + std::string(c.keptKey) + " " + std::to_string(c.portrait) + " " +
                              std::to_string(c.slot)),
                  1);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_popup"), 1);
        EXPECT_EQ(trace.Count("DialogVehicleManager::AttachToScene"), 1);
        // The vehicle display always starts empty; one vehicle at most.
        ASSERT_EQ(trace.Count("DialogVehicleManager::HideAll"), 1);
        const std::vector<std::string> shown = trace.Starting("DialogVehicleManager::Show ");
        EXPECT_EQ(shown, c.vehicle != nullptr ? std::vector<std::string>{c.vehicle} : std::vector<std::string>{});
        // HideAll has to come before Show, or it would take off the vehicle just shown. Without a
        // vehicle the bound is 1 << 30, far beyond any position in the log, so the check passes.
        EXPECT_LT(trace.Find("DialogVehicleManager::HideAll"), c.vehicle != nullptr ? trace.Find(c.vehicle) : 1 << 30);
        EXPECT_EQ(trace.Count("DialogVehicleManager::SetDisplayRect"), c.vehicle != nullptr ? 1 : 0);
        // Closed and gone before the next case.
        help->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 1));
        // A frame runs between begin and end, so the popup sees the touch while it is down. The
        // frame after the end starts the closing and the next one takes the popup off the stack,
        // after which help is no longer used.
        Stack()->Update(16);
        help->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 1));
        Stack()->Update(16);
        EXPECT_TRUE(help->IsClosing());
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetState(1), nullptr);
    }
}

TEST_F(HelpPopupTest, OnlyATouchThatEndsWhileItIsOnTopClosesIt)
{
    // Steps: 'b' a touch begins, 'e' it ends, 'u' a frame of the stack,
    // 'p' another popup comes over it, 'x' that popup leaves.
    struct Case {
        const char* what;
        int32_t slot;
        const char* steps;
        bool closed;
    };
    const Case cases[] = {
        {"a touch that begins and ends on it", 0, "bueu", true},
        {"a touch held over several frames", 2, "buuueu", true},
        {"no bubble: the tap still closes it", 7, "bueu", true},
        {"no bubble, below zero", -3, "bueu", true},
        {"the release of the press that opened it", 0, "euuu", false},
        {"a touch still down", 1, "buuu", false},
        {"a touch that ends under another popup", 0, "bupeuxuu", false},
        {"a touch that ends under another popup, then a tap", 0, "bupeuxubueu", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gxStateStack::DestroyInstance();
        TracedState* town = PushScreen();
        GS_Help* help = PushHelp("MESSAGE.EXPAND_Busy.text", 1, c.slot);
        GS_Help* over = nullptr;
        // Cleared after the popup is up, so the check after the steps can only see a flag raised
        // during them.
        game.SetStateChanging(false);
        for (const char* step = c.steps; *step != '\0'; ++step) {
            switch (*step) {
            case 'b':
                // Events go straight to the popup under test, even while another one covers it.
                // The popup itself has to tell whether it was on top when the touch ended.
                help->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 4));
                break;
            case 'e':
                help->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 4));
                break;
            case 'u':
                Stack()->Update(16);
                break;
            case 'p':
                over = PushHelp("MESSAGE.EXPAND_Busy.text", 2, 1);
                break;
            case 'x':
                ASSERT_NE(over, nullptr);
                // The upper popup is closed with a full tap under id 9, apart from the id 4 used
                // for the lower one. In "bupeuxuu" the lower popup's touch ends while covered, and
                // the two frames after it is back on top must not close it.
                over->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 9));
                Stack()->Update(16);
                over->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 9));
                Stack()->Update(16);
                ASSERT_TRUE(over->IsClosing());
                Stack()->Update(16);
                ASSERT_EQ(Stack()->GetCurrentState(), help);
                break;
            default:
                FAIL() << *step;
            }
        }
        EXPECT_EQ(help->IsClosing(), c.closed);
        // A popup that stays open must still be the current state. It is left there, and the next
        // case clears it away with the stack.
        if (!c.closed) {
            EXPECT_EQ(Stack()->GetCurrentState(), help);
            continue;
        }
        EXPECT_TRUE(game.IsStateChanging());
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(Visible(Bubble(i))) << i;
        }
        EXPECT_FALSE(Visible("mc_tutorial"));
        EXPECT_FALSE(Visible("mc_tutorial.btnLayer"));
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), town);
        // The exit request is what marks a suspended screen, so this shows the town is awake again
        // and not on its way out.
        EXPECT_FALSE(town->IsExitRequested());
    }
}

TEST_F(HelpPopupTest, TheScreensBelowMoveAndAreDrawnUnderIt)
{
    PushScreen();
    GS_Help* help = PushHelp("MESSAGE.EXPAND_Busy.text", 1, 1);
    // With the flag still set, the render walk would draw nothing and the town's line would be
    // missing.
    game.SetStateChanging(false);
    TraceLog trace;
    Stack()->Update(16);
    help->Render();
    EXPECT_EQ(trace.Count("update town 16"), 1);
    EXPECT_EQ(trace.Count("DialogVehicleManager::Update 16"), 1);
    // The vehicle's image is made before the screens below are drawn.
    ASSERT_EQ(trace.Count("render town"), 1);
    EXPECT_LT(trace.Find("DialogVehicleManager::RenderToTexture 1 0"), trace.Find("render town"));

    // A second popup over it walks the screens once, not once per popup.
    PushHelp("MESSAGE.IAP_Notenough_Cash.text", 1, 0);
    game.SetStateChanging(false);
    TraceLog again;
    Stack()->Update(16);
    // Rendering starts from the top popup, as in a real frame, and the stack is now town, popup,
    // popup.
    Stack()->GetCurrentState()->Render();
    EXPECT_EQ(again.Count("update town 16"), 1);
    EXPECT_EQ(again.Count("render town"), 1);
    // Two image renders against one draw of the town: the limit of once applies to the screens
    // below, not to the vehicle images.
    EXPECT_EQ(again.Count("DialogVehicleManager::RenderToTexture"), 2);
}

TEST_F(HelpPopupTest, TheSceneAnimatesAndIsDrawnWithNothingSuspendedBelow)
{
    // Alone on the stack, as when it is the first state: the scene behind.
    auto* help = new GS_Help("MESSAGE.EXPAND_Busy.text", 1, 1);
    // A plain push, as there is no current screen to suspend. The walk finds no ancestor and falls
    // back to the scene, which must gain exactly one frame and one draw.
    Stack()->PushState(help);
    Stack()->Update(0);
    game.SetStateChanging(false);
    const tessel::u32 frames = scene->getFrameCounter();
    const int draws = camera->draws;
    Stack()->Update(16);
    help->Render();
    EXPECT_EQ(scene->getFrameCounter(), frames + 1);
    EXPECT_EQ(camera->draws, draws + 1);
}

TEST_F(HelpPopupTest, TheReleaseGivesTheSceneItsCameraBackAndTakesTheVehicleOff)
{
    PushScreen();
    GS_Help* help = PushHelp("MESSAGE.EXPAND_Busy.text", 1, 1);
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> other = new tessel::scene::CCameraSceneNode();
    scene->getRootSceneNode()->addChild(other.get());
    // Switched after the popup is up, so its release cannot pass by leaving the camera alone: it
    // has to bring back the one that was active when it opened.
    scene->setActiveCamera(other.get());
    // Opened after the push, so the HideAll made on opening is not counted and the one expected
    // below belongs to the release.
    TraceLog trace;
    help->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 2));
    Stack()->Update(16);
    help->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 2));
    Stack()->Update(16);
    Stack()->Update(16);
    EXPECT_EQ(scene->getActiveCamera().get(), camera.get());
    EXPECT_EQ(trace.Count("DialogVehicleManager::HideAll"), 1);
}

}  // namespace helppopuptest
