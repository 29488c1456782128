// The animated effect object over written effect scenes: loading, clips,
// particle-node selection and the parameters it sets through particle
// systems that the test gives the nodes; and the copy and release order of
// the object and of an effect-set entry.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Actors/AnimatedObject.h"
#include "SceneFilesFixture.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CMaterial.h"

namespace {

using tessel::collada::CParticleSystemSceneNode;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;

// The id is what a scene's "#smoke" reference resolves to; the name is set to the same text.
bdae::ParticleSystem NamedSystem(const std::string& id)
{
    bdae::ParticleSystem system;
    system.id = id;
    system.name = id;
    return system;
}

// The parameter pointer carries no type, so the caller must name the type the parameter is stored
// as. The bytes are copied out, which makes no demand on alignment.
template <class T>
T ParameterOf(IColladaParticleSystem& system, tessel::u32 id)
{
    T value{};
    std::memcpy(&value, system.getParameterPointer(id), sizeof(value));
    return value;
}

class AnimatedObjectTest : public ::testing::Test, public scenetest::SceneFilesFixture {
protected:
    // An effect whose root lists two particle-system nodes, each given a
    // system of the test's.
    void LoadEffect(AnimatedObject& object)
    {
        // One node, "fx", refers to both systems, so their order here fixes the order of `nodes`
        // and `systems`: 0 is smoke, 1 is sparks.
        bdae::Scene scene = scenetest::sceneOf({scenetest::sceneNode(
            "fx", {scenetest::sceneInstance(9, "#smoke"), scenetest::sceneInstance(9, "#sparks")})});
        scene.particleSystems = {NamedSystem("smoke"), NamedSystem("sparks")};
        scene.animation = scenetest::movingScene().animation;
        // The borrowed animation is pointed at "fx", the node that this scene really has.
        scene.animation.channels = {"fx"};
        writeScene("effect.bdae", scene);
        object.Load("effect.bdae", sceneManager.get());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(object.GetRoot(), nullptr);
        auto* root = static_cast<tessel::collada::CRootSceneNode*>(object.GetRoot());
        ASSERT_EQ(root->getParticleSystems().size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            auto* node = static_cast<CParticleSystemSceneNode*>(root->getParticleSystems()[i]);
            systems.push_back(std::make_unique<IColladaParticleSystem>());
            // The node and the manager get plain pointers while `systems` keeps ownership. Each
            // system must therefore be taken out of both before it is destroyed, which the
            // destructor does.
            node->setParticleSystem(systems.back().get());
            CParticleSystemManager::getInstance().add(systems.back().get());
            nodes.push_back(node);
            heldNodes.emplace_back(node);
        }
    }
    // This body runs before the members are destroyed, so the nodes and the manager let go of the
    // systems while these still exist. An AnimatedObject local to a test is already gone by now;
    // `heldNodes` is what keeps the nodes alive for this.
    ~AnimatedObjectTest() override
    {
        for (CParticleSystemSceneNode* node : nodes) {
            node->setParticleSystem(nullptr);
        }
        for (auto& system : systems) {
            CParticleSystemManager::getInstance().remove(system.get());
        }
    }

