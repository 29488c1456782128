// The builder's markers over the map's objects with the model kit's marker
// models, their bubbles in the kit's "tycoon.swf", the garage hint, and the
// collection of a selected building's coins, on the null driver with the
// engine clock held still.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "TycoonBuilderFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/Player.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/line3d.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace tycoonmarkerstest {

using namespace tycoonbuilderfixture;
using tessel::core::quaternion;
using tessel::core::vector2di;
using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

constexpr const char* kTycoon = "tycoon.swf";

class MarkerTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_LastCollectRatio;
    using GS_TycoonMode::m_LockPool;
    using GS_TycoonMode::m_Markers;
    using GS_TycoonMode::m_ScreenHeight;
    using GS_TycoonMode::m_ScreenWidth;
    using GS_TycoonMode::m_SelectedObject;
};

class TycoonMarkersTest : public BuilderSceneTest {
protected:
    void SetUp() override
    {
        // The screen of the design size unless a test gives another; a
        // camera looking down at 45 degrees.
        BuilderSceneTest::SetUp();
        cartestoptions::SetFloat("CoinCollection_FullyCollectedSpeed", 2.0f);
        cartestoptions::SetFloat("CoinCollection_FullyCollectedScale", 1.5f);
        cartestoptions::SetFloat("CoinCollection_FullyCollectedAngle", 3.0f);
        cartestoptions::SetFloat("CoinCollection_CollectablePercentage", 0.1f);
        // Buildings: only they produce coins.
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_COINS,2\nBDG_LOCKED,2\nBDG_PLAIN,2\nSLOT_US_DECO_1X1,4\n");
        LoadList(DataManager::kElementUpgrades, "element_upgrades",
                 "name,level_required,price,currency,xp,period_minutes,period_amount,build_minutes\n"
                 "BDG_COINS_00,1,10,0,0,10,14,0\n"
                 "BDG_LOCKED_00,99,10,0,0,0,0,0\nBDG_LOCKED_01,99,10,0,0,0,0,10\n"
                 "BDG_PLAIN_00,1,10,0,0,0,0,0\nBDG_PLAIN_01,1,10,0,0,0,0,10\n"
                 "SLOT_US_DECO_1X1_00,1,0,0,0,0,0,0\n");
        for (const char* model :
             {"dummy", "lock", "wrench", "slot_us_Tacks", "slot_us_Building", "slot_us_Decorations", "fx_coinEffect"}) {
            Build(std::string(model) + ".json", std::string(model) + ".bdae");
        }
    }
    void TearDown() override
    {
        // The builder goes before the movies it shows.
        ClearStack();
        movies.reset();
        BuilderSceneTest::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    void HostTycoonMovie()
    {
        movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(), std::initializer_list<const char*>{kTycoon});
        ASSERT_TRUE(movies->written);
    }
    // The town over a plain screen, created and resumed, its screen the
    // driver's current target.
    MarkerTown* PushTown()
    {
        auto* town = PushOverPlainState<MarkerTown>();
        town->GetCamera().clearBounds();
        town->GetCamera().apply();
        // The scene's draw brings the camera's view up to date in the game.
        town->GetCamera().getNode()->updateView();
        return town;
    }
    // An object at grid cell `grid` in a box one cell a side and two high
    // (its model), its coins earned over `earned` of its period.
    TycoonObject* Put(const std::string& templateName, const vector3df& grid, float earned = 0.0f)
    {
        auto object = std::make_unique<TycoonObject>(templateName, grid, 0);
        object->SetLevel(0);
        object->SetProductionStart(kNow - static_cast<int64_t>(earned * 600.0f));
        AttachBox(*object, *m_sceneManager->getRootSceneNode(), 600.0f);
        return TycoonObjectManager::GetInstance()->AddObject(std::move(object));
    }
    // An object whose node has no extent, at world point `world`: its
    // markers sit exactly there.
    TycoonObject* PutPoint(const vector3df& world)
    {
        auto object = std::make_unique<TycoonObject>("BDG_PLAIN", vector3df(), 0);
        boost::intrusive_ptr<tessel::scene::ISceneNode> node = new tessel::scene::CEmptySceneNode();
        node->setPosition(world);
        m_sceneManager->getRootSceneNode()->addChild(node.get());
        node->updateAbsolutePosition();
        object->SetSceneNode(node);
        return TycoonObjectManager::GetInstance()->AddObject(std::move(object));
    }
    static void Advance(double seconds) { AdvanceEngineClock(seconds); }
    static std::string NameOf(const tessel::scene::ISceneNode* node) { return node != nullptr ? node->getName() : ""; }
    static std::vector<DataManager::BubbleRecord>& Bubbles() { return DataManager::GetInstance()->m_BubbleList; }
    static void Frame(GS_TycoonMode& town)
    {
        Bubbles().clear();
        town.UpdateMarkers(16.0f);
    }
    static std::string ClipName(int index)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "mc_bubbles.btn_BuildingBubble_%02d", index);
        return name;
    }
    // Where a bubble's screen point lies on the movie's stage, which is
    // stretched over the window.
    static std::pair<float, float> StagePoint(const DataManager::BubbleRecord& record)
    {
        float x = static_cast<float>(record.X);
        float y = static_cast<float>(record.Y);
        Flash()->GetMovie(kTycoon)->getRoot()->screenToStage(x, y);
        return {x, y};
    }
    static std::pair<float, float> ClipPosition(const std::string& clip)
    {
        float x = 0.0f;
        float y = 0.0f;
        Flash()->GetCharacterHandle(kTycoon, clip.c_str()).getPosition(x, y);
        return {x, y};
    }

    std::unique_ptr<kitmovie::HostedMovies> movies;
};

