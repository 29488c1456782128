// The builder's replace effect over the model kit's own effect files, on the
// null driver, with time given to the scene manager frame by frame: the
// animations by prefix, the skipped kinds, the shake factor and offset, the
// landing dust, the end that waits for the dust, the reward and the quest
// reports, a second effect ending the first, and a destroy ended early.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Quests/QuestManager.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptions.h"
#include "ModelSceneFixture.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "zktest/RunProgram.h"

namespace tycoonreplaceeffecttest {

using tessel::core::quaternion;
using tessel::core::vector3df;

// A node whose bounding box the test chooses.
class BoxNode final : public tessel::scene::ISceneNode {
public:
    explicit BoxNode(const vector3df& extent) : m_box(vector3df(), extent) {}
    const tessel::core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    tessel::core::aabbox3df m_box;
};

// Lets a test drive and read the effect.
class ReplaceProbe : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_CreateAnims;
    using GS_TycoonMode::m_DestroyAnims;
    using GS_TycoonMode::m_ReplaceAnim;
    using GS_TycoonMode::m_ReplaceCameraRef;
    using GS_TycoonMode::m_ReplaceCameraRefStart;
    using GS_TycoonMode::m_ReplaceDust;
    using GS_TycoonMode::m_ReplaceLanded;
    using GS_TycoonMode::m_ReplaceNode;
    using GS_TycoonMode::m_ReplacePosRef;
    using GS_TycoonMode::m_SellAnims;
    using GS_TycoonMode::m_ShakeFactor;

    // What Create and Resume do for the effect.
    void SetUp(tessel::scene::CSceneManager* scene)
    {
        m_SceneManager = scene;
        m_Driver = scene->getVideoDriver();
        SetUpReplaceEffect();
        AttachReplaceEffect();
    }
    ~ReplaceProbe() override
    {
        DetachReplaceEffect();
        UnloadReplaceEffect();
    }
};

std::vector<int32_t> Indices(const AnimationSet& set)
{
    return std::vector<int32_t>(set.indices, set.indices + set.count);
}

class TycoonReplaceEffectTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_A,6\nBDG_B,6\nSLOT_US_BDG_3X3,6\n");
        LoadList(DataManager::kElementUpgrades, "element_upgrades", "name,xp\nBDG_A_00,25\nBDG_A_01,0\nBDG_B_00,7\n");
        LoadList(DataManager::kTasks, "tasksList",
                 "name,type,target_amount,target_kind,element_type,target_name\n"
                 "T_PLACED,1,9,1,0,BDG_A\n"
                 "T_COUNT,2,9,1,0,BDG_A\n");
        LoadList(DataManager::kQuests, "questsList",
                 "name,task_1,task_2,reward_coins,reward_cash,icon_frame,prerequisite_1_kind,prerequisite_1_name,"
                 "prerequisite_2_kind,prerequisite_2_value\n"
                 "Q_BUILD,T_PLACED,T_COUNT,0,0,1,0,,0,\n");
        auto entry = std::make_unique<QuestEntry>();
        entry->name = "Q_BUILD";
        entry->progress = {0, 0};
        m_quest = entry.get();
        QuestManager::GetInstance()->AddQuestEntry(std::move(entry), true);
        cartestoptions::SetFloat("TY_shake_mid_volume", 8.0f);
        cartestoptions::SetFloat("TY_shake_hih_volume", 27.0f);
        cartestoptions::SetFloat("TY_shake_low_factor", 0.5f);
        cartestoptions::SetFloat("TY_shake_mid_factor", 1.0f);
        cartestoptions::SetFloat("TY_shake_hih_factor", 2.0f);
        Build("tycoon_replacedust_ps.json", "tycoon_replacedust_ps.bdae");
        Build("fx_Building_Special_Road_Destruction.json", "fx_Building_Special_Road_Destruction.bdae");
    }
    void TearDown() override
    {
        m_probe.reset();
        ModelSceneTest::TearDown();
    }

    // The game's motion file, or one of the test's with these clips (each
    // lifting "PosRef" by one unit and setting it down).
    ReplaceProbe* MakeProbe(const std::vector<std::string>& clips = {})
    {
        if (clips.empty()) {
            Build("tycoon_replace_ani.json", "tycoon_replace_ani.bdae");
        } else {
            std::string description =
                R"({"nodes": [{"name": "r", "children": [{"name": "PosRef"}, {"name": "CameraRef"}]}], "clips": [)";
            for (size_t i = 0; i < clips.size(); ++i) {
                description += std::string(i > 0 ? "," : "") + R"({"name": ")" + clips[i] +
                               R"(", "length": 600, "tracks": [{"node": "PosRef", "keys": [)"
                               R"({"time": 0, "position": [0, 0, 0]}, {"time": 300, "position": [0, 1, 0]},)"
                               R"({"time": 600, "position": [0, 0, 0]}]}]})";
            }
            description += "]}";
            m_folder.Write("motion.json", description);
            const zktest::CommandOutcome outcome =
                zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + (m_folder / "motion.json") +
                                   "' '" + (m_folder / "tycoon_replace_ani.bdae") + "' 2>&1");
            EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        }
        m_probe = std::make_unique<ReplaceProbe>();
        m_probe->SetUp(m_sceneManager.get());
        return m_probe.get();
    }

    // A building of the map on a node at the town's scale, its box `extent`.
    TycoonObject* Building(const std::string& name, const vector3df& grid, const vector3df& extent = {2, 1, 2})
    {
        auto object = std::make_unique<TycoonObject>(name, grid, 0u);
        boost::intrusive_ptr<tessel::scene::ISceneNode> node = new BoxNode(extent);
        node->setPosition(TycoonObject::GridToWorld(grid));
        node->setScale(vector3df(300.0f, 300.0f, 300.0f));
        m_sceneManager->getRootSceneNode()->addChild(node.get());
        object->SetSceneNode(node);
        return TycoonObjectManager::GetInstance()->AddObject(std::move(object));
    }

    // One frame: the scene moves on by 16 ms, then the effect.
    void Frame()
    {
        m_sceneManager->update(16.0f, false);
        m_probe->UpdateReplaceEffect(16.0f);
    }

    std::unique_ptr<ReplaceProbe> m_probe;
    QuestEntry* m_quest = nullptr;
};

