// The builder's navigation over the kit's "tycoon.swf" and "hud.swf" on the
// game's UI host, without a window: clicks go through the movies to the
// builder's listeners. The radial menu's state machine, the settings that
// wait for the menu to close, the world and garage hand-offs behind the
// clouds, the stage's background clicks and the clouds parting on the way
// back.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_Setting.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TrackTycoon.h"
#include "Game/States/GS_WorldMap.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/scene/CSceneManager.h"

namespace tycoonmodehudtest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kTycoon = "tycoon.swf";
constexpr const char* kHud = "hud.swf";
constexpr const char* kClouds = "mc_clouds";
constexpr const char* kContainer = "radial_nav.container";
// Long enough for any of the kit's transitions (ten frames at most).
constexpr int kFrameBound = 60;

class PlainState : public GS_StateBase {};

// Lets the test read the menu's and the hand-offs' members.
template <class Builder>
class Probe : public Builder {
public:
    using GS_TycoonMode::m_CloudsOutDelay;
    using GS_TycoonMode::m_HandOff;
    using GS_TycoonMode::m_RadialState;
    using GS_TycoonMode::m_RadialTarget;
    using GS_TycoonMode::m_SettingsRequested;
};
using TownProbe = Probe<GS_TownTycoon>;
using TrackProbe = Probe<GS_TrackTycoon>;

// Catches the sounds played.
class SoundCatcher {
public:
    SoundCatcher() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~SoundCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    SoundCatcher(const SoundCatcher&) = delete;
    SoundCatcher& operator=(const SoundCatcher&) = delete;
    bool Played(const std::string& label) const
    {
        for (const std::string& line : lines) {
            if (line == "AuloSoundManager::Play " + label) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;

private:
    static void Catch(const char* line, void* user)
    {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        static_cast<SoundCatcher*>(user)->lines.push_back(text);
    }
};

class TycoonModeHudTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{kTycoon, kHud, "worldmap.swf", "dialog_bubble.swf"});
        ASSERT_TRUE(movies->written);
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_game.SetSceneManager(nullptr);
        movies.reset();
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }

    // A builder pushed over `below`, created and resumed.
    template <class Builder>
    Builder* Push(GS_StateBase* below)
    {
        Stack()->PushState(below);
        Stack()->Update(16);
        auto* builder = new Builder();
        Stack()->PushState(builder);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), builder);
        return builder;
    }
    TownProbe* PushTown() { return Push<TownProbe>(new PlainState()); }

    // One frame of the game: the movies, then the stack.
    static void Frame()
    {
        Flash()->Update(33);
        Stack()->Update(33);
    }
    // Frames until `done` holds, at most the bound; whether it held.
    template <class Done>
    static bool FramesUntil(Done done)
    {
        for (int i = 0; i < kFrameBound; ++i) {
            if (done()) {
                return true;
            }
            Frame();
        }
        return done();
    }

    // A press and release at the centre of a clip of "tycoon.swf", through
    // the movie's cursor.
    static void ClickClip(const char* clip)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kTycoon, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(Flash()->GetMovie(kTycoon), cursor.x, cursor.y);
            Flash()->GetMovie(kTycoon)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
    }
    static int ContainerFrame() { return Flash()->GetCharacterHandle(kTycoon, kContainer).getCurrentFrame(); }
    static int LabelFrame(const char* clip, const char* label)
    {
        return Flash()->GetCharacterHandle(kTycoon, clip).getFrameByLabel(label);
    }
    static bool CloudsVisible() { return Flash()->IsVisible(kHud, kClouds); }
    static bool CloudsPlaying() { return Flash()->IsPlaying(kHud, kClouds); }
    static int CloudsFrame() { return Flash()->GetCharacterHandle(kHud, kClouds).getCurrentFrame(); }
    static int CloudsLabel(const char* label)
    {
        return Flash()->GetCharacterHandle(kHud, kClouds).getFrameByLabel(label);
    }
    // Opens the radial menu and waits until it is open.
    static void OpenMenu(TownProbe* town)
    {
        ClickClip("main_container.btn_main");
        ASSERT_TRUE(FramesUntil([&] { return town->m_RadialState == 1; })) << town->m_RadialState;
    }

    std::unique_ptr<kitmovie::HostedMovies> movies;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// Create binds the buttons and leaves the menu closed: state 4, the
// container hidden.
TEST_F(TycoonModeHudTest, TheMenuStartsClosedWithItsContainerHidden)
{
    TownProbe* town = PushTown();
    EXPECT_EQ(town->m_RadialState, 4);
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, kContainer));
    EXPECT_TRUE(Flash()->IsVisible(kTycoon, "radial_nav"));
    EXPECT_EQ(Flash()->GetCharacterHandle(kTycoon, "main_container.btn_main.img").getCurrentFrame(),
              LabelFrame("main_container.btn_main.img", "open"));
}