// The kit's marker models load with the nodes and clips the markers use.
TEST_F(TycoonMarkersTest, TheMarkerModelsLoadWithTheirClips)
{
    struct Row {
        const char* file;
        const char* node;
        std::vector<const char*> clips;
    };
    const Row rows[] = {
        {"dummy.bdae", "dummy_coin", {"idle", "full"}},
        {"lock.bdae", "lock_body", {}},
        {"wrench.bdae", "wrench_tool", {}},
        {"slot_us_Tacks.bdae", "slot_us_Tacks_root", {}},
        {"slot_us_Building.bdae", "slot_us_Building_root", {}},
        {"slot_us_Decorations.bdae", "slot_us_Decorations_root", {}},
        {"fx_coinEffect.bdae", "fx_coinCollect_bdae", {"collect"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const GameUtils::SceneNodePtr scene = GameUtils::LoadNamedScene(row.file, m_sceneManager.get());
        ASSERT_TRUE(scene);
        EXPECT_TRUE(scene->getSceneNodeFromName(row.node));
        const auto animator = GameUtils::GetFirstAnimator(scene);
        ASSERT_EQ(animator != nullptr, !row.clips.empty());
        for (const char* clip : row.clips) {
            EXPECT_GE(animator->getTimeline()->findClip(clip), 0) << clip;
        }
    }
}

// A refresh gives each decoration its marker from its state, with the model
// of that kind, or none.
TEST_F(TycoonMarkersTest, ARefreshMarksLockedEmptyAndUpgradingObjects)
{
    struct Row {
        const char* name;
        const char* templateName;
        bool upgrading;
        int32_t type;
        const char* model;
    };
    const Row rows[] = {
        {"locked by level", "BDG_LOCKED", false, 1, "lock.bdae"},
        {"locked and upgrading stays locked", "BDG_LOCKED", true, 1, "lock.bdae"},
        {"an empty slot", "SLOT_US_DECO_1X1", false, 7, "slot_us_Decorations.bdae"},
        {"an upgrade under way", "BDG_PLAIN", true, 2, "wrench.bdae"},
        {"a plain building", "BDG_PLAIN", false, 0, ""},
    };
    MarkerTown* town = PushTown();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TycoonObject* object = Put(row.templateName, vector3df(4.0f, 0.0f, 4.0f));
        object->SetUpgradeStart(row.upgrading ? kNow : 0);
        town->RefreshMarkers();
        const ObjectMarker* marker = town->FindMarker(object);
        if (row.type == 0) {
            EXPECT_EQ(marker, nullptr);
        } else {
            ASSERT_NE(marker, nullptr);
            EXPECT_EQ(marker->Type, row.type);
            EXPECT_EQ(NameOf(marker->Node.get()), row.model);
            EXPECT_EQ(marker->Node->getParent(), object->GetSceneNode());
        }
        town->ReleaseAllMarkers();
        TycoonObjectManager::GetInstance()->ClearObjects();
    }
}

// During the tutorial's steps 1 to 34 a refresh takes every marker away.
TEST_F(TycoonMarkersTest, TheTutorialsFirstStepsShowNoMarker)
{
    struct Row {
        int32_t step;
        bool marked;
    };
    const Row rows[] = {{0, true}, {1, false}, {20, false}, {34, false}, {35, true}, {61, true}};
    MarkerTown* town = PushTown();
    TycoonObject* locked = Put("BDG_LOCKED", vector3df(2.0f, 0.0f, 2.0f));
    TycoonObject* slot = Put("SLOT_US_DECO_1X1", vector3df(6.0f, 0.0f, 2.0f));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        TutorialManager::GetInstance()->SetStep(61);
        town->RefreshMarkers();
        ASSERT_NE(town->FindMarker(locked), nullptr);
        TutorialManager::GetInstance()->SetStep(row.step);
        town->RefreshMarkers();
        EXPECT_EQ(town->FindMarker(locked) != nullptr, row.marked);
        EXPECT_EQ(town->FindMarker(slot) != nullptr, row.marked);
        EXPECT_EQ(locked->GetSceneNode()->getFirstChild() == nullptr, !row.marked);
    }
}

