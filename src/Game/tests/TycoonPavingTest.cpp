// The builder's town characters and paving vehicle on the null driver, over
// small models the model kit writes for the test: where the models hang,
// what each expansion state shows, and the taps on the vehicle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Core/GameUtils.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonMapManager.h"
#include "StripPathFixture.h"
#include "TycoonBuilderFixture.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "zktest/RunProgram.h"

namespace tycoonpavingtest {

using namespace tycoonbuilderfixture;
using GameUtils::SceneNodePtr;
using tessel::core::quaternion;
using tessel::core::vector2di;
using tessel::core::vector3df;

constexpr float kPi = 3.14159265f;
constexpr float kRushIconY = 2.5f;
constexpr float kCompletedIconY = 3.5f;

class PavingTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_CompletedIconModel;
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_HeroModel;
    using GS_TycoonMode::m_PavingEffectModel;
    using GS_TycoonMode::m_PavingSpin;
    using GS_TycoonMode::m_PavingVehicleModel;
    using GS_TycoonMode::m_PurchaseExpansion;
    using GS_TycoonMode::m_PurchaseKind;
    using GS_TycoonMode::m_RushIconModel;
    using GS_TycoonMode::m_TarLevel;
    using GS_TycoonMode::m_TarStripNode;
    using GS_TycoonMode::m_TarTime;
    using GS_TycoonMode::m_VillagerModels;

    // The nine in the order they load.
    std::vector<SceneNodePtr> Models() const
    {
        std::vector<SceneNodePtr> all{m_HeroModel};
        all.insert(all.end(), m_VillagerModels.begin(), m_VillagerModels.end());
        all.insert(all.end(), {m_PavingVehicleModel, m_PavingEffectModel, m_RushIconModel, m_CompletedIconModel});
        return all;
    }
};

// The files in load order; the second villager's serves twice.
const std::vector<std::string> kFiles = {
    "KORVALE_tycoon.bdae",   "char_villager_01.bdae", "char_villager_02.bdae",
    "char_villager_02.bdae", "char_villager_03.bdae", "Tarla.bdae",
    "fx_tarla.bdae",         "FX_RoadCompleted.bdae", "FX_RoadCompleted.bdae",
};

// A box on a child node that clip 0 ("idle") and clip 1 ("pave") move.
constexpr const char* kModel = R"({"library": "paving", "materials": [{"id": "grey",
  "effect": "Unlit Non Textured", "colour": [0.5, 0.5, 0.5, 1]}],
  "nodes": [{"name": "paving_root", "children": [{"name": "paving_body",
    "boxes": [{"size": [1, 1, 1], "centre": [0, 0.5, 0], "material": "grey"}]}]}],
  "clips": [
    {"name": "idle", "length": 400, "tracks": [{"node": "paving_body", "keys": [
      {"time": 0, "position": [0, 0, 0]}, {"time": 400, "position": [0, 0.1, 0]}]}]},
    {"name": "pave", "length": 400, "tracks": [{"node": "paving_body", "keys": [
      {"time": 0, "position": [0, 0, 0]}, {"time": 400, "position": [0.1, 0, 0]}]}]}]})";

// Four straight pieces along +z from z = -150 to 1050: the pieces' first
// kept nodes lie at 0, 0.3125, 0.5625 and 0.8125 of the way.
GuidePath StraightPath()
{
    return strippathfixture::StraightPath(1200.0f);
}

quaternion QuarterTurn()
{
    quaternion quarter;
    quarter.fromAngleAxis(kPi / 2.0f, vector3df(0, 1, 0));
    return quarter;
}

bool SameRotation(const quaternion& a, const quaternion& b)
{
    // q and -q turn alike.
    const float dot = a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W;
    return std::fabs(std::fabs(dot) - 1.0f) < 1e-4f;
}

bool Visible(const SceneNodePtr& node)
{
    return node && node->isVisible();
}