// The animations are sorted by the start of their names, in file order;
// beyond eight of a kind the first eight are kept, and names that merely
// contain a prefix elsewhere count for nothing.
TEST_F(TycoonReplaceEffectTest, AnimationsAreSortedByPrefixAndTheFirstEightKept)
{
    struct Row {
        const char* name;
        std::vector<std::string> clips;
        std::vector<int32_t> create;
        std::vector<int32_t> sell;
        std::vector<int32_t> destroy;
    };
    const std::vector<Row> rows = {
        {"the game's file", {}, {0, 1}, {2}, {3}},
        {"mixed", {"sell_a", "create_a", "xcreate", "destroy_a", "create_b", "selling"}, {1, 4}, {0, 5}, {3}},
        {"ten creates",
         {"create_0", "create_1", "create_2", "create_3", "create_4", "create_5", "create_6", "create_7", "create_8",
          "create_9"},
         {0, 1, 2, 3, 4, 5, 6, 7},
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReplaceProbe* probe = MakeProbe(row.clips);
        EXPECT_EQ(Indices(probe->m_CreateAnims), row.create);
        EXPECT_EQ(Indices(probe->m_SellAnims), row.sell);
        EXPECT_EQ(Indices(probe->m_DestroyAnims), row.destroy);
        EXPECT_TRUE(probe->m_ReplacePosRef);
        EXPECT_TRUE(probe->m_ReplaceCameraRef);
        m_probe.reset();
    }
}

// The shake follows the node's box volume; a volume equal to a threshold
// stays below it.
TEST_F(TycoonReplaceEffectTest, TheShakeFactorFollowsTheVolumeAndAThresholdItselfStaysBelow)
{
    ReplaceProbe* probe = MakeProbe();
    const struct {
        vector3df extent;
        float factor;
    } rows[] = {
        {{1, 1, 1}, 0.5f}, {{2, 2, 2}, 0.5f}, {{2, 2, 2.5f}, 1.0f}, {{3, 3, 3}, 1.0f}, {{3, 3, 3.5f}, 2.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.extent.Z * row.extent.X * row.extent.Y);
        boost::intrusive_ptr<tessel::scene::ISceneNode> node = new BoxNode(row.extent);
        probe->StartReplaceEffect(node.get(), GS_TycoonMode::kEffectCreate);
        EXPECT_EQ(probe->m_ShakeFactor, row.factor);
        EXPECT_FALSE(node->isVisible());
        probe->FinishReplaceEffect(false);
        EXPECT_TRUE(node->isVisible());
    }
}

// A whole create effect, frame by frame: hidden until the first update,
// the shake from the camera reference, one landing burst, an end that
// waits for the last dust particle, the node back where it was, and the
// reward with the two quest reports.
TEST_F(TycoonReplaceEffectTest, AnEffectShakesLandsOnceAndEndsWhenTheDustIsGone)
{
    ReplaceProbe* probe = MakeProbe();
    TownTraceCatcher trace;
    TycoonObject* building = Building("BDG_A", vector3df(10, 0, 10));
    tessel::scene::ISceneNode* node = building->GetSceneNode();
    node->setRotation(quaternion(0.0f, 0.5f, 0.0f));
    const vector3df position = node->getPosition();
    const quaternion rotation = node->getRotation();
    probe->PlayReplaceEffect(building, GS_TycoonMode::kEffectCreate);
    ASSERT_TRUE(probe->IsReplaceTarget(building));
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(probe->m_ShakeFactor, 0.5f);

    int bursts = 0;
    uint32_t previous = 0;
    bool waitedForDust = false;
    float highest = 0.0f;
    bool shook = false;
    int frames = 0;
    while (probe->m_ReplaceNode && frames < 1000) {
        const bool finishedBefore = probe->m_ReplaceAnim.IsAnimationFinished();
        const uint32_t liveBefore = probe->m_ReplaceDust.GetMaxParticleCount();
        Frame();
        ++frames;
        if (!probe->m_ReplaceNode) {
            break;
        }
        EXPECT_TRUE(node->isVisible());
        highest = std::max(highest, node->getPosition().Y - position.Y);
        const vector3df expected =
            (probe->m_ReplaceCameraRef->getPosition() - probe->m_ReplaceCameraRefStart) * probe->m_ShakeFactor * 300.0f;
        EXPECT_EQ(probe->GetCamera().getShakeOffset(), expected);
        shook = shook || expected.getLength() > 0.0f;
        const uint32_t live = probe->m_ReplaceDust.GetMaxParticleCount();
        bursts += previous == 0 && live > 0 ? 1 : 0;
        previous = live;
        waitedForDust = waitedForDust || (finishedBefore && liveBefore > 0);
    }
    ASSERT_FALSE(probe->m_ReplaceNode) << "the effect never ended";
    EXPECT_EQ(bursts, 1);
    EXPECT_TRUE(waitedForDust);
    EXPECT_TRUE(shook);
    EXPECT_GT(highest, 150.0f);
    EXPECT_EQ(probe->m_ReplaceDust.GetMaxParticleCount(), 0u);
    EXPECT_EQ(node->getPosition(), position);
    EXPECT_EQ(node->getRotation(), rotation);
    EXPECT_EQ(node->getScale(), vector3df(300.0f, 300.0f, 300.0f));
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(probe->GetCamera().getShakeOffset(), vector3df());
    EXPECT_FALSE(probe->IsReplaceTarget(building));
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_collect_xp"), 1);
    EXPECT_EQ(m_quest->progress, (std::vector<int32_t>{1, 1}));
}

// Starting a second effect ends the first at once: its node goes back and
// its reward comes; the second runs on.
TEST_F(TycoonReplaceEffectTest, ASecondEffectRewardsTheFirstAtOnceAndRestoresItsNode)
{
    ReplaceProbe* probe = MakeProbe();
    TownTraceCatcher trace;
    TycoonObject* first = Building("BDG_A", vector3df(10, 0, 10));
    TycoonObject* second = Building("BDG_B", vector3df(20, 0, 10));
    const vector3df position = first->GetSceneNode()->getPosition();
    probe->PlayReplaceEffect(first, GS_TycoonMode::kEffectCreate);
    for (int i = 0; i < 12; ++i) {
        Frame();
    }
    ASSERT_GT(first->GetSceneNode()->getPosition().Y, position.Y);
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_collect_xp"), 0);

    probe->PlayReplaceEffect(second, GS_TycoonMode::kEffectSell);
    EXPECT_EQ(first->GetSceneNode()->getPosition(), position);
    EXPECT_TRUE(first->GetSceneNode()->isVisible());
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_collect_xp"), 1);
    EXPECT_EQ(m_quest->progress, (std::vector<int32_t>{1, 1}));
    EXPECT_TRUE(probe->IsReplaceTarget(second));
    EXPECT_FALSE(second->GetSceneNode()->isVisible());
}

// The reward's label and sound come outside the tutorial's steps 1 to 60
// and only for experience above 0; the quest reports come always.
TEST_F(TycoonReplaceEffectTest, TheRewardComesOutsideTheTutorialAndTheQuestsHearEveryEnd)
{
    ReplaceProbe* probe = MakeProbe();
    const struct {
        int32_t step;
        int32_t level;
        bool grant;
        int sounds;
    } rows[] = {
        {0, 0, true, 1}, {1, 0, true, 0}, {60, 0, true, 0}, {61, 0, true, 1}, {61, 1, true, 0}, {61, 0, false, 0},
    };
    int32_t placed = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "step " << row.step << " level " << row.level << " grant " << row.grant);
        TutorialManager::GetInstance()->SetStep(row.step);
        TycoonObject* building = Building("BDG_A", vector3df(10, 0, 10));
        building->SetLevel(row.level);
        TownTraceCatcher trace;
        probe->PlayReplaceEffect(building, GS_TycoonMode::kEffectCreate);
        Frame();
        probe->FinishReplaceEffect(row.grant);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_collect_xp"), row.sounds);
        ++placed;
        EXPECT_EQ(m_quest->progress[0], placed);
        // Counted: every building of the template on the map.
        EXPECT_EQ(m_quest->progress[1], placed);
    }
}