// Setting the type an object already has changes nothing, its spin
// included; another type releases the first marker's model to its pool.
TEST_F(TycoonMarkersTest, SettingTheSameTypeKeepsTheNodeAndItsSpin)
{
    MarkerTown* town = PushTown();
    TycoonObject* object = Put("BDG_COINS", vector3df(3.0f, 0.0f, 3.0f), 1.0f);
    tessel::scene::ISceneNode* node = town->SetMarker(object, 1);
    ASSERT_NE(node, nullptr);
    const ObjectMarker before = *town->FindMarker(object);
    Advance(0.7);
    town->UpdateMarkers(16.0f);
    const quaternion spun = node->getRotation();
    const vector3df position = node->getPosition();

    EXPECT_EQ(town->SetMarker(object, 1), node);
    const ObjectMarker& after = *town->FindMarker(object);
    EXPECT_EQ(after.Phase, before.Phase);
    EXPECT_EQ(after.Speed, before.Speed);
    EXPECT_EQ(node->getRotation(), spun);
    EXPECT_EQ(node->getPosition(), position);
    EXPECT_EQ(town->m_LockPool.GetUsedCount(), 1u);

    tessel::scene::ISceneNode* coin = town->SetMarker(object, 3);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(NameOf(coin), "dummy.bdae");
    EXPECT_EQ(town->m_LockPool.GetUsedCount(), 0u);
    EXPECT_EQ(node->getParent(), nullptr);
    // One slot serves the object throughout.
    EXPECT_EQ(town->m_Markers.size(), 1u);
}

