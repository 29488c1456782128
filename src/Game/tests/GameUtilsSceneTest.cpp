// Scene loading through the game's factories, the clip functions and the
// node operations, on scenes written with the ".bdae" writer.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/GameUtils.h"
#include "SceneFilesFixture.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/IMeshSceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace {

using GameUtils::SceneNodePtr;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;

// The files fixture brings the scene writer, the scene manager and its root; the two helpers load
// the moving scene and reach its clock.
class GameUtilsSceneTest : public ::testing::Test, public scenetest::SceneFilesFixture {
protected:
    // The scene with its animator, inside the scene manager.
    SceneNodePtr loadMoving(bool withClips = true)
    {
        // The file has to be written first, since the load finds it by name. Without clips the
        // scene still has its animator.
        writeScene("moving.bdae", scenetest::movingScene(withClips));
        SceneNodePtr scene = GameUtils::LoadNamedScene("moving.bdae", sceneManager.get());
        // A failed load is returned as null and attached to nothing, so each caller asserts the
        // result before using it.
        if (scene) {
            root()->addChild(scene.get());
        }
        return scene;
    }
    static tessel::collada::ITimeline* timeline(const SceneNodePtr& node)
    {
        // Needs a node with an animator, as the result is dereferenced unchecked. The pointer is
        // only borrowed: the caller keeps the scene alive while using it.
        return GameUtils::GetFirstAnimator(node)->getTimeline().get();
    }
};

TEST_F(GameUtilsSceneTest, StaticScenesGetBoundStaticBuffers)
{
    bdae::Scene scene = scenetest::sceneOf({scenetest::sceneNode("box", {scenetest::sceneInstance(3, "#quad")})});
    // The geometry's id is what the instance's "#quad" refers to, without the hash.
    scene.geometries = {{"quad", scenetest::unitQuad()}};
    writeScene("static.bdae", scene);

    const SceneNodePtr loaded = GameUtils::LoadScene("static.bdae", sceneManager.get());
    ASSERT_TRUE(loaded);
    std::vector<boost::intrusive_ptr<ISceneNode>> meshNodes;
    loaded->getSceneNodesFromType(tessel::scene::makeSceneNodeType('d', 'a', 'e', 'm'), meshNodes);
    // One instance in the scene must give exactly one mesh node; the assertion also guards the
    // index below.
    ASSERT_EQ(meshNodes.size(), 1u);
    auto* meshNode = dynamic_cast<tessel::scene::IMeshSceneNode*>(meshNodes[0].get());
    ASSERT_NE(meshNode, nullptr);
    auto* mesh = dynamic_cast<tessel::collada::CColladaMesh*>(meshNode->getMesh().get());
    ASSERT_NE(mesh, nullptr);
    // One expected value serves both buffers, so vertex and index data must end up with equal
    // descriptors.
    const tessel::collada::SBufferDescriptor bound{0, true, 6};
    EXPECT_EQ(mesh->getVertexBufferDescriptor(), bound);
    EXPECT_EQ(mesh->getIndexBufferDescriptor(), bound);
    EXPECT_TRUE(GameUtils::GetAnimationProgress(loaded) == 0.0f) << "no animator";
    // A file that is not there gives a null scene.
    EXPECT_FALSE(GameUtils::LoadScene("missing.bdae", sceneManager.get()));
}

