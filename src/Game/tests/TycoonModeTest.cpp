// The builder's lifecycle on the null driver: what Create builds, where the
// first Resume looks, what a popup over the builder keeps or tears down, the
// popup's answer, the wheel, the tutorial's input filter and the type ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameRandom.h"
#include "Game/States/GS_Cinematic.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TrackTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TownTrackItem.h"
#include "GameTestDevice.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/SceneGraphLock.h"

namespace tycoonmodetest {

using namespace tycoonbuilderfixture;
using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

// Lets a test read the builder's members.
class TownProbe : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_InputFilterTarget;
    using GS_TycoonMode::m_PurchaseCost;
    using GS_TycoonMode::m_PurchaseExpansion;
    using GS_TycoonMode::m_PurchaseKind;
    using GS_TycoonMode::m_SavedCamera;
    using GS_TycoonMode::m_ScreenHeight;
    using GS_TycoonMode::m_ScreenWidth;
};

class TycoonModeTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        DataManager::SetWallClock(&FixedClock);
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        ClearStack();
        m_game.SetSceneManager(nullptr);
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    // The builder pushed over a plain screen, created and resumed.
    static TownProbe* PushTown() { return PushOverPlainState<TownProbe>(); }
    static TycoonObject* Put(const vector3df& grid, uint32_t flags)
    {
        return TycoonObjectManager::GetInstance()->AddObject(std::make_unique<TycoonObject>("BDG_A", grid, flags));
    }
    static TycoonObject* PutRoad(const vector3df& grid, uint32_t flags)
    {
        return TycoonObjectManager::GetInstance()->AddObject(
            std::make_unique<TownTrackItem>(grid, "RD_STRAIGHT", nullptr, flags));
    }
    static tessel::scene::CLightSceneNode* FindLight()
    {
        tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
        if (root == nullptr) {
            return nullptr;
        }
        const tessel::scene::SSceneGraphReadLock lock;
        for (auto& child : root->getChildren()) {
            if (child.getName() == "race light") {
                return dynamic_cast<tessel::scene::CLightSceneNode*>(&child);
            }
        }
        return nullptr;
    }

    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// Create answers 1, hangs the "race light" under the map root with its