// A kind the motion file has no animation for is skipped: the object stays
// in view and its reward comes at once; a bare start ends at the next
// update.
TEST_F(TycoonReplaceEffectTest, AKindWithoutAnimationIsSkippedWithItsReward)
{
    ReplaceProbe* probe = MakeProbe({"create_a"});
    TownTraceCatcher trace;
    TycoonObject* building = Building("BDG_A", vector3df(10, 0, 10));
    probe->PlayReplaceEffect(building, GS_TycoonMode::kEffectSell);
    EXPECT_TRUE(building->GetSceneNode()->isVisible());
    EXPECT_FALSE(probe->m_ReplaceNode);
    EXPECT_FALSE(probe->IsReplaceTarget(building));
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_collect_xp"), 1);
    EXPECT_EQ(m_quest->progress, (std::vector<int32_t>{1, 1}));

    boost::intrusive_ptr<tessel::scene::ISceneNode> bare = new BoxNode(vector3df(1, 1, 1));
    probe->StartReplaceEffect(bare.get(), GS_TycoonMode::kEffectDestroy);
    EXPECT_TRUE(bare->isVisible());
    Frame();
    EXPECT_FALSE(probe->m_ReplaceNode);
    // Out of the file's range, an index is skipped the same way.
    probe->StartReplaceEffect(bare.get(), 5);
    EXPECT_TRUE(bare->isVisible());
    Frame();
    EXPECT_FALSE(probe->m_ReplaceNode);
    probe->PlayReplaceEffect(nullptr, GS_TycoonMode::kEffectCreate);
    EXPECT_FALSE(probe->m_ReplaceNode);
}

// A building sold (the destroy effect) whose effect ends early, as a Pause
// or a second effect ends it, is still swapped for its empty slot, once:
// it never stays on the map to be sold again.
TEST_F(TycoonReplaceEffectTest, ADestroyEndedEarlySwapsTheBuildingForItsSlotOnce)
{
    ReplaceProbe* probe = MakeProbe();
    TycoonObject* building = Building("BDG_A", vector3df(10, 0, 10));
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    const int32_t before = objects->getNumObjects("BDG_A");
    probe->PlayReplaceEffect(building, GS_TycoonMode::kEffectDestroy);
    Frame();
    Frame();
    probe->FinishReplaceEffect(true);
    EXPECT_EQ(objects->getNumObjects("BDG_A"), before - 1);
    EXPECT_EQ(objects->getNumObjects("SLOT_US_BDG_3X3"), 1);
    EXPECT_FALSE(probe->m_ReplaceNode);
    probe->FinishReplaceEffect(true);
    EXPECT_EQ(objects->getNumObjects("SLOT_US_BDG_3X3"), 1);
}

}  // namespace tycoonreplaceeffecttest
