/*
 * Checks the tree rules of scene nodes with a small box node: reference counts, refused cycles,
 * inherited visibility, absolute positions, locked iteration and the animation walk. Tests link a
 * few nodes by hand and look at counts, flags or recorded text. CBoxNode writes its animation
 * calls into a vector owned by the test, so both the visited nodes and their order can be
 * compared.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SAnimateTraversal.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zkf/core/Assert.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

class CBoxNode final : public ISceneNode {
public:
    // A null vector turns recording off, which suits the tests that do not animate.
    explicit CBoxNode(const char* name, std::vector<std::string>* animated = nullptr) : m_animated(animated)
    {
        setName(name);
    }
    u32 getType() const override { return 'b' | 'o' << 8 | 'x' << 16 | ' ' << 24; }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void onAnimate(u32 timeMs) override
    {
        if (m_animated != nullptr) {
            // An entry reads like "root@16": the name, then the time.
            std::string entry = getName();
            entry += '@';
            entry += std::to_string(timeMs);
            m_animated->push_back(entry);
        }
    }

    // Public so that a test can replace it. Writing it directly marks no flag, so it should be set
    // before the transformed box is first read.
    core::aabbox3df m_box{-1, -1, -1, 1, 1, 1};

private:
    // Not owned; it has to live as long as the node can be animated.
    std::vector<std::string>* m_animated;
};

using BoxNodePtr = boost::intrusive_ptr<CBoxNode>;

using CAssertLog = zktest::AssertRecorder;

TEST(SceneNode, ChildrenHoldOneReferenceEach)
{
    BoxNodePtr root(new CBoxNode("root"));
    BoxNodePtr child(new CBoxNode("child"));
    EXPECT_EQ(child->getReferenceCount(), 1);
    EXPECT_TRUE(root->addChild(child.get()));
    // One reference is the test's pointer and the other the parent's.
    EXPECT_EQ(child->getReferenceCount(), 2);
    EXPECT_EQ(child->getParent(), root.get());

    // Moving to another parent keeps exactly one parent reference.
    BoxNodePtr other(new CBoxNode("other"));
    // Adding to a new parent also takes the child out of the old one, so the count stays at 2
    // instead of rising to 3.
    EXPECT_TRUE(other->addChild(child.get()));
    EXPECT_EQ(child->getReferenceCount(), 2);
    EXPECT_FALSE(root->hasChildren());
    EXPECT_FALSE(root->removeChild(child.get()));

    EXPECT_TRUE(child->remove());
    EXPECT_EQ(child->getReferenceCount(), 1);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_FALSE(child->remove());
}

TEST(SceneNode, ACycleIsRefused)
{
    BoxNodePtr root(new CBoxNode("root"));
    BoxNodePtr child(new CBoxNode("child"));
    root->addChild(child.get());
    CAssertLog asserts;
    EXPECT_FALSE(child->addChild(root.get()));
    EXPECT_FALSE(root->addChild(root.get()));
    EXPECT_FALSE(root->addChild(nullptr));
    // Three calls are refused but only two reported: the cycle and the node added to itself. A
    // null child is turned down silently.
    ASSERT_EQ(asserts.messages.size(), 2u);
    EXPECT_NE(asserts.messages[0].find("\"root\" cannot become a child"), std::string::npos);
    EXPECT_EQ(root->getParent(), nullptr);
}

TEST(SceneNode, VisibilityReachesTheDescendants)
{
    BoxNodePtr root(new CBoxNode("root"));
    BoxNodePtr a(new CBoxNode("a"));
    BoxNodePtr a1(new CBoxNode("a1"));
    BoxNodePtr b(new CBoxNode("b"));
    root->addChild(a.get());
    a->addChild(a1.get());
    root->addChild(b.get());

    root->setVisible(false);
    EXPECT_FALSE(root->isTrulyVisible());
    for (const BoxNodePtr& node : {a, a1, b}) {
        // The nodes' own flags stay on; only the state inherited from the root has changed.
        EXPECT_TRUE(node->isVisible());
        EXPECT_FALSE(node->isTrulyVisible()) << node->getName();
    }

    // A node hidden on its own stays hidden when its parent reappears.
    a->setVisible(false);
    root->setVisible(true);
    EXPECT_TRUE(b->isTrulyVisible());
    EXPECT_FALSE(a->isTrulyVisible());
    EXPECT_FALSE(a1->isTrulyVisible());
    a->setVisible(true);
    EXPECT_TRUE(a1->isTrulyVisible());

    // A node added under a hidden parent learns it.
    BoxNodePtr late(new CBoxNode("late"));
    a->setVisible(false);
    // The direct parent a1 is not hidden itself, so the new node must learn the state that comes
    // from a, one level further up.
    a1->addChild(late.get());
    EXPECT_FALSE(late->isTrulyVisible());
}

TEST(SceneNode, AbsolutePositionFromTransformationOrBox)
{
    BoxNodePtr node(new CBoxNode("node"));
    core::matrix4 transformation;
    transformation.setTranslation(core::vector3df(10, 0, 0));
    node->setAbsoluteTransformation(transformation);
    node->m_box = core::aabbox3df(0, 0, 0, 2, 4, 6);
    EXPECT_EQ(node->getAbsolutePosition(), core::vector3df(10, 0, 0));
    node->setBoundingBoxPositioning(true);
    // With box positioning the centre of the box is used: (1, 2, 3) moved by (10, 0, 0) gives (11,
    // 2, 3).
    EXPECT_EQ(node->getAbsolutePosition(), core::vector3df(11, 2, 3));
    EXPECT_EQ(node->getTransformedBoundingBox(), core::aabbox3df(10, 0, 0, 12, 4, 6));
}

TEST(SceneNode, AdvancingAChildIteratorWithoutTheLockIsReported)
{
    BoxNodePtr root(new CBoxNode("root"));
    BoxNodePtr a(new CBoxNode("a"));
    BoxNodePtr b(new CBoxNode("b"));
    root->addChild(a.get());
    root->addChild(b.get());

    CAssertLog asserts;
    std::vector<std::string> names;
    {
        SSceneGraphReadLock lock;
        for (ISceneNode& child : root->getChildren()) {
            names.push_back(child.getName());
        }
    }
    EXPECT_TRUE(asserts.messages.empty());

    ISceneNode::SChildRange children = root->getChildren();
    ISceneNode::ChildIterator position = children.begin();
    // The missing lock is reported, yet the step is still made, so the position ends at b.
    ++position;
    EXPECT_EQ(&*position, b.get());
    ASSERT_EQ(asserts.messages.size(), 1u);
    EXPECT_NE(asserts.messages[0].find("false"), std::string::npos);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(SceneNode, AnimationSkipsHiddenSubtreesUnlessForced)
{
    std::vector<std::string> animated;
    BoxNodePtr root(new CBoxNode("root", &animated));
    BoxNodePtr a(new CBoxNode("a", &animated));
    BoxNodePtr a1(new CBoxNode("a1", &animated));
    BoxNodePtr b(new CBoxNode("b", &animated));
    root->addChild(a.get());
    a->addChild(a1.get());
    root->addChild(b.get());
    a->setVisible(false);

    // Returns the number of nodes animated. Hiding a also leaves out a1, whose own flag is on, so
    // only root and b remain.
    EXPECT_EQ(SAnimateTraversal(16, false)(root), 2u);
    EXPECT_EQ(animated, (std::vector<std::string>{"root@16", "b@16"}));
    animated.clear();
    // Forced, the walk takes all four, each parent before its children.
    EXPECT_EQ(SAnimateTraversal(33, true)(root), 4u);
    EXPECT_EQ(animated, (std::vector<std::string>{"root@33", "a@33", "a1@33", "b@33"}));
    EXPECT_FALSE(isSceneGraphLocked());
}

}  // namespace
}  // namespace tessel::scene