// values, sets the sky's clear colour, reads the screen and seeds the
// game's random numbers from the wall clock.
TEST_F(TycoonModeTest, CreateBuildsTheLightSetsTheClearColourAndSeeds)
{
    TownProbe town;
    ASSERT_EQ(town.Create(), 1);
    const boost::intrusive_ptr<tessel::scene::CLightSceneNode> light(FindLight());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getPosition(), vector3df(25000.0f, 5000.0f, 30000.0f));
    const tessel::video::CLight* data = light->getLight();
    EXPECT_EQ(data->getRadius(), 100000.0f);
    EXPECT_EQ(data->getDiffuseColor().r, 1.0f);
    EXPECT_EQ(data->getDiffuseColor().g, 0.0f);
    EXPECT_EQ(data->getDiffuseColor().b, 0.0f);
    EXPECT_EQ(data->getType(), tessel::video::ELT_POINT);
    EXPECT_EQ(data->getAmbientColor().r, 1.0f);
    EXPECT_EQ(data->getAmbientColor().g, 1.0f);
    EXPECT_EQ(data->getAmbientColor().b, 1.0f);
    EXPECT_EQ(data->getAttenuation(), vector3df(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(data->getCastShadows());
    EXPECT_EQ(const_cast<tessel::video::CLight*>(data)->getFalloff(), 10000.0f);

    const tessel::video::SColor clear = m_driver->getClearColor();
    EXPECT_EQ(clear.getAlpha(), 0u);
    EXPECT_EQ(clear.getRed(), 190u);
    EXPECT_EQ(clear.getGreen(), 190u);
    EXPECT_EQ(clear.getBlue(), 255u);
    EXPECT_EQ(town.m_ScreenWidth, 1136);
    EXPECT_EQ(town.m_ScreenHeight, 640);
    EXPECT_EQ(town.m_InputFilterTarget, 0);
    EXPECT_EQ(town.GetSelectedObject(), nullptr);

    const int32_t drawn = GameRandom::Next();
    GameRandom::Seed(static_cast<uint32_t>(kNow));
    EXPECT_EQ(drawn, GameRandom::Next());
    town.Release();
    // The light goes with the builder: a town entered again has one light.
    EXPECT_EQ(FindLight(), nullptr);
    TownProbe again;
    ASSERT_EQ(again.Create(), 1);
    int lights = 0;
    {
        const tessel::scene::SSceneGraphReadLock lock;
        for (auto& child : TycoonMapManager::GetInstance()->GetMapRootNode()->getChildren()) {
            lights += child.getName() == "race light" ? 1 : 0;
        }
    }
    EXPECT_EQ(lights, 1);
    again.Release();
}

// Tutorial step 17 at Create pushes the town's cinematic above the
// builder; any other step pushes nothing.
TEST_F(TycoonModeTest, TutorialStep17PushesTheTownCinematic)
{
    struct Row {
        int32_t step;
        bool cinematic;
    };
    for (const Row row : {Row{17, true}, Row{16, false}, Row{61, false}}) {
        SCOPED_TRACE(row.step);
        TutorialManager::GetInstance()->SetStep(row.step);
        TownProbe* town = PushTown();
        Stack()->Update(16);
        auto* cinematic = dynamic_cast<GS_Cinematic*>(Stack()->GetCurrentState());
        EXPECT_EQ(cinematic != nullptr, row.cinematic);
        if (cinematic != nullptr) {
            EXPECT_EQ(cinematic->GetFile(), "cine_02.mp4");
            EXPECT_EQ(ZKLegacy::System::gxGameState::GetParent(0, cinematic), town);
        } else {
            EXPECT_EQ(Stack()->GetCurrentState(), town);
        }
        ClearStack();
    }
}

// The first Resume looks at the first flagged object, or at grid point
// (38.5, 0, 18.5) on a map without one.
TEST_F(TycoonModeTest, TheFirstResumeLooksAtTheFirstFlaggedObjectOrTheDefaultPoint)
{
    {
        SCOPED_TRACE("no flagged object");
        Put(vector3df(2.0f, 0.0f, 3.0f), 0);
        TownProbe* town = PushTown();
        EXPECT_EQ(town->GetCamera().getTarget(), vector3df(11550.0f, 0.0f, 5550.0f));
        EXPECT_EQ(m_scene->getActiveCamera().get(),
                  static_cast<tessel::scene::ICameraSceneNode*>(town->GetCamera().getNode()));
        ClearStack();
    }
    {
        SCOPED_TRACE("flagged");
        PutRoad(vector3df(1.0f, 0.0f, 1.0f), 0);
        PutRoad(vector3df(5.0f, 0.0f, 7.0f), TycoonObject::kFlagStart);
        PutRoad(vector3df(9.0f, 0.0f, 9.0f), TycoonObject::kFlagStart);
        TownProbe* town = PushTown();
        EXPECT_EQ(town->GetCamera().getTarget(), vector3df(1500.0f, 0.0f, 2100.0f));
    }
}

// A dialog pushed by the game pauses the builder fully: the camera is kept
// at Pause and given back exactly at Resume, the selection is forgotten
// and the outlines go off while it is covered. A popup pushed after the
// builder asked to exit leaves all of that as it was.
TEST_F(TycoonModeTest, APopupOverTheExitRequestedBuilderLeavesItsStateWhileADialogRebuildsIt)
{
    struct Row {
        const char* name;
        bool exitRequested;
    };
    for (const Row row : {Row{"dialog", false}, Row{"popup", true}}) {
        SCOPED_TRACE(row.name);
        TycoonObject* object = Put(vector3df(4.0f, 0.0f, 4.0f), 0);
        TownProbe* town = PushTown();
        TycoonCamera& camera = town->GetCamera();
        camera.setZoom(0.3f);
        camera.moveTo(vector3df(900.0f, 0.0f, 1200.0f));
        TycoonCamera::State before;
        camera.saveState(before);
        town->SelectObject(object, true);
        ASSERT_TRUE(object->IsHighlighted());
        EXPECT_TRUE(object->IsOutlineShown());

        if (row.exitRequested) {
            town->RequestExit();
        }
        m_game.PushState(new PlainState());
        Stack()->Update(16);
        ASSERT_NE(Stack()->GetCurrentState(), town);
        EXPECT_TRUE(town->IsPaused());
        // Torn down under a dialog, untouched under a popup.
        EXPECT_EQ(object->IsOutlineShown(), row.exitRequested);
        EXPECT_EQ(town->GetSelectedObject() == object, row.exitRequested);
        EXPECT_EQ(object->IsHighlighted(), row.exitRequested);

        // Whatever moves the camera meanwhile: a dialog's end gives the
        // camera of the Pause back, a popup's end leaves it.
        camera.setZoom(0.8f);
        camera.moveTo(vector3df(3000.0f, 0.0f, 300.0f));
        TycoonCamera::State moved;
        camera.saveState(moved);
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), town);
        EXPECT_FALSE(town->IsPaused());
        EXPECT_FALSE(town->IsExitRequested());
        EXPECT_TRUE(object->IsOutlineShown());
        TycoonCamera::State after;
        camera.saveState(after);
        const TycoonCamera::State& expected = row.exitRequested ? moved : before;
        EXPECT_EQ(after.position, expected.position);
        EXPECT_EQ(after.lookPoint, expected.lookPoint);
        EXPECT_EQ(after.zoom, expected.zoom);
        EXPECT_EQ(after.nodeValue, expected.nodeValue);
        EXPECT_EQ(after.focusPoint, expected.focusPoint);
        EXPECT_EQ(after.topDown, expected.topDown);
        EXPECT_EQ(after.topDownRotation, expected.topDownRotation);
        ClearStack();
        TycoonObjectManager::DestroyInstance();
    }
}