// A builder made while the movie still shows an open menu (the garage's
// loading replaced the builder that opened it) starts with the button's
// closed look.
TEST_F(TycoonModeHudTest, ANewBuilderResetsTheMainButtonsLook)
{
    TownProbe* first = PushTown();
    OpenMenu(first);
    const int closeLook = LabelFrame("main_container.btn_main.img", "close");
    ASSERT_EQ(Flash()->GetCharacterHandle(kTycoon, "main_container.btn_main.img").getCurrentFrame(), closeLook);
    Stack()->Clear();
    Stack()->DeleteDeferred();
    TownProbe* second = PushTown();
    EXPECT_EQ(second->m_RadialState, 4);
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, kContainer));
    EXPECT_EQ(Flash()->GetCharacterHandle(kTycoon, "main_container.btn_main.img").getCurrentFrame(),
              LabelFrame("main_container.btn_main.img", "open"));
}

// A second tap on the main button while the menu opens changes nothing; the
// menu still ends open, on "is_open", and a tap then closes it.
TEST_F(TycoonModeHudTest, ASecondMainTapWhileOpeningChangesNothingAndTheMenuEndsOpen)
{
    TownProbe* town = PushTown();
    ClickClip("main_container.btn_main");
    EXPECT_EQ(town->m_RadialState, 5);
    EXPECT_EQ(town->m_RadialTarget, 0);
    Frame();
    ClickClip("main_container.btn_main");
    EXPECT_EQ(town->m_RadialState, 5);
    EXPECT_EQ(town->m_RadialTarget, 0);
    ASSERT_TRUE(FramesUntil([&] { return town->m_RadialState == 1; })) << town->m_RadialState;
    EXPECT_TRUE(Flash()->IsVisible(kTycoon, kContainer));
    EXPECT_EQ(ContainerFrame(), LabelFrame(kContainer, "is_open"));

    ClickClip("main_container.btn_main");
    EXPECT_EQ(town->m_RadialState, 2);
    ASSERT_TRUE(FramesUntil([&] { return town->m_RadialState == 4; })) << town->m_RadialState;
    EXPECT_EQ(ContainerFrame(), LabelFrame(kContainer, "is_closed"));
}

// Settings close the menu first; the settings state comes only once the
// container has reached "is_closed".
TEST_F(TycoonModeHudTest, SettingsOpenOnlyAfterTheMenuHasClosed)
{
    TownProbe* town = PushTown();
    OpenMenu(town);
    ClickClip("radial_nav.container.btn_settings");
    EXPECT_EQ(town->m_RadialState, 2);
    EXPECT_TRUE(town->m_SettingsRequested);
    // Whether the container had reached "is_closed" in an earlier frame
    // when the settings came up.
    bool closed = false;
    bool early = false;
    ASSERT_TRUE(FramesUntil([&] {
        ZKLegacy::System::gxGameState* top = Stack()->GetCurrentState();
        if (top != town && top != nullptr && top->IsType(GS_Setting::kTypeId)) {
            early = !closed;
            return true;
        }
        closed = closed || ContainerFrame() == LabelFrame(kContainer, "is_closed");
        return false;
    }));
    EXPECT_FALSE(early) << "the settings came before the menu had closed";
    EXPECT_EQ(ContainerFrame(), LabelFrame(kContainer, "is_closed"));
    EXPECT_FALSE(town->m_SettingsRequested);
}

// The world button while the menu is open: in the same frame the menu
// starts closing and the clouds start covering with their sound; nothing
// is pushed until "intro" has finished, then the world map comes over the
// town, told that it came from a builder.
TEST_F(TycoonModeHudTest, TheWorldButtonClosesTheMenuAndLeavesBehindTheClouds)
{
    TownProbe* town = PushTown();
    OpenMenu(town);
    SoundCatcher sounds;
    ClickClip("world_container.btn_world");
    EXPECT_EQ(town->m_RadialState, 2);
    EXPECT_EQ(town->m_HandOff, 1);
    EXPECT_TRUE(CloudsVisible());
    EXPECT_TRUE(CloudsPlaying());
    EXPECT_TRUE(sounds.Played("ev_sfx_clouds_in"));
    // The clouds' frame in the last frame before the map came up.
    int covered = -1;
    GS_WorldMap* map = nullptr;
    ASSERT_TRUE(FramesUntil([&] {
        map = dynamic_cast<GS_WorldMap*>(Stack()->GetCurrentState());
        if (map == nullptr) {
            covered = CloudsFrame();
        }
        return map != nullptr;
    }));
    EXPECT_EQ(covered, CloudsLabel("intro") + 4) << "the map came before the clouds covered the screen";
    EXPECT_EQ(map->m_ReturnedFromTycoon, 1);
    EXPECT_EQ(map->GetParentState(), town);
}

