// The grand prix's cup screen over the kit's "grandprix.swf" on the game's UI
// host, without a window: the cup rows the race list gives, the nodes'
// locks and completions from the challenges, the taps through the movie's
// cursor that choose a race, and where choosing and closing lead from the
// town and from the track preview.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/States/GS_GrandPrixMain.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"

namespace grandprixmaintest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "grandprix.swf";
constexpr const char* kList = "mc_trackselection.anim.mc_list";

// A screen below the cups (the town or the preview in their place).
class PlainState : public GS_StateBase {};

// Lets the test read the builder's radial menu.
class TownProbe : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_RadialState;
    using GS_TycoonMode::m_RadialTarget;
};

// The racing list with `count` races and their first challenges; `done`
// holds the race numbers whose challenge is completed, `missing` one race
// number left without a challenge (0 for none).
struct Lists {
    std::string races = "name,vehicle,required_tier\n";
    std::string challenges = "name,laps,time_limit,progress_1,progress_2\n";
};
Lists MakeLists(int count, std::initializer_list<int> done, int missing = 0)
{
    Lists lists;
    for (int number = 1; number <= count; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "US_RACE%02d", number);
        lists.races += std::string(name) + ",KORVALE,0\n";
        if (number == missing) {
            continue;
        }
        bool completed = false;
        for (int d : done) {
            completed = completed || d == number;
        }
        lists.challenges += std::string(name) + "_CHALLENGE01,2,90," + (completed ? "1" : "0") + ",0\n";
    }
    return lists;
}

class GrandPrixMainTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{kMovie, "tycoon.swf", "hud.swf", "worldmap.swf",
                                                                "dialog_bubble.swf", "load.swf"});
        ASSERT_TRUE(movies->written);
        strings = std::make_unique<GameStringTable>(m_folder, m_game,
                                                    "ELEMENTS.US_CUP01.text\tTown Cup\n"
                                                    "ELEMENTS.US_CUP02.text\tHill Cup\n"
                                                    "ELEMENTS.US_CUP03.text\tCoast Cup\n");
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_camera = new tessel::scene::CCameraSceneNode();
        m_scene->setActiveCamera(m_camera.get());
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_game.SetSceneManager(nullptr);
        m_scene->setActiveCamera(nullptr);
        strings.reset();
        movies.reset();
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }

    void LoadRaces(const Lists& lists)
    {
        LoadList(DataManager::kRaces, "racingList", lists.races);
        LoadList(DataManager::kChallenges, "challengeList", lists.challenges);
    }

    // The cups pushed over `below` as the builder and the preview open them.
    GS_GrandPrixMain* OpenOver(GS_StateBase* below)
    {
        Stack()->PushState(below);
        Stack()->Update(16);
        auto* cups = new GS_GrandPrixMain();
        StateUtils::PushOverCurrent(cups);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), cups);
        return cups;
    }
    GS_GrandPrixMain* Open() { return OpenOver(new PlainState()); }

    static swfcore::CharacterHandle Child(swfcore::CharacterHandle parent, const std::string& path)
    {
        swfcore::RenderFX* fx = parent.getRenderFX();
        return fx != nullptr ? fx->findCharacterHandle(path.c_str(), parent) : swfcore::CharacterHandle();
    }
    // The row showing cup `cup`, the list laid out from it.
    static swfcore::CharacterHandle RowOf(int32_t cup)
    {
        swfcore::CharacterHandle list = Flash()->GetCharacterHandle(kMovie, kList);
        ListProtocol::Fill(list, size_t(GS_GrandPrixMain::GetCupCount()), cup);
        return ListProtocol::GetItemByDataIndex(list, cup);
    }
    // The node button of race `race` in its cup's row.
    static swfcore::CharacterHandle NodeOf(int32_t race)
    {
        const int32_t cup = race / 5;
        return Child(RowOf(cup), "mc_Layout_" + std::to_string(cup + 1) + ".btn_node_" + std::to_string(race % 5 + 1));
    }
    static std::string Text(swfcore::CharacterHandle clip)
    {
        swfcore::ASValue value;
        clip.getMember(value, swfcore::String("text"));
        swfcore::String scratch;
        return value.toString(scratch).c_str();
    }
    static swfcore::ASValue Member(swfcore::CharacterHandle clip, const char* name)
    {
        swfcore::ASValue value;
        clip.getMember(value, swfcore::String(name));
        return value;
    }

    // A press and release at the centre of the clip, through the movie's
    // cursor.
    static void Click(swfcore::CharacterHandle clip)
    {
        ASSERT_TRUE(clip.isValid());
        swfcore::Rect bounds;
        clip.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(Flash()->GetMovie(kMovie), cursor.x, cursor.y);
            Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
    }

    std::unique_ptr<kitmovie::HostedMovies> movies;
    std::unique_ptr<GameStringTable> strings;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_camera;
};