// The answer a popup leaves is taken at Resume: 1 cancels the pending
// unlock (the previewed expansion is offered again), 2 confirms it (its
// construction starts), anything else does nothing; it is read once.
TEST_F(TycoonModeTest, ThePopupResultCancelsConfirmsOrDoesNothing)
{
    struct Row {
        int32_t result;
        int32_t state;
    };
    const Row rows[] = {{1, 1}, {2, 3}, {0, 2}, {3, 2}, {-1, 2}};
    // Free and an hour long: the construction is still running after the
    // frames below.
    LoadList(DataManager::kExpansions, "expansionList", "name,level_value,value\nus_expansion_1,60,0\n");
    TownProbe* town = PushTown();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        // A free unlock of expansion 3, its popup open.
        town->m_Expansions.assign(4, ExpansionRecord());
        town->m_Expansions[3].State = 2;
        town->m_PurchaseKind = 1;
        town->m_PurchaseExpansion = 3;
        town->m_PurchaseCost = 0;
        town->RequestExit();
        Stack()->PushState(new PlainState());
        Stack()->Update(16);
        town->SetPopupResult(row.result);
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), town);
        EXPECT_EQ(town->m_Expansions[3].State, row.state);
        EXPECT_EQ(town->TakePopupResult(), 0);
    }
}

// A wheel step out multiplies the zoom by 0.9, a step in takes a tenth of
// the way to 1, whatever the delta's size; a running intro ends at once.
TEST_F(TycoonModeTest, AWheelStepZoomsByATenthAndEndsTheIntro)
{
    struct Row {
        float from;
        float delta;
        float zoom;
    };
    const Row rows[] = {
        {0.5f, -1.0f, 0.45f}, {0.5f, 1.0f, 0.55f}, {0.5f, -20.0f, 0.45f}, {0.5f, 20.0f, 0.55f},
        {0.0f, 1.0f, 0.1f},   {1.0f, 1.0f, 1.0f},  {1.0f, -1.0f, 0.9f},   {0.0f, -1.0f, 0.0f},
    };
    TownProbe* town = PushTown();
    TycoonCamera& camera = town->GetCamera();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.from << " " << row.delta);
        camera.setZoom(row.from);
        town->OnMouseWheel(row.delta);
        EXPECT_NEAR(camera.getZoom(), row.zoom, 1e-6f);
    }
    camera.startIntro();
    camera.setZoom(0.5f);
    ASSERT_TRUE(camera.isIntroActive());
    town->OnMouseWheel(-1.0f);
    EXPECT_FALSE(camera.isIntroActive());
    EXPECT_NEAR(camera.getZoom(), 0.45f, 1e-6f);
}