// On a track map the builder hands back to the world map below it, and
// pops itself.
TEST_F(TycoonModeHudTest, OnATrackTheWorldButtonPopsTheBuilderOverTheWorldMap)
{
    auto* map = new GS_WorldMap();
    TrackProbe* track = Push<TrackProbe>(map);
    ClickClip("world_container.btn_world");
    EXPECT_EQ(track->m_HandOff, 1);
    ASSERT_TRUE(FramesUntil([&] { return Stack()->GetCurrentState() == map; }));
    EXPECT_EQ(map->m_ReturnedFromTycoon, 1);
}

// The garage bubble: the clouds, the bubble hidden and its time set back;
// under the clouds the map goes and the garage's loading is pushed.
TEST_F(TycoonModeHudTest, TheGarageBubbleHidesTheMapAndPushesTheGarageLoading)
{
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    maps->SetMapRootNode("first_map_town");
    maps->SetCurrentMapFromCache("first_map_town");
    TownProbe* town = PushTown();
    ASSERT_FALSE(maps->IsMapSceneCached("first_map_town"));
    Flash()->SetVisible(kTycoon, "mc_bubbles", true);
    Flash()->SetVisible(kTycoon, "mc_bubbles.GotoGarage", true);
    Data()->m_GarageBubbleTime = 50000;
    ClickClip("mc_bubbles.GotoGarage.btn_goto");
    EXPECT_EQ(town->m_HandOff, 2);
    EXPECT_TRUE(CloudsPlaying());
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, "mc_bubbles.GotoGarage"));
    EXPECT_EQ(Data()->m_GarageBubbleTime, 40000);
    ASSERT_TRUE(FramesUntil([&] {
        ZKLegacy::System::gxGameState* top = Stack()->GetCurrentState();
        return top != town && top != nullptr && top->IsType(GS_LoadingSystem::kTypeId);
    }));
    EXPECT_TRUE(maps->IsMapSceneCached("first_map_town")) << "the map's scene still shows";
}

// A click on the stage's own background while the menu is open closes the
// menu and keeps the finger for the world; a click on anything else of the
// movie takes the finger from the world.
TEST_F(TycoonModeHudTest, ABackgroundClickClosesTheMenuAndKeepsTheTouches)
{
    struct Row {
        const char* clip;
        int state;
        int touches;
    };
    const Row rows[] = {
        {"root1", 2, 1},
        {"mc_coins", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clip);
        TownProbe* town = PushTown();
        OpenMenu(town);
        town->OnTouchBegan(0, 300, 200);
        town->GetTouchTracker().Update(0.0f);
        ASSERT_EQ(town->GetTouchTracker().GetTouchCount(), 1);
        ClickClip(row.clip);
        EXPECT_EQ(town->m_RadialState, row.state);
        EXPECT_EQ(town->GetTouchTracker().GetTouchCount(), row.touches);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// Back from the world map: the clouds stand on "outro" for two frames,
// then play it with their sound, and once they have parted they go.
TEST_F(TycoonModeHudTest, ReturningFromTheWorldMapTheCloudsWaitTwoFramesThenPart)
{
    TownProbe* town = PushTown();
    ClickClip("world_container.btn_world");
    ASSERT_TRUE(FramesUntil([&] { return dynamic_cast<GS_WorldMap*>(Stack()->GetCurrentState()) != nullptr; }));
    // What the map's tap does: the town parts its clouds as it comes back.
    town->m_CloudsOutPending = true;
    Stack()->PopState();
    SoundCatcher sounds;
    const int outro = CloudsLabel("outro");
    // The frame the town comes back in, and the next.
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        Frame();
        ASSERT_EQ(Stack()->GetCurrentState(), town);
        EXPECT_EQ(town->m_HandOff, 0);
        EXPECT_TRUE(CloudsVisible());
        EXPECT_EQ(CloudsFrame(), outro);
        EXPECT_FALSE(CloudsPlaying());
        EXPECT_FALSE(sounds.Played("ev_sfx_clouds_out"));
    }
    Frame();
    EXPECT_TRUE(CloudsPlaying());
    EXPECT_TRUE(sounds.Played("ev_sfx_clouds_out"));
    EXPECT_FALSE(town->m_CloudsOutPending);
    ASSERT_TRUE(FramesUntil([&] { return !CloudsVisible(); }));
    EXPECT_FALSE(Flash()->GetMovie("worldmap.swf")->IsVisible());
}

}  // namespace tycoonmodehudtest