    std::vector<std::unique_ptr<IColladaParticleSystem>> systems;
    std::vector<CParticleSystemSceneNode*> nodes;
    // The nodes outlive a scene the test reloads or drops, so that their
    // systems can be taken back from them above.
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> heldNodes;
};

TEST_F(AnimatedObjectTest, LoadsWithItsAnimatorAndSelectsClips)
{
    AnimatedObject object;
    LoadEffect(object);
    ASSERT_NE(object.GetAnimator(), nullptr);
    // Two clips make 0 and 1 the valid indices; -1 and 2 lie just outside and give an empty name.
    EXPECT_EQ(object.GetAnimationCount(), 2);
    EXPECT_EQ(object.GetAnimationName(1), "second");
    EXPECT_EQ(object.GetAnimationName(-1), "");
    EXPECT_EQ(object.GetAnimationName(2), "");
    object.SelectAnimation(1, true);
    tessel::collada::ITimeline* clock = object.GetAnimator()->getTimeline().get();
    EXPECT_EQ(clock->getCurrentClipIndex(), 1);
    EXPECT_TRUE(clock->isLooping());
    // An index without a clip is refused, and the clip chosen before stays current.
    object.SelectAnimation(5, false);
    EXPECT_EQ(clock->getCurrentClipIndex(), 1);
    // The clip is 500 milliseconds long, so 250 is a progress of 0.5, and the clip counts as
    // finished once the clock reaches 500.
    clock->setCurrentTime(250.0f);
    EXPECT_FLOAT_EQ(object.GetAnimationProgress(), 0.5f);
    EXPECT_FALSE(object.IsAnimationFinished());
    clock->setCurrentTime(500.0f);
    EXPECT_TRUE(object.IsAnimationFinished());

    object.Hide();
    EXPECT_FALSE(object.GetRoot()->isVisible());
    object.Show();
    EXPECT_TRUE(object.GetRoot()->isVisible());

    // A scene without animator: every load unloads first.
    writeScene("still.bdae", scenetest::sceneOf({scenetest::sceneNode("still")}));
    // The old root is given a parent so that its removal by the next Load can be seen.
    sceneManager->getRootSceneNode()->addChild(object.GetRoot());
    // Without this reference the old scene could be destroyed by the Load, and its parent could no
    // longer be asked for.
    boost::intrusive_ptr<tessel::scene::ISceneNode> old = object.GetRoot();
    object.Load("still.bdae", sceneManager.get());
    EXPECT_EQ(old->getParent(), nullptr) << "the old scene was detached";
    ASSERT_NE(object.GetRoot(), nullptr);
    // The new scene must not inherit anything from the old one: with no animator the count and the
    // progress are 0, names are empty and nothing counts as finished.
    EXPECT_EQ(object.GetAnimator(), nullptr);
    EXPECT_EQ(object.GetAnimationCount(), 0);
    EXPECT_EQ(object.GetAnimationName(0), "");
    EXPECT_EQ(object.GetAnimationProgress(), 0.0f);
    EXPECT_FALSE(object.IsAnimationFinished());
    EXPECT_FALSE(object.SelectParticleNode(0));
    EXPECT_EQ(object.GetMaxParticleCount(), 0u);
}

TEST_F(AnimatedObjectTest, SelectsParticleNodesByIndexAndNameTail)
{
    AnimatedObject object;
    LoadEffect(object);
    EXPECT_TRUE(object.SelectParticleNode(0));
    EXPECT_EQ(object.GetSelectedParticleNode(), nodes[0]);
    EXPECT_TRUE(object.SelectParticleNode(1));
    // A failed selection also clears the one before it: node 1 was selected, and afterwards there
    // is none.
    EXPECT_FALSE(object.SelectParticleNode(2));
    EXPECT_EQ(object.GetSelectedParticleNode(), nullptr);
    EXPECT_FALSE(object.SelectParticleNode(-1));

    const struct {
        const char* first;
        const char* second;
        const char* text;
        int selected;  // -1: none
    } cases[] = {
        {"Smoke_01", "other", "01", 0},       {"other", "smoke_01", "01", 1}, {"01_smoke", "other", "01", -1},
        {"Smoke_01", "other", "SMOKE_01", 0}, {"Smoke_01", "other", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second + " / " + c.text);
        nodes[0]->setName(c.first);
        nodes[1]->setName(c.second);
        // Node 0 is selected first, so the rows that expect none also show that a failed search
        // drops the old selection.
        object.SelectParticleNode(0);
        EXPECT_EQ(object.SelectParticleNodeByName(c.text), c.selected >= 0);
        EXPECT_EQ(object.GetSelectedParticleNode(),
                  c.selected >= 0 ? static_cast<tessel::scene::ISceneNode*>(nodes[static_cast<size_t>(c.selected)])
                                  : nullptr);
    }
    object.SelectParticleNode(1);
    // Only the object's selection goes; the node keeps its parent, as the last check shows.
    object.ClearSelection();
    EXPECT_EQ(object.GetSelectedParticleNode(), nullptr);
    EXPECT_EQ(nodes[1]->getParent(), object.GetRoot()->getSceneNodeFromName("fx").get()) << "stays in the scene";
}

TEST_F(AnimatedObjectTest, SetsTheParametersOfEverySystem)
{
    AnimatedObject object;
    LoadEffect(object);
    // Parameter 11 is set to 1 here so that the zeroing further down makes a visible change.
    object.SetParticleParametersUnit();
    for (auto& system : systems) {
        EXPECT_EQ(ParameterOf<float>(*system, 11), 1.0f);
        EXPECT_EQ(ParameterOf<float>(*system, 12), 0.0f);
        EXPECT_EQ(ParameterOf<float>(*system, 13), 0.0f);
    }
    object.ZeroParticleParameters();
    for (auto& system : systems) {
        EXPECT_EQ(ParameterOf<float>(*system, 11), 0.0f);
    }
    object.SetParticleFlag(1);
    for (auto& system : systems) {
        EXPECT_EQ(ParameterOf<tessel::u8>(*system, 43), 1);
    }
    boost::intrusive_ptr<tessel::video::CMaterial> material;
    // A null material is accepted and leaves the node without one.
    object.SetParticleMaterial(material.get());
    EXPECT_EQ(nodes[0]->getMaterial(0), nullptr);

    // The limit of the selected system against the most live particles.
    const int32_t limit = 3;
    // The limit is written straight into the second system, so the 0 expected next comes from the
    // missing selection and not from an unset limit.
    std::memcpy(systems[1]->getParameterPointer(14), &limit, sizeof(limit));
    EXPECT_EQ(object.GetSelectedParticleLimit(), 0) << "nothing selected";
    object.SelectParticleNode(1);
    EXPECT_EQ(object.GetSelectedParticleLimit(), 3);
    // With 2 and 3 live particles the answer is the larger number, 3, not the sum of 5.
    systems[0]->getLiveParticles().resize(2);
    systems[1]->getLiveParticles().resize(3);
    EXPECT_EQ(object.GetMaxParticleCount(), 3u);
    // A restart empties the live particles of both systems, so the maximum falls to 0.
    object.RestartParticles();
    EXPECT_EQ(object.GetMaxParticleCount(), 0u);

    object.HideParticleNodes();
    EXPECT_FALSE(nodes[0]->isVisible());
    EXPECT_FALSE(nodes[1]->isVisible());
    // Node 1 is still selected from above, so it alone becomes visible again; hiding the nodes did
    // not clear the selection.
    object.ShowSelected();
    EXPECT_TRUE(nodes[1]->isVisible());
    EXPECT_FALSE(nodes[0]->isVisible());

    // Taking a root restarts every system of the process but those of type 2,
    // with their batching switch off.
    const tessel::u32 keep = 2;
    // Only the second system gets type 2. Both then start with 4 live particles and the switch on,
    // so the type alone explains why the first is emptied and the second is untouched.
    std::memcpy(systems[1]->getParameterPointer(3), &keep, sizeof(keep));
    systems[0]->getLiveParticles().resize(4);
    systems[1]->getLiveParticles().resize(4);
    *static_cast<tessel::u8*>(systems[0]->getParameterPointer(90)) = 1;
    *static_cast<tessel::u8*>(systems[1]->getParameterPointer(90)) = 1;
    // The root passed in is the one already held; the restart happens all the same.
    object.SetRoot(object.GetRoot());
    EXPECT_TRUE(systems[0]->getLiveParticles().empty());
    EXPECT_EQ(ParameterOf<tessel::u8>(*systems[0], 90), 0);
    EXPECT_EQ(systems[1]->getLiveParticles().size(), 4u);
    EXPECT_EQ(ParameterOf<tessel::u8>(*systems[1], 90), 1);
}

// An object that has loaded nothing must accept every one of these calls: selections fail, counts
// are 0, and Unload leaves the root null.
TEST_F(AnimatedObjectTest, WithoutRootEverythingIsNeutral)
{
    AnimatedObject object;
    EXPECT_FALSE(object.SelectParticleNode(0));
    EXPECT_FALSE(object.SelectParticleNodeByName("01"));
    EXPECT_EQ(object.GetMaxParticleCount(), 0u);
    EXPECT_EQ(object.GetSelectedParticleLimit(), 0);
    object.HideParticleNodes();
    object.RestartParticles();
    object.ZeroParticleParameters();
    object.Show();
    object.Unload();
    EXPECT_EQ(object.GetRoot(), nullptr);
}

// Reference-counted objects that write down when they are taken and let go.
class RecordingNode : public tessel::scene::CEmptySceneNode {
public:
    // The log is held by reference, so it must outlive the node. The tests declare it before
    // anything that can hold one.
    RecordingNode(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // Runs when the last reference goes, so the position of the entry in the log shows when that
    // happened.
    ~RecordingNode() override { m_log.push_back("delete " + m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

class RecordingAnimator : public tessel::scene::ISceneNodeAnimator {
public:
    explicit RecordingAnimator(std::vector<std::string>& log) : m_log(log) {}
    ~RecordingAnimator() override { m_log.push_back("delete animator"); }
    // Empty because only the animator's lifetime is tested, not its effect.
    void animateNode(tessel::scene::ISceneNode* /*node*/, tessel::f32 /*timeMs*/) override {}

private:
    std::vector<std::string>& m_log;
};

TEST(AnimatedObjectRecordTest, DestructionReleasesTheAnimatorBeforeTheNode)
{
    std::vector<std::string> log;
    {
        AnimatedObject object;
        {
            boost::intrusive_ptr<tessel::scene::ISceneNode> node(new RecordingNode(log, "node"));
            boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> animator(new RecordingAnimator(log));
            // The animator is attached before SetRoot, because the object takes its animator from
            // the node it is given.
            node->addAnimator(animator.get());
            object.SetRoot(node);
            // Only the object holds them now.
            node->removeAnimators();
        }
        // The local pointers are gone and the node has dropped its animator, so an empty log
        // proves that the object holds both.
        EXPECT_TRUE(log.empty());
    }
    // Leaving the scope destroyed the object, and the order of the entries is the order in which
    // it let go.
    EXPECT_EQ(log, (std::vector<std::string>{"delete animator", "delete node"}));
}

TEST(AnimatedObjectRecordTest, CopiesTakeAndReleaseInOrder)
{
    std::vector<std::string> log;
    // The plain pointers are for reading the reference count without changing it; the two
    // intrusive pointers below do the owning.
    auto* node = new RecordingNode(log, "node");
    auto* second = new RecordingNode(log, "second");
    boost::intrusive_ptr<tessel::scene::ISceneNode> keepNode(node);
    boost::intrusive_ptr<tessel::scene::ISceneNode> keepSecond(second);
    {
        AnimatedObject original;
        original.SetRoot(keepNode);
        original.SelectParticleNode(0);  // no list: nothing selected
        // Taken after SetRoot, so it already includes the reference of `original`; the later
        // checks count only what the copies add.
        const int before = node->getReferenceCount();
        {
            // A copy shares the node and does not clone it: the count rises by exactly one, and
            // falls back when the copy ends.
            AnimatedObject copy(original);
            EXPECT_EQ(copy.GetRoot(), node);
            EXPECT_EQ(copy.GetAnimator(), nullptr) << "null stays null";
            EXPECT_EQ(node->getReferenceCount(), before + 1);
        }
        EXPECT_EQ(node->getReferenceCount(), before);

        ActorEffectSet effects;
        // The index operator first creates an empty entry and then assigns to it; after that the
        // entry holds one reference of its own.
        effects["burst"] = original;
        EXPECT_EQ(node->getReferenceCount(), before + 1);
        // Copying the set copies its entry, so the count is now two above the start, one for each
        // set.
        ActorEffectSet copied = effects;
        EXPECT_EQ(copied.at("burst").GetRoot(), node);
        EXPECT_EQ(node->getReferenceCount(), before + 2);
    }
    // Both sets and the original have ended, so only `keepNode` is left. A reference leaked or
    // released twice by a copy would show here.
    EXPECT_EQ(node->getReferenceCount(), 1);
    // Dropping the last references one after the other fixes the order of the two log entries.
    keepNode = nullptr;
    keepSecond = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"delete node", "delete second"}));
}

}  // namespace