// The tutorial's filter: 1 refuses everything, none accepts everything,
// an action code with an argument or near a grid position accepts only
// that action there.
TEST_F(TycoonModeTest, TheInputFilterAcceptsOnlyTheAllowedActionNearItsPosition)
{
    TownProbe town;
    const vector3df at(10.0f, 0.0f, 20.0f);
    TycoonObject* near = Put(at + vector3df(299.0f, 0.0f, 0.0f), 0);
    TycoonObject* far = Put(at + vector3df(0.0f, 0.0f, 300.0f), 0);
    TycoonObject* here = Put(at, 0);

    enum Filter { kNone, kNothing, kCode2At, kCode3Index };
    struct Row {
        const char* name;
        Filter filter;
        int32_t code;
        TycoonObject* object;
        bool allowed;
    };
    const Row rows[] = {
        {"no filter, tap", kNone, 2, far, true},
        {"no filter, switch", kNone, 6, here, true},
        {"no filter, no object", kNone, 2, nullptr, true},
        {"filter 1, tap", kNothing, 2, here, false},
        {"filter 1, switch", kNothing, 6, here, false},
        {"filter 1, code 1", kNothing, 1, here, false},
        {"code 2, on the spot", kCode2At, 2, here, true},
        {"code 2, 299 cells away", kCode2At, 2, near, true},
        {"code 2, 300 cells away", kCode2At, 2, far, false},
        {"code 2, route switch", kCode2At, 6, here, false},
        {"code 2, route switch near", kCode2At, 6, near, false},
        {"code 2, no object", kCode2At, 2, nullptr, false},
        {"code 3, a tap", kCode3Index, 2, here, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        town.ClearInputFilter();
        if (row.filter == kNothing) {
            town.SetInputFilter(1, 0);
        } else if (row.filter == kCode2At) {
            town.SetInputFilterAt(2, at);
        } else if (row.filter == kCode3Index) {
            town.SetInputFilter(3, 4);
        }
        EXPECT_EQ(town.IsInputFilterActive(), row.filter != kNone);
        EXPECT_EQ(town.IsObjectInputAllowed(row.code, row.object), row.allowed);
    }

    // Filter 1 refuses every code everywhere, no filter accepts them all.
    for (const int32_t code : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(code);
        town.SetInputFilter(1, 0);
        EXPECT_FALSE(town.IsInputAllowedAt(code, at));
        EXPECT_FALSE(town.IsInputAllowed(code, 0));
        town.ClearInputFilter();
        EXPECT_TRUE(town.IsInputAllowedAt(code, at + vector3df(5000.0f, 0.0f, 0.0f)));
        EXPECT_TRUE(town.IsInputAllowed(code, 17));
    }

    struct IndexRow {
        const char* name;
        Filter filter;
        int32_t code;
        int32_t argument;
        bool allowed;
    };
    const IndexRow indexRows[] = {
        {"no filter", kNone, 4, 9, true},
        {"no filter, no argument", kNone, 1, 0, true},
        {"filter 1", kNothing, 3, 0, false},
        {"code 3, its expansion", kCode3Index, 3, 4, true},
        {"code 3, another expansion", kCode3Index, 3, 5, false},
        {"code 3, rush", kCode3Index, 4, 4, false},
    };
    for (const IndexRow& row : indexRows) {
        SCOPED_TRACE(row.name);
        town.ClearInputFilter();
        if (row.filter == kNothing) {
            town.SetInputFilter(1, 0);
        } else if (row.filter == kCode3Index) {
            town.SetInputFilter(3, 4);
        }
        EXPECT_EQ(town.IsInputAllowed(row.code, row.argument), row.allowed);
    }
}

// Selecting forgets the object selected before; the highlight only when
// asked; deselecting keeps the selection unless told to forget it.
TEST_F(TycoonModeTest, SelectionHighlightsAndForgets)
{
    TownProbe town;
    TycoonObject* first = Put(vector3df(), 0);
    TycoonObject* second = Put(vector3df(1.0f, 0.0f, 0.0f), 0);
    town.SelectObject(first, true);
    EXPECT_EQ(town.GetSelectedObject(), first);
    EXPECT_TRUE(first->IsHighlighted());
    town.SelectObject(second, false);
    EXPECT_EQ(town.GetSelectedObject(), second);
    EXPECT_FALSE(first->IsHighlighted());
    EXPECT_FALSE(second->IsHighlighted());
    town.SelectObject(first, true);
    town.DeselectObject(false);
    EXPECT_EQ(town.GetSelectedObject(), first);
    EXPECT_FALSE(first->IsHighlighted());
    town.SelectObject(nullptr, true);
    EXPECT_EQ(town.GetSelectedObject(), nullptr);
    town.DeselectObject(true);
    EXPECT_EQ(town.GetSelectedObject(), nullptr);
}

// Each builder answers IsType for its own id, the builder's and the state
// base's; isKindOf only for its own.
TEST_F(TycoonModeTest, TheBuildersAnswerTheirTypeIds)
{
    GS_TownTycoon town;
    GS_TrackTycoon track;
    PlainState plain;
    struct Row {
        const char* name;
        GS_StateBase* state;
        int32_t own;
        bool builder;
    };
    const Row rows[] = {
        {"town", &town, GS_TOWNTYCOON, true},
        {"track", &track, GS_TRACKTYCOON, true},
        {"plain", &plain, GS_BASE, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const int32_t id : {GS_BASE, GS_TYCOONMODE, GS_TRACKTYCOON, GS_TOWNTYCOON, GS_WORLDMAP}) {
            SCOPED_TRACE(id);
            const bool isType = id == row.own || id == GS_BASE || (row.builder && id == GS_TYCOONMODE);
            EXPECT_EQ(row.state->IsType(id), isType);
            EXPECT_EQ(row.state->isKindOf(id), id == row.own);
        }
        EXPECT_EQ(row.state->AsTycoonMode() != nullptr, row.builder);
    }
    EXPECT_TRUE(town.isInTownTycoon());
    EXPECT_FALSE(town.isInTrackTycoon());
    EXPECT_TRUE(track.isInTrackTycoon());
    EXPECT_FALSE(track.isInTownTycoon());
    EXPECT_TRUE(town.GetCamera().isTownMode());
    EXPECT_FALSE(track.GetCamera().isTownMode());
    EXPECT_FALSE(track.m_CloudsOutPending);
    track.m_CloudsOutPending = true;
    EXPECT_TRUE(track.m_CloudsOutPending);
}

}  // namespace tycoonmodetest