// Sixteen buildings with ready coins: sixteen records, fifteen bubble
// clips shown in sort order, and none for the sixteenth.
TEST_F(TycoonMarkersTest, SixteenReadyBuildingsShowFifteenBubbles)
{
    HostTycoonMovie();
    MarkerTown* town = PushTown();
    for (int i = 0; i < 16; ++i) {
        Put("BDG_COINS",
            vector3df(-6.0f + 4.0f * static_cast<float>(i % 4), 0.0f, -6.0f + 4.0f * static_cast<float>(i / 4)), 1.0f);
    }
    town->RefreshCollectMarkers();
    Frame(*town);
    const std::vector<DataManager::BubbleRecord>& bubbles = Bubbles();
    ASSERT_EQ(bubbles.size(), 16u);
    for (size_t i = 1; i < bubbles.size(); ++i) {
        EXPECT_LE(int64_t(bubbles[i - 1].Y) * 16384 + bubbles[i - 1].X, int64_t(bubbles[i].Y) * 16384 + bubbles[i].X);
    }
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        const DataManager::BubbleRecord& record = bubbles[static_cast<size_t>(i)];
        EXPECT_EQ(record.Kind, 0);
        EXPECT_EQ(record.Icon, "coin");
        EXPECT_TRUE(Flash()->IsVisible(kTycoon, ClipName(i).c_str()));
        EXPECT_EQ(ClipPosition(ClipName(i)), StagePoint(record));
        swfcore::CharacterHandle icon = Flash()->GetCharacterHandle(kTycoon, (ClipName(i) + ".icon").c_str());
        EXPECT_EQ(icon.getCurrentFrame(), icon.getFrameByLabel("coin"));
    }
    const DataManager::BubbleRecord& last = bubbles.back();
    for (int i = 0; i < 15; ++i) {
        EXPECT_NE(ClipPosition(ClipName(i)), StagePoint(last)) << i;
    }

    // With one bubble left the other clips hide at the corner.
    town->ReleaseAllMarkers();
    TycoonObject* upgrading = Put("BDG_PLAIN", vector3df(0.0f, 0.0f, 0.0f));
    upgrading->SetUpgradeStart(kNow);
    town->SetMarker(upgrading, 2);
    Frame(*town);
    ASSERT_EQ(Bubbles().size(), 1u);
    EXPECT_EQ(Bubbles()[0].Kind, 2);
    EXPECT_EQ(Bubbles()[0].Icon, "upgrade");
    EXPECT_TRUE(Flash()->IsVisible(kTycoon, ClipName(0).c_str()));
    EXPECT_EQ(Flash()->GetCharacterHandle(kTycoon, (ClipName(0) + ".bkg").c_str()).getCurrentFrame(), 2);
    for (int i = 1; i < 15; ++i) {
        EXPECT_FALSE(Flash()->IsVisible(kTycoon, ClipName(i).c_str())) << i;
        EXPECT_EQ(ClipPosition(ClipName(i)), std::make_pair(0.0f, 0.0f)) << i;
    }
}

// The list is sorted by row first: Y x 16384 + X.
TEST_F(TycoonMarkersTest, BubblesSortByRowThenColumn)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> given;
        std::vector<std::pair<int32_t, int32_t>> sorted;
    };
    const Row rows[] = {
        {"a higher row first", {{10, 60}, {100, 50}}, {{100, 50}, {10, 60}}},
        {"already in order", {{100, 50}, {10, 60}}, {{100, 50}, {10, 60}}},
        {"one row by column", {{300, 7}, {20, 7}, {21, 7}}, {{20, 7}, {21, 7}, {300, 7}}},
    };
    MarkerTown* town = PushTown();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bubbles().clear();
        for (const auto& [x, y] : row.given) {
            DataManager::BubbleRecord record;
            record.X = x;
            record.Y = y;
            Bubbles().push_back(record);
        }
        town->UpdateMarkers(16.0f);
        std::vector<std::pair<int32_t, int32_t>> order;
        for (const DataManager::BubbleRecord& record : Bubbles()) {
            order.emplace_back(record.X, record.Y);
        }
        EXPECT_EQ(order, row.sorted);
    }
}

