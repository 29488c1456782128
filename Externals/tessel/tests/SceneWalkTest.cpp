/*
 * Runs the scene visitors through walkSubtree over a five-node tree and checks the number of nodes
 * it returns against what the visitor did. The nodes write their animation calls to a log shared
 * by the tree, and their flags and positions show which parts a visitor touched. A node whose
 * children are skipped still counts as visited, so the returned number can be larger than the
 * number of log entries.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "SceneTestKit.h"
#include "tessel/scene/SceneWalkVisitors.h"
#include "tessel/scene/walkSubtree.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

using tesseltest::CLogNode;
using tesseltest::LogNodePtr;

// root -> a -> (a1 -> a11), b
struct SWalkTree {
    // The log stands above the nodes because they are given its address; being destroyed last, it
    // outlives the tree's own pointers to them.
    std::vector<std::string> log;
    LogNodePtr root{new CLogNode("root", &log)};
    LogNodePtr a{new CLogNode("a", &log)};
    LogNodePtr a1{new CLogNode("a1", &log)};
    LogNodePtr a11{new CLogNode("a11", &log)};
    LogNodePtr b{new CLogNode("b", &log)};

    SWalkTree()
    {
        root->addChild(a.get());
        a->addChild(a1.get());
        a1->addChild(a11.get());
        root->addChild(b.get());
        // Emptied last, so a test sees only entries made after the tree was built.
        log.clear();
    }
    std::vector<CLogNode*> all() { return {root.get(), a.get(), a1.get(), a11.get(), b.get()}; }
};

TEST(SceneWalk, ARootWithoutChildrenCountsOne)
{
    LogNodePtr root(new CLogNode("alone"));
    SAnimateVisitor animate{16.0f, false};
    SAnimatePostVisitor post{16.0f};
    // The name differs in case from the node's, so finding it shows that the comparison ignores
    // case.
    SFindByNameVisitor find{{"ALONE"}};
    EXPECT_EQ(walkSubtree(root.get(), animate), 1);
    EXPECT_EQ(walkSubtree(root.get(), post), 1);
    EXPECT_EQ(walkSubtree(root.get(), find), 1);
    EXPECT_EQ(find.found, root.get());
    EXPECT_EQ(walkSubtree(static_cast<ISceneNode*>(nullptr), post), 0);
}

TEST(SceneWalk, AnimateSkipsHiddenSubtreesUnlessForcedAndClearsTheDirtyMarks)
{
    SWalkTree tree;
    tree.a1->setVisible(false);
    tree.log.clear();
    SAnimateVisitor animate{16.0f, false};
    EXPECT_EQ(walkSubtree(tree.root.get(), animate), 4);  // a11 not reached
    // The hidden a1 is among the four visited nodes but is not animated; its dirty mark is cleared
    // all the same, as the loop below checks.
    EXPECT_EQ(tree.log, (std::vector<std::string>{"animate root 16", "animate a 16", "animate b 16"}));
    for (CLogNode* node : {tree.root.get(), tree.a.get(), tree.a1.get(), tree.b.get()}) {
        EXPECT_EQ(node->getFlags() & ESNF_ABSOLUTE_DIRTY, 0u) << node->getName();
    }
    // Below the skipped node nothing was touched.
    EXPECT_NE(tree.a11->getFlags() & ESNF_ABSOLUTE_DIRTY, 0u);

    tree.log.clear();
    SAnimateVisitor forced{8.0f, true};
    EXPECT_EQ(walkSubtree(tree.root.get(), forced), 5);
    EXPECT_EQ(tree.log.size(), 5u);
    EXPECT_EQ(tree.a11->getFlags() & ESNF_ABSOLUTE_DIRTY, 0u);
    EXPECT_FALSE(isSceneGraphLocked());
}

TEST(SceneWalk, TransformWalkVisitsUpdatingNodesAndPropagatesChanges)
{
    SWalkTree tree;
    tree.a->setFlagBits(ESNF_UPDATE_ENABLED, false);
    tree.root->setPosition(core::vector3df(0, 5, 0));
    SUpdateAbsolutePositionVisitor walk{false};
    EXPECT_EQ(walkSubtree(tree.root.get(), walk), 3);  // root, a (skipped), b
    // b has no offset of its own and takes root's (0, 5, 0), while a, with updating switched off,
    // stays at the origin.
    EXPECT_EQ(tree.b->getAbsolutePosition(), core::vector3df(0, 5, 0));
    EXPECT_EQ(tree.a->getAbsolutePosition(), core::vector3df(0, 0, 0));

    SUpdateAbsolutePositionVisitor forced{true};
    tree.root->setPosition(core::vector3df(0, 6, 0));
    EXPECT_EQ(walkSubtree(tree.root.get(), forced), 5);
    EXPECT_EQ(tree.a11->getAbsolutePosition(), core::vector3df(0, 6, 0));
    for (CLogNode* node : tree.all()) {
        EXPECT_EQ(node->getFlags() & ESNF_ABSOLUTE_DIRTY, 0u) << node->getName();
    }
}

TEST(SceneWalk, PostAnimationStaysOutOfHiddenSubtreesAndCollectSeesAll)
{
    SWalkTree tree;
    tree.a->setVisible(false);
    // Even without the skip flag the hidden a keeps the walk out of its children, which leaves
    // root, a and b.
    tree.a->setFlagBits(ESNF_SKIP_WHEN_HIDDEN, false);
    SAnimatePostVisitor post{1.0f};
    EXPECT_EQ(walkSubtree(tree.root.get(), post), 3);

    std::vector<boost::intrusive_ptr<ISceneNode>> out;
    SCollectByTypeVisitor collect{ESNT_EMPTY, &out};
    EXPECT_EQ(walkSubtree(tree.root.get(), collect), 5);
    EXPECT_EQ(out.size(), 5u);
}

TEST(SceneWalk, LeavingANodeWithoutTheLockIsReported)
{
    SWalkTree tree;
    zktest::AssertRecorder asserts;
    checkSceneGraphLockedInWalk();
    EXPECT_EQ(asserts.count, 1);
    // No node has this id, so the search runs through the whole tree, and the count of 1 from the
    // direct call must not grow.
    SFindByIdVisitor find{{12345}};
    EXPECT_EQ(walkSubtree(tree.root.get(), find), 5);
    EXPECT_EQ(asserts.count, 1);
}

}  // namespace
}  // namespace tessel::scene