TEST_F(GameUtilsSceneTest, NamedScenesAndInstancesCarryTheFileName)
{
    writeScene("moving.bdae", scenetest::movingScene());
    const SceneNodePtr named = GameUtils::LoadNamedScene("moving.bdae", sceneManager.get());
    ASSERT_TRUE(named);
    EXPECT_EQ(named->getName(), "moving.bdae");
    EXPECT_TRUE(GameUtils::GetFirstAnimator(named));

    std::vector<SceneNodePtr> roots;
    EXPECT_TRUE(GameUtils::LoadSceneInstances(roots, "moving.bdae", sceneManager.get(), 3));
    ASSERT_EQ(roots.size(), 3u);
    // The set merges equal pointers, so a size of 3 shows that no two entries share a root.
    EXPECT_EQ(std::set<ISceneNode*>({roots[0].get(), roots[1].get(), roots[2].get()}).size(), 3u);
    for (const SceneNodePtr& r : roots) {
        EXPECT_EQ(r->getName(), "moving.bdae");
    }
    // The first construction that builds nothing ends the list.
    std::vector<SceneNodePtr> none;
    // A count of 2 with nothing to build fails and leaves the list empty, while a count of 0 below
    // succeeds because nothing was asked for.
    EXPECT_FALSE(GameUtils::LoadSceneInstances(none, "missing.bdae", sceneManager.get(), 2));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(GameUtils::LoadSceneInstances(none, "moving.bdae", sceneManager.get(), 0));
}

TEST_F(GameUtilsSceneTest, ClipFunctionsSelectQueryAndRefuse)
{
    const SceneNodePtr scene = loadMoving();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(GameUtils::GetFirstAnimator(scene));
    tessel::collada::ITimeline* clock = timeline(scene);
    // Two clips make 0 and 1 the valid indices for the steps below.
    ASSERT_EQ(clock->getClipCount(), 2);

    EXPECT_TRUE(GameUtils::SetAnimationClip(scene, 1, true));
    EXPECT_EQ(GameUtils::GetAnimationClip(scene), 1);
    EXPECT_TRUE(clock->isLooping());
    // An index equal to the clip count changes nothing.
    EXPECT_FALSE(GameUtils::SetAnimationClip(scene, 2, false));
    EXPECT_FALSE(GameUtils::SetAnimationClip(scene, -1, false));
    // Both refused calls asked for no looping, so the clip still at 1 and the clock still looping
    // show that a refusal touches neither.
    EXPECT_EQ(GameUtils::GetAnimationClip(scene), 1);
    EXPECT_TRUE(clock->isLooping());
    // The current clip is not changed to again.
    EXPECT_FALSE(GameUtils::ChangeAnimationClip(scene, 1, false));
    // A real change takes the new loop flag along with the clip, which the clock shows below.
    EXPECT_TRUE(GameUtils::ChangeAnimationClip(scene, 0, false));
    EXPECT_EQ(GameUtils::GetAnimationClip(scene), 0);
    EXPECT_FALSE(clock->isLooping());

    // The first clip lasts 1000 ms, so 500 ms is a progress of 0.5 and not finished; at 1000 ms
    // the clip, which does not loop, counts as finished.
    clock->setCurrentTime(500.0f);
    EXPECT_FLOAT_EQ(GameUtils::GetAnimationProgress(scene), 0.5f);
    EXPECT_FALSE(GameUtils::IsAnimationFinished(scene));
    clock->setCurrentTime(1000.0f);
    EXPECT_TRUE(GameUtils::IsAnimationFinished(scene));

    // By name: true whether or not the name is known.
    EXPECT_TRUE(GameUtils::SetAnimationClipByName(scene, "SECOND", true));
    EXPECT_EQ(GameUtils::GetAnimationClip(scene), 1);
    // The result does not tell whether the name was found. An unknown name leaves clip 1 selected,
    // so a caller who needs to know has to ask for the clip index.
    EXPECT_TRUE(GameUtils::SetAnimationClipByName(scene, "nothing", false));
    EXPECT_EQ(GameUtils::GetAnimationClip(scene), 1);

    // Without animator every query is neutral.
    const SceneNodePtr plain(new tessel::scene::CEmptySceneNode());
    EXPECT_FALSE(GameUtils::GetFirstAnimator(plain));
    EXPECT_FALSE(GameUtils::IsAnimationFinished(plain));
    EXPECT_EQ(GameUtils::GetAnimationProgress(plain), 0.0f);
    EXPECT_FALSE(GameUtils::SetAnimationClip(plain, 0, true));
    // By name, false means that there is no animator, unlike the unknown name above, which still
    // gave true.
    EXPECT_FALSE(GameUtils::SetAnimationClipByName(plain, "first", true));
    EXPECT_EQ(GameUtils::GetAnimationClip(plain), -1);
    EXPECT_FALSE(GameUtils::ChangeAnimationClip(plain, 0, true));
    // A null node answers like a node without an animator.
    EXPECT_EQ(GameUtils::GetAnimationClip(nullptr), -1);
}