// A marker projected to the design point (568, 320), the middle of screens
// of several sizes: scaled to the screen, halved from 2048 pixels across.
TEST_F(TycoonMarkersTest, BubblePositionsFollowTheViewport)
{
    struct Row {
        int32_t width;
        int32_t height;
        int32_t x;
        int32_t y;
    };
    const Row rows[] = {
        {1136, 640, 568, 320},
        {1024, 768, 512, 384},
        {2048, 1536, 512, 384},
        {2048, 1200, 512, 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        m_driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(m_driver.get(), tessel::core::dimension2di(row.width, row.height)));
        MarkerTown* town = PushTown();
        ASSERT_EQ(town->m_ScreenWidth, row.width);
        ASSERT_EQ(town->m_ScreenHeight, row.height);
        // A point on a ray through the window pixel of the design point; the
        // engine's rounding of points left of the centre may want the ray a
        // pixel aside.
        const vector2di pixel(568 * row.width / 1136, 320 * row.height / 640);
        tessel::scene::CCollisionManager* collision = m_sceneManager->getCollisionManager();
        vector3df point;
        for (int32_t x : {pixel.X, pixel.X - 1, pixel.X + 1}) {
            const tessel::core::line3df ray =
                collision->getRayFromScreenPoint(vector2di(x, pixel.Y), town->GetCamera().getNode());
            point = ray.start + (ray.end - ray.start) * 0.1f;
            if (collision->getScreenPointFromPosition(point, town->GetCamera().getNode()) == pixel) {
                break;
            }
        }
        ASSERT_EQ(collision->getScreenPointFromPosition(point, town->GetCamera().getNode()), pixel);
        TycoonObject* object = PutPoint(point);
        ASSERT_NE(town->SetMarker(object, 1), nullptr);
        Frame(*town);
        ASSERT_EQ(Bubbles().size(), 1u);
        EXPECT_EQ(Bubbles()[0].X, row.x);
        EXPECT_EQ(Bubbles()[0].Y, row.y);
        EXPECT_EQ(Bubbles()[0].Object, object);
        town->ReleaseAllMarkers();
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
        m_driver->popRenderTarget();
    }
}

// The garage hint shows for less than five seconds of the game's clock.
TEST_F(TycoonMarkersTest, TheGarageHintShowsForFiveSeconds)
{
    struct Row {
        int64_t age;
        bool shown;
    };
    const Row rows[] = {{0, true}, {4999, true}, {5000, false}, {20000, false}};
    HostTycoonMovie();
    MarkerTown* town = PushTown();
    TycoonObject* character = Put("char_HASK_01", vector3df(1.0f, 0.0f, 1.0f));
    UserData::GetInstance()->ClearOwnedVehicles();
    Advance(30.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.age);
        Flash()->SetVisible(kTycoon, "mc_bubbles.GotoGarage", !row.shown);
        DataManager* data = DataManager::GetInstance();
        data->m_GarageBubbleObject = character;
        data->m_GarageBubbleTime = std::llround(GS_StateBase::GetTime() * 1000.0) - row.age;
        Frame(*town);
        EXPECT_EQ(Flash()->IsVisible(kTycoon, "mc_bubbles.GotoGarage"), row.shown);
    }
    // Without an object there is no hint, however recent.
    DataManager::GetInstance()->m_GarageBubbleObject = nullptr;
    DataManager::GetInstance()->m_GarageBubbleTime = std::llround(GS_StateBase::GetTime() * 1000.0);
    Frame(*town);
    EXPECT_FALSE(Flash()->IsVisible(kTycoon, "mc_bubbles.GotoGarage"));
}