class TycoonPavingTest : public BuilderSceneTest {
protected:
    void SetUp() override
    {
        BuilderSceneTest::SetUp();
        cartestoptions::SetFloat("TY_EXP_rush_icon_y", kRushIconY);
        cartestoptions::SetFloat("TY_EXP_completed_icon_y", kCompletedIconY);
        // The tar follows the vehicle with these.
        cartestoptions::SetFloat("TY_EXP_tar_speed", 1.0f);
        cartestoptions::SetFloat("TY_EXP_tar_attack", 0.3f);
        cartestoptions::SetInt("TY_EXP_tar_uvlen", 4);
        cartestoptions::SetInt("TY_EXP_tar_striplen", 100);
        cartestoptions::SetFloat("TY_EXP_tar_yoffset", 1.0f);
        cartestoptions::SetFloat("TY_EXP_tar_width", 1.0f);
        cartestoptions::SetFloat("TY_EXP_tar_shd_level", 0.5f);
        cartestoptions::SetFloat("TY_EXP_tar_shd_morph", 0.5f);
        cartestoptions::SetFloat("TY_EXP_tar_shd_brighness", 1.0f);
    }

    // The test's model under each of `files`, written once by the kit.
    void WriteModels(const std::vector<std::string>& files) const
    {
        m_folder.Write("paving.json", kModel);
        const std::string model = m_folder / "paving.bdae";
        const zktest::CommandOutcome outcome = zktest::RunCommand(
            std::string("'") + MODELKIT_PROGRAM + "' build '" + (m_folder / "paving.json") + "' '" + model + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        for (const std::string& file : files) {
            std::filesystem::copy_file(model, m_folder / file, std::filesystem::copy_options::overwrite_existing);
        }
    }
    // The town over a plain screen, created and resumed, with expansion 1 on
    // the straight path in `state`.
    PavingTown* PushTown(int32_t state = 3)
    {
        auto* town = PushOverPlainState<PavingTown>();
        town->GetCamera().clearBounds();
        town->m_Expansions.assign(2, ExpansionRecord{});
        town->m_Expansions[0].State = 9;
        town->m_Expansions[1].State = state;
        // An hour's construction a minute under way: one that can be
        // rushed.
        town->m_Expansions[1].StartTime = GS_StateBase::GetWallTime() - 60.0;
        town->m_Expansions[1].EndTime = town->m_Expansions[1].StartTime + 3600.0;
        town->m_Expansions[1].Path = StraightPath();
        return town;
    }
    static void Advance(double seconds) { AdvanceEngineClock(seconds); }
};

// Each model loads from its file; the characters and the vehicle are
// scaled to the town, the effect and the icons keep their own size.
TEST_F(TycoonPavingTest, TheNineModelsLoadInOrder)
{
    WriteModels(kFiles);
    PavingTown* town = PushTown();
    const std::vector<SceneNodePtr> models = town->Models();
    ASSERT_EQ(models.size(), kFiles.size());
    for (size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        ASSERT_TRUE(models[i]);
        EXPECT_EQ(models[i]->getName(), kFiles[i]);
        const float scale = i < 6 ? 300.0f : 1.0f;
        EXPECT_EQ(models[i]->getScale(), vector3df(scale, scale, scale));
    }
    // One file, two models.
    EXPECT_NE(town->m_VillagerModels[1], town->m_VillagerModels[2]);
    EXPECT_NE(town->m_RushIconModel, town->m_CompletedIconModel);
}

// Attached: the characters and the vehicle under the map's root, the effect
// and the icons on the vehicle, and everything shown hidden.
TEST_F(TycoonPavingTest, AttachHangsTheModelsAndHidesThem)
{
    WriteModels(kFiles);
    PavingTown* town = PushTown();
    tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
    ASSERT_NE(root, nullptr);
    tessel::scene::ISceneNode* vehicle = town->m_PavingVehicleModel.get();
    for (const SceneNodePtr& character : {town->m_HeroModel, town->m_VillagerModels[0], town->m_VillagerModels[1],
                                          town->m_VillagerModels[2], town->m_VillagerModels[3]}) {
        SCOPED_TRACE(character->getName());
        EXPECT_EQ(character->getParent(), root);
        EXPECT_FALSE(character->isVisible());
    }
    EXPECT_EQ(vehicle->getParent(), root);
    EXPECT_FALSE(vehicle->isVisible());
    EXPECT_EQ(GameUtils::GetAnimationClip(town->m_PavingVehicleModel), 0);
    EXPECT_TRUE(GameUtils::GetFirstAnimator(town->m_PavingVehicleModel)->getTimeline()->isLooping());

    const SceneNodePtr& effect = town->m_PavingEffectModel;
    EXPECT_EQ(effect->getParent(), vehicle);
    EXPECT_EQ(effect->getPosition(), vector3df());
    EXPECT_EQ(effect->getRenderingLayer(), -10);
    ASSERT_NE(effect->getFirstChild(), nullptr);
    EXPECT_EQ(effect->getFirstChild()->getRenderingLayer(), -10);
    EXPECT_EQ(GameUtils::GetAnimationClip(effect), 1);
    EXPECT_TRUE(GameUtils::GetFirstAnimator(effect)->getTimeline()->isLooping());

    EXPECT_EQ(town->m_RushIconModel->getParent(), vehicle);
    EXPECT_EQ(town->m_RushIconModel->getPosition(), vector3df(0, kRushIconY, 0));
    EXPECT_FALSE(town->m_RushIconModel->isVisible());
    EXPECT_EQ(town->m_CompletedIconModel->getParent(), vehicle);
    EXPECT_EQ(town->m_CompletedIconModel->getPosition(), vector3df(0, kCompletedIconY, 0));
    EXPECT_FALSE(town->m_CompletedIconModel->isVisible());
    EXPECT_FALSE(town->m_TarStripNode);
}

// Detached the nine leave the scene and come back at the next attach;
// released they are dropped.
TEST_F(TycoonPavingTest, DetachRemovesAndReleaseDrops)
{
    WriteModels(kFiles);
    PavingTown* town = PushTown();
    town->DetachTownCharacters();
    for (const SceneNodePtr& model : town->Models()) {
        SCOPED_TRACE(model->getName());
        EXPECT_EQ(model->getParent(), nullptr);
    }
    EXPECT_FALSE(town->m_TarStripNode);

    town->AttachTownCharacters();
    EXPECT_EQ(town->m_HeroModel->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
    EXPECT_EQ(town->m_CompletedIconModel->getParent(), town->m_PavingVehicleModel.get());

    const SceneNodePtr vehicle = town->m_PavingVehicleModel;
    town->ReleaseTownCharacters();
    for (const SceneNodePtr& model : town->Models()) {
        EXPECT_FALSE(model);
    }
    EXPECT_EQ(vehicle->getParent(), nullptr) << "a released model stays in no scene";
}

// What each state shows, with the vehicle at 0.6 of the path: there it
// stands on the third piece, which begins at 0.5625.
TEST_F(TycoonPavingTest, TheStateTableRowByRow)
{
    struct Row {
        int32_t state;
        bool showRush;
        int vehicleClip;
        int effectClip;
        bool rushShown;
        bool completedShown;
        float target;
    };
    const Row rows[] = {
        {1, true, 0, 1, false, false, -1.0f},   {2, true, 0, 1, false, false, -1.0f},
        {3, true, 1, 0, true, false, 0.5625f},  {3, false, 1, 0, false, false, 0.5625f},
        {4, true, 1, 0, false, false, 0.5625f}, {5, true, 0, 1, false, true, 1.0f},
        {5, false, 0, 1, false, true, 1.0f},
    };
    WriteModels(kFiles);
    PavingTown* town = PushTown();
    const GuidePath& path = town->m_Expansions[1].Path;
    ASSERT_NEAR(path.GetLength(), 1200.0f, 1e-2f);
    const quaternion heading = path.GetRotationAt(0.6f) * QuarterTurn();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "state " << row.state << (row.showRush ? " with" : " without") << " rush");
        town->HideConstructionVisuals();
        town->m_Expansions[1].State = row.state;
        Advance(0.25);
        town->UpdateConstructionVisuals(1, 0.6f, row.showRush);

        const SceneNodePtr& vehicle = town->m_PavingVehicleModel;
        EXPECT_TRUE(vehicle->isVisible());
        EXPECT_NEAR(vehicle->getPosition().X, 0.0f, 1e-3f);
        EXPECT_NEAR(vehicle->getPosition().Y, 0.0f, 1e-3f);
        EXPECT_NEAR(vehicle->getPosition().Z, 570.0f, 1e-2f);
        EXPECT_TRUE(SameRotation(vehicle->getRotation(), heading));
        EXPECT_EQ(GameUtils::GetAnimationClip(vehicle), row.vehicleClip);
        EXPECT_EQ(GameUtils::GetAnimationClip(town->m_PavingEffectModel), row.effectClip);
        EXPECT_TRUE(GameUtils::GetFirstAnimator(vehicle)->getTimeline()->isLooping());
        EXPECT_TRUE(GameUtils::GetFirstAnimator(town->m_PavingEffectModel)->getTimeline()->isLooping());
        EXPECT_EQ(Visible(town->m_RushIconModel), row.rushShown);
        EXPECT_EQ(Visible(town->m_CompletedIconModel), row.completedShown);
        // A shown icon turns by the spin at the state's time, seen from the
        // vehicle's heading.
        const quaternion spin = town->m_PavingSpin.GetRotation(town->GetTimeInState(), heading);
        for (const SceneNodePtr& icon : {town->m_RushIconModel, town->m_CompletedIconModel}) {
            if (icon->isVisible()) {
                EXPECT_TRUE(SameRotation(icon->getRotation(), spin));
                EXPECT_TRUE(
                    SameRotation(heading * icon->getRotation(), town->m_PavingSpin.GetRotation(town->GetTimeInState())))
                    << "the icon turns in world space as the spin does";
            }
        }
        EXPECT_NEAR(town->GetTarTarget(1, 0.6f), row.target, 1e-4f);
        // The characters stay hidden whatever the state.
        EXPECT_FALSE(town->m_HeroModel->isVisible());
        for (const SceneNodePtr& villager : town->m_VillagerModels) {
            EXPECT_FALSE(villager->isVisible());
        }
    }
    // The target follows the piece under the vehicle.
    town->m_Expansions[1].State = 3;
    EXPECT_NEAR(town->GetTarTarget(1, 0.05f), 0.0f, 1e-4f);
    EXPECT_NEAR(town->GetTarTarget(1, 0.3f), 0.0f, 1e-4f) << "still on the first piece";
    EXPECT_NEAR(town->GetTarTarget(1, 0.35f), 0.3125f, 1e-4f);
    EXPECT_NEAR(town->GetTarTarget(1, 0.95f), 0.8125f, 1e-4f);
}