TEST_F(GameUtilsSceneTest, WithoutClipsTheClipIsMinusOne)
{
    const SceneNodePtr scene = loadMoving(false);
    ASSERT_TRUE(scene);
    // The animator is there, so the -1 below comes from the lack of clips and not from a missing
    // animator.
    ASSERT_TRUE(GameUtils::GetFirstAnimator(scene));
    EXPECT_EQ(GameUtils::GetAnimationClip(scene), -1);
    // With no clips even index 0 lies outside the range, by the same rule that refused index 2 of
    // two clips.
    EXPECT_FALSE(GameUtils::SetAnimationClip(scene, 0, true));
}

TEST_F(GameUtilsSceneTest, SampledPathsTakeEvenStepsWithoutTheEnd)
{
    const SceneNodePtr scene = loadMoving();
    ASSERT_TRUE(scene);
    const boost::intrusive_ptr<ISceneNode> mover = scene->getSceneNodeFromName("mover");
    ASSERT_TRUE(mover);
    auto animator = GameUtils::GetFirstAnimator(scene);

    std::vector<GameUtils::PathSample> samples;
    // Four samples divide the 1000 ms clip into steps of 250 ms, and sample i is taken at i * 250.
    ASSERT_TRUE(GameUtils::SampleAnimationPath(samples, scene.get(), mover.get(), animator.get(), "first", 4));
    ASSERT_EQ(samples.size(), 4u);
    // Times 0, 250, 500 and 750 ms along x from 0 to 4.
    for (size_t i = 0; i < samples.size(); ++i) {
        // The node covers 4 units in 1000 ms, so at 750 ms it stands at 3, the index of the last
        // sample. The end at x = 4 is not in the list.
        EXPECT_NEAR(samples[i].position.X, static_cast<float>(i), 1e-4) << i;
        // W of 1 means no rotation: the node only moves.
        EXPECT_NEAR(samples[i].rotation.W, 1.0f, 1e-6) << i;
    }
    // Sampling leaves the clock not looping.
    EXPECT_FALSE(timeline(scene)->isLooping());

    // Asking for no samples succeeds, and the four from the call before are cleared.
    EXPECT_TRUE(GameUtils::SampleAnimationPath(samples, scene.get(), mover.get(), animator.get(), "", 0));
    EXPECT_TRUE(samples.empty());
    // Puts entries into the list again, so that the check below proves that an unknown clip name
    // clears it as it fails.
    samples.resize(2);
    EXPECT_FALSE(GameUtils::SampleAnimationPath(samples, scene.get(), mover.get(), animator.get(), "none", 4));
    EXPECT_TRUE(samples.empty());
    // A missing scene or a missing animator is refused, not dereferenced.
    EXPECT_FALSE(GameUtils::SampleAnimationPath(samples, nullptr, mover.get(), animator.get(), "", 4));
    EXPECT_FALSE(GameUtils::SampleAnimationPath(samples, scene.get(), mover.get(), nullptr, "", 4));
}

