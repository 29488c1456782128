/*
 * Walks small node trees with the scene iterator and compares the visited nodes, the depth and the
 * calling thread's read holds with a pre-order walk. makeNode builds the trees and links a node to
 * its parent, while readHolds measures the lock between two steps. The iterator keeps one hold per
 * level it stands on, so the count must return to 0 when a walk ends, is reset or is abandoned.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CSceneNodeTreeIterator.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zkf/core/Assert.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

class CPlainNode final : public ISceneNode {
public:
    explicit CPlainNode(std::string name) { setName(name.c_str()); }
    u32 getType() const override { return 'n' | 'o' << 8 | 'd' << 16 | 'e' << 24; }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    core::aabbox3df m_box;
};

using SceneNodePtr = boost::intrusive_ptr<ISceneNode>;

SceneNodePtr makeNode(const std::string& name, ISceneNode* parent = nullptr)
{
    SceneNodePtr node(new CPlainNode(name));
    if (parent != nullptr) {
        // The parent takes a reference of its own here, so a caller may drop the returned pointer
        // while the parent keeps the child.
        parent->addChild(node.get());
    }
    return node;
}

// The read holds of the calling thread, counted by giving them back and
// taking them again.
u32 readHolds()
{
    u32 holds = 0;
    // Between this loop and the next the thread holds nothing. Taking back the same number keeps
    // the later releases of a running iterator in balance.
    while (isSceneGraphLocked()) {
        unlockSceneGraphRead();
        ++holds;
    }
    for (u32 i = 0; i < holds; ++i) {
        lockSceneGraphRead();
    }
    return holds;
}

using CAssertLog = zktest::AssertRecorder;

// root { a { a1 }, b }
struct STree {
    // Members are initialised in declaration order, so a parent must stand above its children.
    // Having a before b also sets their order in the walk.
    SceneNodePtr root = makeNode("root");
    SceneNodePtr a = makeNode("a", root.get());
    SceneNodePtr a1 = makeNode("a1", a.get());
    SceneNodePtr b = makeNode("b", root.get());
};

TEST(SceneTraversal, SingleNode)
{
    SceneNodePtr alone = makeNode("alone");
    CSceneNodeTreeIterator iterator;
    EXPECT_EQ(iterator.current(), nullptr);
    EXPECT_EQ(iterator.begin(alone.get()), alone.get());
    EXPECT_EQ(iterator.current(), alone.get());
    EXPECT_EQ(readHolds(), 1u);
    EXPECT_EQ(iterator.next(), nullptr);
    EXPECT_EQ(iterator.current(), nullptr);
    EXPECT_EQ(readHolds(), 0u);
    EXPECT_EQ(iterator.next(), nullptr);
    EXPECT_EQ(iterator.begin(nullptr), nullptr);
}

TEST(SceneTraversal, PreOrderWithOneHoldPerLevel)
{
    STree tree;
    CSceneNodeTreeIterator iterator;
    std::vector<std::string> order;
    std::vector<u32> holds;
    for (ISceneNode* node = iterator.begin(tree.root.get()); node != nullptr; node = iterator.next()) {
        order.push_back(node->getName());
        holds.push_back(readHolds());
        EXPECT_EQ(iterator.getDepth(), holds.back());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"root", "a", "a1", "b"}));
    // After a1 the walk climbs back to root's children, so the count falls from 3 to 2 at b, which
    // lies as deep as a.
    EXPECT_EQ(holds, (std::vector<u32>{1, 2, 3, 2}));
    EXPECT_EQ(readHolds(), 0u);

    // A subtree walk stays inside the subtree.
    order.clear();
    for (ISceneNode* node = iterator.begin(tree.a.get()); node != nullptr; node = iterator.next()) {
        order.push_back(node->getName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a1"}));
}

TEST(SceneTraversal, EarlyStopAndRestartGiveBackTheirHolds)
{
    STree tree;
    EXPECT_TRUE(anyNodeInSubtree(tree.root.get(), [](ISceneNode* node) { return node->getName() == "a1"; }));
    EXPECT_EQ(readHolds(), 0u);
    EXPECT_FALSE(anyNodeInSubtree(tree.a.get(), [](ISceneNode* node) { return node->getName() == "b"; }));
    EXPECT_EQ(readHolds(), 0u);

    {
        CSceneNodeTreeIterator iterator;
        iterator.begin(tree.root.get());
        iterator.next();
        iterator.next();
        EXPECT_EQ(iterator.current(), tree.a1.get());
        EXPECT_EQ(readHolds(), 3u);
        // Starting again in the middle of a walk must first give back the three holds of root, a
        // and a1, then take one for b.
        EXPECT_EQ(iterator.begin(tree.b.get()), tree.b.get());
        EXPECT_EQ(readHolds(), 1u);
        iterator.reset();
        EXPECT_EQ(readHolds(), 0u);
        EXPECT_EQ(iterator.current(), nullptr);
        iterator.begin(tree.root.get());
        // The iterator leaves its scope with two holds open, so its destructor has to return them.
        iterator.next();
    }
    EXPECT_EQ(readHolds(), 0u);
}

TEST(SceneTraversal, VisitedNodesStayAliveWhileOnTheStack)
{
    SceneNodePtr root = makeNode("root");
    ISceneNode* child = makeNode("child", root.get()).get();
    CSceneNodeTreeIterator iterator;
    iterator.begin(root.get());
    EXPECT_EQ(iterator.next(), child);
    EXPECT_EQ(child->getReferenceCount(), 2);
    iterator.reset();
    // The count is the same before and after reset, so reset gives back no reference. Removing the
    // child then takes it from 2 to 1, and the node can still be read.
    EXPECT_EQ(child->getReferenceCount(), 2);
    root->removeChild(child);
    EXPECT_EQ(child->getReferenceCount(), 1);
    EXPECT_EQ(child->getName(), "child");
}

TEST(SceneTraversal, RefusesToDescendBeyondItsStack)
{
    // root, then a chain n1 .. n40 under it, then a second child b of root.
    SceneNodePtr root = makeNode("root");
    std::vector<SceneNodePtr> chain;
    ISceneNode* parent = root.get();
    for (int i = 1; i <= 40; ++i) {
        std::string name = "n";
        name += std::to_string(i);
        chain.push_back(makeNode(name, parent));
        parent = chain.back().get();
    }
    SceneNodePtr b = makeNode("b", root.get());

    CAssertLog asserts;
    CSceneNodeTreeIterator iterator;
    std::vector<std::string> order;
    u32 deepest = 0;
    for (ISceneNode* node = iterator.begin(root.get()); node != nullptr; node = iterator.next()) {
        order.push_back(node->getName());
        deepest = std::max(deepest, iterator.getDepth());
    }
    EXPECT_EQ(deepest, CSceneNodeTreeIterator::kMaxDepth);
    // Root is at depth 1 and n32 at depth 33, the limit. Root, 32 chain nodes and b make 34; n33
    // to n40 are left out with a single message.
    ASSERT_EQ(order.size(), 34u);
    EXPECT_EQ(order[32], "n32");
    EXPECT_EQ(order[33], "b");
    ASSERT_EQ(asserts.messages.size(), 1u);
    EXPECT_NE(asserts.messages[0].find("node \"n33\" and its subtree skipped"), std::string::npos);
    EXPECT_EQ(readHolds(), 0u);
}

}  // namespace
}  // namespace tessel::scene