// The coin burst drops its coin past 0.3 of its clip and releases itself at
// the clip's end.
TEST_F(TycoonMarkersTest, TheCoinBurstDropsItsCoinAndEnds)
{
    MarkerTown* town = PushTown();
    TycoonObject* object = Put("BDG_COINS", vector3df(2.0f, 0.0f, 2.0f));
    tessel::scene::ISceneNode* burst = town->SetMarker(object, 5);
    ASSERT_NE(burst, nullptr);
    boost::intrusive_ptr<tessel::scene::ISceneNode> held = burst;
    EXPECT_EQ(held->getParent(), object->GetSceneNode());
    EXPECT_EQ(held->getScale(), vector3df(0.1f, 0.1f, 0.1f));
    town->UpdateMarkers(16.0f);
    ASSERT_EQ(town->FindMarker(object)->Type, 6);

    struct Row {
        float ms;
        bool coin;
        bool marked;
    };
    // Steps of the scene's clock from the burst's start (a one-second clip).
    const Row rows[] = {
        {200.0f, true, true}, {90.0f, true, true}, {20.0f, false, true}, {300.0f, false, true}, {400.0f, false, false}};
    float elapsed = 0.0f;
    for (const Row& row : rows) {
        elapsed += row.ms;
        SCOPED_TRACE(elapsed);
        m_sceneManager->update(row.ms);
        town->UpdateMarkers(16.0f);
        EXPECT_EQ(held->getSceneNodeFromName("fx_coinCollect_bdae") != nullptr, row.coin);
        EXPECT_EQ(town->FindMarker(object) != nullptr, row.marked);
    }
    EXPECT_EQ(held->getParent(), nullptr);
}

// A collection pays its amount once, its label starts at the marker's
// model, and the burst that replaces the marker keeps its turn.
TEST_F(TycoonMarkersTest, ACollectionPaysOnceFromTheMarker)
{
    struct Row {
        const char* name;
        int32_t marker;
    };
    const Row rows[] = {{"a ready coin", 3}, {"a full coin", 4}, {"no marker", 0}};
    MarkerTown* town = PushTown();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TycoonObject* object = Put("BDG_COINS", vector3df(5.0f, 0.0f, 5.0f), 1.0f);
        vector3df start = object->GetSceneNode()->getAbsolutePosition();
        start.Y = object->GetSceneNode()->getTransformedBoundingBox().getExtent().Y * 1.1f + 0.1f;
        quaternion turn;
        if (row.marker != 0) {
            tessel::scene::ISceneNode* node = town->SetMarker(object, row.marker);
            ASSERT_NE(node, nullptr);
            Advance(0.4);
            town->UpdateMarkers(16.0f);
            node->updateAbsolutePosition();
            start = node->getAbsoluteTransformation().getTranslation();
            turn = node->getRotation();
        }
        const int32_t coins = UserData::GetInstance()->GetCoins();
        const int labels = town->GetFlyingTexts().GetLabelCount();
        town->m_SelectedObject = object;

        town->CollectSelectedObject();

        EXPECT_EQ(UserData::GetInstance()->GetCoins(), coins + 14);
        EXPECT_FLOAT_EQ(town->m_LastCollectRatio, 1.0f);
        ASSERT_EQ(town->GetFlyingTexts().GetLabelCount(), labels + 1);
        const FlyingText::Label& label = town->GetFlyingTexts().GetLabel(labels);
        EXPECT_EQ(label.text, L" 14");
        EXPECT_EQ(label.value, 14);
        EXPECT_EQ(label.kind, 0);
        EXPECT_EQ(label.position, start);
        const ObjectMarker* burst = town->FindMarker(object);
        ASSERT_NE(burst, nullptr);
        EXPECT_EQ(burst->Type, 5);
        ASSERT_TRUE(burst->Node);
        EXPECT_EQ(NameOf(burst->Node.get()), "fx_coinEffect.bdae");
        EXPECT_EQ(burst->Node->getRotation(), turn);
        EXPECT_EQ(town->GetSelectedObject(), object);
        // Nothing is left to pay a second time.
        EXPECT_FALSE(object->HasCoinsToCollect());
        // The next row's objects are new: the builder lets go of this one.
        town->ReleaseAllMarkers();
        town->DeselectObject(true);
        TycoonObjectManager::GetInstance()->ClearObjects();
    }
}

}  // namespace tycoonmarkerstest