TEST_F(GameUtilsSceneTest, NodeOperations)
{
    const SceneNodePtr scene = loadMoving();
    ASSERT_TRUE(scene);
    const boost::intrusive_ptr<ISceneNode> mover = scene->getSceneNodeFromName("mover");
    ASSERT_TRUE(mover);
    timeline(scene)->setCurrentTime(500.0f);
    // Animating now applies the pose of the current time and moves no clock.
    GameUtils::AnimateNow(scene.get());
    // Half of the 1000 ms clip is half of the 4 units, so x is 2.
    EXPECT_NEAR(mover->getPosition().X, 2.0f, 1e-4);
    EXPECT_FLOAT_EQ(timeline(scene)->getTime(), 500.0f);

    timeline(scene)->setCurrentTime(250.0f);
    // The last argument asks for the pose at once: x goes from the 2 applied earlier to 1, the
    // place at 250 ms, without a separate animate call.
    GameUtils::SetNodeVisible(scene.get(), true, true);
    EXPECT_NEAR(mover->getPosition().X, 1.0f, 1e-4);
    GameUtils::SetNodeVisible(mover.get(), false, false);
    EXPECT_FALSE(mover->isVisible());
    EXPECT_FALSE(GameUtils::AnimateAndIsVisible(mover.get()));
    GameUtils::SetNodeVisible(mover.get(), true, false);
    EXPECT_TRUE(GameUtils::AnimateAndIsVisible(mover.get()));
    // Only the top node is hidden; the mover's own flag is still true from the step above, so the
    // false answer has to come from walking up the parents.
    scene->setVisible(false);
    EXPECT_FALSE(GameUtils::AnimateAndIsVisible(mover.get())) << "an ancestor is hidden";
    EXPECT_FALSE(GameUtils::AnimateAndIsVisible(nullptr));
    scene->setVisible(true);

    boost::intrusive_ptr<ISceneNode> child(new tessel::scene::CEmptySceneNode());
    // Attached before the layer is set, so the recursion is checked over three levels.
    mover->addChild(child.get());
    GameUtils::SetRenderingLayerRecursive(scene.get(), 7);
    EXPECT_EQ(scene->getRenderingLayer(), 7);
    EXPECT_EQ(mover->getRenderingLayer(), 7);
    EXPECT_EQ(child->getRenderingLayer(), 7);

    // Starting from no rotation, the result read below is the quarter turn alone.
    child->setRotation(tessel::core::quaternion(0, 0, 0, 1));
    GameUtils::RotateQuarterTurn(child.get());
    const tessel::core::quaternion turned = child->getRotation();
    // A quaternion holds half the angle: for 90 degrees the sine and cosine of 45 are both about
    // 0.7071, and the minus sign on Y fixes the direction of the turn.
    EXPECT_NEAR(turned.Y, -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(turned.W, std::sqrt(0.5f), 1e-6);
    GameUtils::RotateQuarterTurn(nullptr);

    // The local pointer still holds the child after it leaves its parent, so its parent can be
    // read.
    GameUtils::RemoveNode(child.get());
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST(GameUtilsAngleTest, AngleInPlaneOfTheTwoAxes)
{
    const float pi = 3.14159265f;
    const struct {
        const char* name;
        vector3df v;
        float angle;
    } cases[] = {
        {"along a", vector3df(2, 0, 0), 0.0f},
        {"against a", vector3df(-1, 0, 0), pi},
        // Projected along b it vanishes; the zero vector stays as it is.
        {"along b", vector3df(0, 3, 0), pi / 2},
        {"in the plane", vector3df(1, 0, 1), pi / 4},
        {"b part dropped", vector3df(1, 5, -1), pi / 4},
    };
    // The part along b is removed before measuring: (1, 5, -1) becomes (1, 0, -1), whose cosine
    // with a is 1 / 1.414, giving pi / 4. As (1, 0, 1) gives the same, the angle carries no sign
    // and runs from 0 to pi. The vector along b leaves zero, whose product with a is 0, hence pi /
    // 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case because the call changes both axes in place; the lengths 3 and 2
        // make the normalising visible.
        vector3df a(3, 0, 0);
        vector3df b(0, 2, 0);
        vector3df out;
        EXPECT_NEAR(GameUtils::AngleInPlane(c.v, a, out, b), c.angle, 1e-5);
        // Both axes come back normalised.
        EXPECT_FLOAT_EQ(a.X, 1.0f);
        EXPECT_FLOAT_EQ(b.Y, 1.0f);
    }
}

}  // namespace