// Whole cups of five: a remainder of races shows nowhere. Each row names its
// cup, shows its own layout only and numbers its nodes with its races.
TEST_F(GrandPrixMainTest, TheRacesGiveOneRowPerWholeCup)
{
    const struct {
        int races;
        int32_t cups;
    } cases[] = {{12, 2}, {4, 0}, {15, 3}, {5, 1}};
    const char* const names[] = {"Town Cup", "Hill Cup", "Coast Cup"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.races);
        LoadRaces(MakeLists(c.races, {}));
        TownTraceCatcher trace;
        Open();
        EXPECT_TRUE(trace.Saw("AuloSoundManager::Play ev_sfx_ui_popup"));
        EXPECT_EQ(GS_GrandPrixMain::GetCupCount(), c.cups);
        EXPECT_EQ(kitmovie::HostedMovies::Member(kMovie, kList, "dataLength"), std::to_string(c.cups));
        for (int32_t cup = 0; cup < c.cups; ++cup) {
            SCOPED_TRACE(cup);
            swfcore::CharacterHandle row = RowOf(cup);
            ASSERT_TRUE(row.isValid());
            EXPECT_EQ(Text(Child(row, "mc_mapname.text")), names[cup]);
            EXPECT_EQ(Text(Child(row, "mc_mapname.shadow")), names[cup]);
            for (int layout = 1; layout <= 5; ++layout) {
                const std::string path = "mc_Layout_" + std::to_string(layout);
                EXPECT_EQ(Child(row, path).isVisible(), layout == cup + 1) << path;
            }
            for (int node = 1; node <= 5; ++node) {
                const std::string path = "mc_Layout_" + std::to_string(cup + 1) + ".btn_node_" + std::to_string(node);
                EXPECT_EQ(Member(Child(row, path), "index").toNumber(), cup * 5 + node - 1) << path;
            }
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// A node is locked until the challenge of the race before it is completed
// (the first never is); completed, it shows frame 3 unless it is locked as
// well, when frame 2 wins and the node takes no tap. A race without a
// challenge entry counts as not completed.
TEST_F(GrandPrixMainTest, NodesShowLocksAndCompletionsFromTheChallenges)
{
    const struct {
        const char* what;
        std::initializer_list<int> done;
        int missing;
        int32_t race;
        int frame;
        bool disabled;
    } cases[] = {
        {"the first race, nothing done", {}, 0, 0, 0, false},
        {"the first race without its challenge", {}, 1, 0, 0, false},
        {"the first race done", {1}, 0, 0, 3, false},
        {"the second cup's first, race 5 not done", {1, 2, 3, 4}, 0, 5, 2, true},
        {"the second cup's first, race 5 done", {5}, 0, 5, 0, false},
        {"done but the race before not", {5}, 0, 4, 2, true},
        {"done and the race before done", {4, 5}, 0, 4, 3, false},
        {"after a race without its challenge", {1, 2, 3, 4, 5, 6}, 6, 6, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadRaces(MakeLists(12, c.done, c.missing));
        Open();
        EXPECT_EQ(GS_GrandPrixMain::IsRaceLocked(c.race), c.disabled);
        swfcore::CharacterHandle node = NodeOf(c.race);
        ASSERT_TRUE(node.isValid());
        EXPECT_EQ(Child(node, "mc_node").getCurrentFrame(), c.frame);
        EXPECT_FALSE(Child(node, "mc_node").isPlaying());
        EXPECT_EQ(Member(node, "disabled").toBool(), c.disabled);

        // Only an open node chooses its race.
        TownTraceCatcher trace;
        Click(node);
        EXPECT_EQ(trace.Saw("GS_GrandPrixMain race " + std::to_string(c.race)), !c.disabled);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// The node's index comes from the movie: one that names no race is dropped.
TEST_F(GrandPrixMainTest, ANodeIndexThatNamesNoRaceIsIgnored)
{
    LoadRaces(MakeLists(12, {}));
    Open();
    swfcore::CharacterHandle node = NodeOf(0);
    ASSERT_TRUE(node.isValid());
    const struct {
        const char* what;
        swfcore::ASValue index;
    } cases[] = {
        {"past the last race", swfcore::ASValue(12.0)},
        {"below the first", swfcore::ASValue(-1.0)},
        {"between two races", swfcore::ASValue(1.5)},
        {"not a number", swfcore::ASValue(std::numeric_limits<double>::quiet_NaN())},
        {"a text", swfcore::ASValue("3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        node.setMember(swfcore::String("index"), c.index);
        TownTraceCatcher trace;
        Click(node);
        EXPECT_TRUE(trace.Starting("GS_GrandPrixMain race").empty());
        EXPECT_EQ(Stack()->GetCurrentState()->IsType(GS_GrandPrixMain::kTypeId), true);
    }
}

// From the town, a race replaces the whole stack with the grand-prix map's
// loading; from the preview (grand-prix mode) the cups only pop. Either way
// the race's first challenge is the current one.
TEST_F(GrandPrixMainTest, ChoosingARaceLeadsToThePreview)
{
    for (bool grandPrix : {false, true}) {
        SCOPED_TRACE(grandPrix ? "from the preview" : "from the town");
        LoadRaces(MakeLists(12, {1, 2}));
        Data()->SetGrandPrix(grandPrix);
        auto* below = new PlainState();
        GS_GrandPrixMain* cups = OpenOver(below);
        Click(NodeOf(2));
        EXPECT_EQ(Data()->GetSelectedGrandPrixRace(), 2);
        EXPECT_EQ(Profile()->GetGrandPrixRecord(), Data()->GetChallenge("US_RACE03_CHALLENGE01"));
        EXPECT_EQ(cups->GetChosenChallenge(), Profile()->GetGrandPrixRecord());
        EXPECT_FALSE(Flash()->IsVisible(kMovie, "mc_trackselection"));
        EXPECT_FALSE(Flash()->IsVisible(kMovie, "mc_trackinfo"));
        if (grandPrix) {
            Stack()->Update(16);
            EXPECT_EQ(Stack()->GetCurrentState(), below);
            EXPECT_EQ(Stack()->GetStateIndex(), 0);
        } else {
            // At once, the builder below included.
            auto* loading = dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState());
            ASSERT_NE(loading, nullptr);
            EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeGrandPrix);
            EXPECT_EQ(Stack()->GetStateIndex(), 0);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// Closing over the town asks the builder to open its radial menu and pops
// the cups; closing over the preview reloads the town behind the loading
// movie.
TEST_F(GrandPrixMainTest, ClosingGoesBackToTheTown)
{
    LoadRaces(MakeLists(12, {}));
    {
        SCOPED_TRACE("over the town");
        Flash()->SetMovieVisible("tycoon.swf", false);
        auto* town = new TownProbe();
        GS_GrandPrixMain* cups = OpenOver(town);
        ASSERT_EQ(cups->GetParentState(), town);
        ASSERT_EQ(town->m_RadialState, 4);
        Click(Child(RowOf(0), "btn_close"));
        EXPECT_EQ(town->m_RadialState, 5);
        EXPECT_EQ(town->m_RadialTarget, 0);
        EXPECT_TRUE(Flash()->GetMovie("tycoon.swf")->IsVisible());
        EXPECT_FALSE(Flash()->IsVisible(kMovie, "mc_dimmer"));
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), town);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
    {
        SCOPED_TRACE("over the preview");
        Data()->SetGrandPrix(true);
        Open();
        Click(Child(RowOf(0), "btn_close"));
        EXPECT_EQ(Stack()->GetStateIndex(), -1);
        EXPECT_TRUE(Flash()->GetMovie("load.swf")->IsVisible());
        EXPECT_FALSE(Flash()->IsVisible("load.swf", "spinning"));
        EXPECT_TRUE(Flash()->IsVisible("load.swf", "animated"));
        EXPECT_TRUE(Flash()->IsVisible("load.swf", "animated.bkg"));
        Stack()->Update(16);
        auto* loading = dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState());
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeReturnToTown);
        EXPECT_EQ(Stack()->GetStateIndex(), 0);
    }
}

// Under a popup the movie is neither drawn nor heard; uncovered it is both
// again, with the cups refilled from the first; released, the scene has its
// camera back.
TEST_F(GrandPrixMainTest, APopupOverTheCupsHidesThemUntilItGoes)
{
    LoadRaces(MakeLists(12, {}));
    GS_GrandPrixMain* cups = Open();
    EXPECT_TRUE(cups->IsType(GS_GrandPrixMain::kTypeId));
    EXPECT_FALSE(cups->IsType(GS_BASE));
    EXPECT_TRUE(Flash()->IsVisible(kMovie, "mc_trackselection"));
    EXPECT_TRUE(Flash()->IsVisible(kMovie, "mc_dimmer"));
    EXPECT_FALSE(Flash()->IsVisible(kMovie, "mc_trackinfo"));
    EXPECT_FALSE(Flash()->IsVisible("dialog_bubble.swf", "mc_quest_icons"));
    Stack()->PushState(new PlainState());
    Stack()->Update(16);
    EXPECT_FALSE(Flash()->GetMovie(kMovie)->IsVisible());
    EXPECT_FALSE(Flash()->GetMovie(kMovie)->IsInputActive());
    kitmovie::HostedMovies::Clip(kMovie, kList).setMember(swfcore::String("dataLength"), swfcore::ASValue(0.0));
    Stack()->PopState();
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), cups);
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsVisible());
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsInputActive());
    EXPECT_EQ(kitmovie::HostedMovies::Member(kMovie, kList, "dataLength"), "2");

    m_scene->setActiveCamera(nullptr);
    Stack()->PopState();
    Stack()->Update(16);
    EXPECT_EQ(m_scene->getActiveCamera(), m_camera.get());
}

}  // namespace grandprixmaintest