// A clip already playing runs on: only a change of clip restarts it.
TEST_F(TycoonPavingTest, APlayingClipIsNotRestarted)
{
    WriteModels(kFiles);
    PavingTown* town = PushTown(3);
    town->UpdateConstructionVisuals(1, 0.2f, true);
    tessel::collada::ITimeline* timeline = GameUtils::GetFirstAnimator(town->m_PavingVehicleModel)->getTimeline().get();
    ASSERT_EQ(timeline->getCurrentClipIndex(), 1);
    const float midway = (timeline->getCurrentClipStart() + timeline->getCurrentClipEnd()) / 2.0f;
    timeline->setCurrentTime(midway);
    town->UpdateConstructionVisuals(1, 0.3f, true);
    EXPECT_EQ(timeline->getTime(), midway);
    // Hidden, the clip goes back to its start.
    town->HideConstructionVisuals();
    EXPECT_EQ(timeline->getTime(), timeline->getCurrentClipStart());
    EXPECT_FALSE(town->m_PavingVehicleModel->isVisible());
}

// States outside 1 to 5 and indices without a record leave every model and
// the tar as they were.
TEST_F(TycoonPavingTest, OutsideTheTableNothingChanges)
{
    struct Row {
        const char* name;
        int32_t state;
        int32_t expansion;
    };
    const Row rows[] = {
        {"locked", 0, 1},        {"revealing", 6, 1}, {"revealed", 7, 1},  {"complete", 8, 1},
        {"the base area", 9, 0}, {"negative", -1, 1}, {"index -1", 3, -1}, {"index past the records", 3, 2},
    };
    WriteModels(kFiles);
    PavingTown* town = PushTown();
    town->m_Expansions[1].State = 5;
    town->UpdateConstructionVisuals(1, 0.2f, true);
    const SceneNodePtr& vehicle = town->m_PavingVehicleModel;
    const vector3df position = vehicle->getPosition();
    const quaternion rotation = vehicle->getRotation();
    const quaternion iconRotation = town->m_CompletedIconModel->getRotation();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.expansion == 0) {
            town->m_Expansions[0].State = row.state;
        } else {
            town->m_Expansions[1].State = row.state;
        }
        const SceneNodePtr tar = town->m_TarStripNode;
        town->m_TarLevel = 0.25f;
        town->m_TarTime = 0.5;
        Advance(0.5);
        town->UpdateConstructionVisuals(row.expansion, 0.8f, true);
        EXPECT_EQ(vehicle->getPosition(), position);
        EXPECT_EQ(vehicle->getRotation(), rotation);
        EXPECT_TRUE(vehicle->isVisible());
        EXPECT_EQ(GameUtils::GetAnimationClip(vehicle), 0);
        EXPECT_EQ(GameUtils::GetAnimationClip(town->m_PavingEffectModel), 1);
        EXPECT_TRUE(town->m_CompletedIconModel->isVisible());
        EXPECT_EQ(town->m_CompletedIconModel->getRotation(), iconRotation);
        EXPECT_FALSE(town->m_RushIconModel->isVisible());
        EXPECT_EQ(town->m_TarStripNode, tar);
        EXPECT_EQ(town->m_TarLevel, 0.25f);
        EXPECT_EQ(town->m_TarTime, 0.5);
        EXPECT_EQ(town->GetTarTarget(row.expansion, 0.8f), -1.0f);
    }
}

// Without their files the models stay null and everything goes on without
// them.
TEST_F(TycoonPavingTest, MissingModelsAreSkipped)
{
    struct Row {
        const char* name;
        std::vector<std::string> files;
    };
    const Row rows[] = {
        {"none", {}},
        {"the vehicle alone", {"Tarla.bdae"}},
        {"all but the vehicle",
         {"KORVALE_tycoon.bdae", "char_villager_01.bdae", "fx_tarla.bdae", "FX_RoadCompleted.bdae"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& file : kFiles) {
            std::filesystem::remove(m_folder / file);
        }
        WriteModels(row.files);
        PavingTown* town = PushTown();
        const std::vector<SceneNodePtr> models = town->Models();
        ASSERT_EQ(models.size(), kFiles.size());
        for (size_t i = 0; i < models.size(); ++i) {
            const bool written = std::find(row.files.begin(), row.files.end(), kFiles[i]) != row.files.end();
            EXPECT_EQ(static_cast<bool>(models[i]), written) << kFiles[i];
        }
        for (const int32_t state : {3, 5}) {
            town->m_Expansions[1].State = state;
            town->UpdateConstructionVisuals(1, 0.5f, true);
        }
        EXPECT_EQ(Visible(town->m_PavingVehicleModel), static_cast<bool>(town->m_PavingVehicleModel));
        town->HideConstructionVisuals();
        town->DetachTownCharacters();
        town->AttachTownCharacters();
        town->ReleaseTownCharacters();
        ClearStack();
    }
}

// A finger on the shown vehicle: a rush request while it paves, the reveal
// once the road is built.
TEST_F(TycoonPavingTest, ATapOnTheVehicleRushesOrReveals)
{
    WriteModels(kFiles);
    struct Row {
        int32_t state;
        int32_t purchaseKind;
        int sounds;
    };
    for (const Row row : {Row{3, 2, 0}, Row{5, 0, 1}}) {
        SCOPED_TRACE(row.state);
        PavingTown* town = PushTown(row.state);
        // An hour of works: a construction of no time offers no rush.
        town->m_Expansions[1].EndTime = town->m_Expansions[1].StartTime + 3600.0;
        town->UpdateConstructionVisuals(1, 0.5f, true);
        const SceneNodePtr& vehicle = town->m_PavingVehicleModel;
        vehicle->updateAbsolutePosition();
        const vector2di finger = Aim(*town, vehicle->getPosition() / TycoonObject::kCellUnits);
        ASSERT_TRUE(town->HitPavingVehicle(finger));
        if (town->FindExpansionInProgress() == 1) {
            TownTraceCatcher trace;
            town->HandleTap(finger, 16.0f);
            EXPECT_EQ(town->m_PurchaseKind, row.purchaseKind);
            if (row.purchaseKind != 0) {
                EXPECT_EQ(town->m_PurchaseExpansion, 1);
            }
            EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_expansion_complete"), row.sounds);
            Stack()->Update(16);
        }
        town->HideConstructionVisuals();
        EXPECT_FALSE(town->HitPavingVehicle(finger)) << "hidden, it is not there to tap";
        ClearStack();
    }
}

}  // namespace tycoonpavingtest
