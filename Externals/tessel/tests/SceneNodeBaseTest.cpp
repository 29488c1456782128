/*
 * Checks the behaviour that scene nodes share, mostly through CEmptySceneNode and the logging
 * CLogNode: the flag word, the matrices built from position, rotation and scale, cloning,
 * searches, visibility, moves between parents, attributes and threads. Each test builds its own
 * small tree, edits it, then reads back flags, matrices or log lines. An edit of a part reaches
 * the absolute matrix only when updateAbsolutePosition or its recursive form runs, so tests call
 * one of these before reading absolute results. Trees are linked with raw pointers while local
 * intrusive pointers keep the nodes alive, also after they leave a parent.
 */
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "SceneTestKit.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

using tesseltest::CLogNode;
using tesseltest::CLogProcessor;
using tesseltest::CMoveAnimator;
using tesseltest::LogNodePtr;

using EmptyPtr = boost::intrusive_ptr<CEmptySceneNode>;
using SceneNodeRef = boost::intrusive_ptr<ISceneNode>;

bool isIdentityMatrix(const core::matrix4& m)
{
    // A default-constructed matrix4 serves as the identity to compare with.
    return m == core::matrix4();
}

TEST(SceneNodeBase, ConstructionEndsWithTheIdentityShortcutsAndIdentityMatrices)
{
    EmptyPtr node(new CEmptySceneNode(7));
    // The flags are read before the matrices, because getRelativeTransformation may rebuild the
    // matrix and change flag bits as it does so.
    EXPECT_EQ(node->getFlags(), 0x1F3518u);
    EXPECT_TRUE(isIdentityMatrix(node->getAbsoluteTransformation()));
    EXPECT_TRUE(isIdentityMatrix(node->getRelativeTransformation()));
    EXPECT_EQ(node->getID(), 7);
    EXPECT_EQ(node->getCullingMode(), EAC_OFF);
    EXPECT_FALSE(node->hasRelativeTransform());
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getSceneManager(), nullptr);

    // A node made with parts that are not identity keeps only the shortcuts
    // that hold.
    boost::intrusive_ptr<ISceneNode> moved(new CLogNode("moved"));
    // Without a parent the absolute matrix equals the relative one, so a single non-zero position
    // must end all three shortcuts tested below.
    moved->setPosition(core::vector3df(1, 2, 3));
    EXPECT_TRUE(moved->updateAbsolutePosition());
    EXPECT_EQ(moved->getFlags() & (ESNF_RELATIVE_IDENTITY | ESNF_POSITION_ZERO | ESNF_ABSOLUTE_IDENTITY), 0u);
    EXPECT_EQ(moved->getAbsoluteTransformation().getTranslation(), core::vector3df(1, 2, 3));
}

// What each edit does to the flag word: bits that must be set and bits that
// must be clear afterwards, starting from a freshly made node.
struct SFlagCase {
    const char* what;
    // A lambda without captures converts to this plain function pointer, so an edit can work only
    // on the node it is given.
    void (*edit)(ISceneNode&);
    // A zero mask in either field asks for nothing, since flags & 0 is 0 for every flag word.
    u32 set;
    u32 clear;
};

TEST(SceneNodeBase, EditsFollowTheFlagTable)
{
    // The "position to zero" row shows that setting the value a part already has still marks it as
    // changed, while its shortcuts hold. The "hidden" row shows that a node's own visibility and
    // its parent's are separate bits: setVisible(false) clears the first and leaves the second.
    const SFlagCase cases[] = {
        {"position moves", [](ISceneNode& n) { n.setPosition(core::vector3df(1, 0, 0)); },
         ESNF_POSITION_CHANGED | ESNF_ABSOLUTE_DIRTY, ESNF_POSITION_ZERO | ESNF_RELATIVE_IDENTITY},
        {"position to zero", [](ISceneNode& n) { n.setPosition(core::vector3df(0, 0, 0)); },
         ESNF_POSITION_CHANGED | ESNF_POSITION_ZERO | ESNF_RELATIVE_IDENTITY, 0},
        {"rotation turns", [](ISceneNode& n) { n.setRotation(core::quaternion(0, 0.6f, 0, 0.8f)); },
         ESNF_ROTATION_CHANGED, ESNF_ROTATION_IDENTITY | ESNF_RELATIVE_IDENTITY},
        {"scale grows", [](ISceneNode& n) { n.setScale(core::vector3df(2, 2, 2)); }, ESNF_SCALE_CHANGED,
         ESNF_SCALE_ONE | ESNF_RELATIVE_IDENTITY},
        // The unit scale shortcut is back at once; the relative identity only
        // at the next rebuild.
        {"scale back to one",
         [](ISceneNode& n) {
             n.setScale(core::vector3df(2, 2, 2));
             // This read rebuilds the matrix at scale 2, so the return to 1 is an edit of an
             // already settled node.
             n.getRelativeTransformation();
             n.setScale(core::vector3df(1, 1, 1));
         },
         ESNF_SCALE_ONE | ESNF_SCALE_CHANGED, ESNF_RELATIVE_IDENTITY},
        {"scale back to one, rebuilt",
         [](ISceneNode& n) {
             n.setScale(core::vector3df(2, 2, 2));
             n.getRelativeTransformation();
             n.setScale(core::vector3df(1, 1, 1));
             // With position and rotation still at their defaults and the scale at 1 again, this
             // second rebuild can restore the relative identity, and it uses up the change bits.
             n.getRelativeTransformation();
         },
         ESNF_SCALE_ONE | ESNF_RELATIVE_IDENTITY, ESNF_PARTS_CHANGED},
        {"debug object", [](ISceneNode& n) { n.setIsDebugObject(true); }, ESNF_DEBUG_OBJECT, 0},
        {"culling", [](ISceneNode& n) { n.setAutomaticCulling(0, EAC_FRUSTUM_BOX); }, EAC_FRUSTUM_BOX, 0},
        {"hidden", [](ISceneNode& n) { n.setVisible(false); }, ESNF_PARENT_VISIBLE, ESNF_VISIBLE},
        {"box read", [](ISceneNode& n) { n.getTransformedBoundingBox(); }, 0, ESNF_BOX_DIRTY},
    };
    for (const SFlagCase& c : cases) {
        EmptyPtr node(new CEmptySceneNode);
        c.edit(*node);
        // Comparing with the mask demands every bit of it; a plain non-zero test would pass with
        // just one of them.
        EXPECT_EQ(node->getFlags() & c.set, c.set) << c.what;
        EXPECT_EQ(node->getFlags() & c.clear, 0u) << c.what;
    }
}

TEST(SceneNodeBase, UpdateAbsolutePositionRunsOnlyForDirtyNodesOrParents)
{
    EmptyPtr parent(new CEmptySceneNode);
    EmptyPtr child(new CEmptySceneNode);
    parent->addChild(child.get());
    // Settles both nodes. The child refuses its next update only if neither it nor its parent is
    // dirty.
    parent->updateAbsolutePositionRecursive(true, false);
    EXPECT_EQ(child->getFlags() & ESNF_ABSOLUTE_DIRTY, 0u);
    EXPECT_FALSE(child->updateAbsolutePosition());

    // Dirty parent: recomputed, box marked, even though nothing changed.
    parent->setFlagBits(ESNF_ABSOLUTE_DIRTY, true);
    // Reading the box clears ESNF_BOX_DIRTY, so finding the bit set after the update proves that
    // the update set it.
    child->getTransformedBoundingBox();
    EXPECT_TRUE(child->updateAbsolutePosition());
    EXPECT_NE(child->getFlags() & ESNF_BOX_DIRTY, 0u);
    EXPECT_TRUE(isIdentityMatrix(child->getAbsoluteTransformation()));

    parent->setPosition(core::vector3df(0, 10, 0));
    child->setPosition(core::vector3df(1, 0, 0));
    // The child's own (1, 0, 0) is added to the parent's (0, 10, 0), giving (1, 10, 0).
    parent->updateAbsolutePositionRecursive(true, false);
    EXPECT_EQ(child->getAbsolutePosition(), core::vector3df(1, 10, 0));
    EXPECT_EQ(child->getFlags() & ESNF_ABSOLUTE_DIRTY, 0u);

    // Alone: the parent recomputes and marks its children.
    parent->setPosition(core::vector3df(0, 20, 0));
    // With false as first argument the update stops at the parent. The dirty mark it leaves is
    // what makes the child's own later update recompute.
    parent->updateAbsolutePositionRecursive(false, false);
    EXPECT_NE(child->getFlags() & ESNF_ABSOLUTE_DIRTY, 0u);
}

TEST(SceneNodeBase, RelativeMatrixIsTranslationRotationScale)
{
    EmptyPtr node(new CEmptySceneNode);
    node->setPosition(core::vector3df(1, 2, 3));
    // A quaternion holds the sine and cosine of half the angle: for 90 degrees both are those of
    // 45 degrees, the square root of 0.5.
    node->setRotation(core::quaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));  // 90 degrees about z
    // Unequal scales make the order of the steps visible. Scaling first takes (1, 0, 0) to (2, 0,
    // 0), then (0, 2, 0), then (1, 4, 3). Turning first would stretch the vector by the y scale of
    // 3 and end at y = 5.
    node->setScale(core::vector3df(2, 3, 4));
    // This reference follows the node's own matrix: after the later move and rebuild, m holds the
    // new translation too.
    const core::matrix4& m = node->getRelativeTransformation();
    core::vector3df x(1, 0, 0);
    m.transformVect(x);
    EXPECT_NEAR(x.X, 1.0f, 1e-5f);
    EXPECT_NEAR(x.Y, 4.0f, 1e-5f);  // scaled by 2, turned onto y, moved
    EXPECT_NEAR(x.Z, 3.0f, 1e-5f);

    // Only the translation is rewritten when only the position moved.
    node->setPosition(core::vector3df(5, 5, 5));
    EXPECT_EQ(node->getRelativeTransformation().getTranslation(), core::vector3df(5, 5, 5));
    // Element 1 is the y part of the transformed x axis: length 2 from the scale, turned onto y.
    // It shows that rotation and scale outlived the move.
    EXPECT_NEAR(node->getRelativeTransformation()[1], 2.0f, 1e-5f);

    // A matrix set as relative is kept exactly and its parts read back.
    EmptyPtr copy(new CEmptySceneNode);
    // By now m carries the translation (5, 5, 5), not the first (1, 2, 3), which is why the copy's
    // position is expected there.
    copy->setRelativeTransformation(m);
    EXPECT_EQ(copy->getRelativeTransformation(), m);
    EXPECT_NEAR(copy->getScale().Y, 3.0f, 1e-5f);
    EXPECT_EQ(copy->getPosition(), core::vector3df(5, 5, 5));

    // An absolute matrix under a moved parent gives the relative parts.
    EmptyPtr parent(new CEmptySceneNode);
    parent->setPosition(core::vector3df(10, 0, 0));
    // The parent's absolute matrix must be current before the child's is set, because the child's
    // parts are worked out against it: 12 - 10 = 2 along x.
    parent->updateAbsolutePosition();
    EmptyPtr child(new CEmptySceneNode);
    parent->addChild(child.get());
    core::matrix4 absolute;
    absolute.setTranslation(core::vector3df(12, 0, 0));
    child->setAbsoluteTransformation(absolute);
    EXPECT_EQ(child->getPosition(), core::vector3df(2, 0, 0));
    EXPECT_EQ(child->getFlags() & ESNF_ABSOLUTE_IDENTITY, 0u);
}

TEST(SceneNodeBase, EmptyNodeBoxScalesAndClonesCopyTheSubtree)
{
    EmptyPtr node(new CEmptySceneNode(3));
    node->setScale(core::vector3df(2, 2, 2));
    node->updateAbsolutePosition();
    // Scale 2 doubles the node's own box, which therefore runs from -0.5 to 0.5 on each axis.
    EXPECT_EQ(node->getTransformedBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(node->getType(), makeSceneNodeType('e', 'm', 't', 'y'));

    node->setName("pivot");
    node->setPosition(core::vector3df(4, 0, 0));
    // Brings the absolute matrix up to date with the new position, so the copy is compared with a
    // settled node.
    node->updateAbsolutePosition();
    EmptyPtr child(new CEmptySceneNode(4));
    node->addChild(child.get());
    boost::intrusive_ptr<CMoveAnimator> animator(new CMoveAnimator);
    node->addAnimator(animator.get());

    SceneNodeRef copy;
    {
        // Cloning walks the children, so it is done under the read lock. The block ends the lock
        // before the copy is examined and the original released.
        SSceneGraphReadLock lock;
        copy = node->clone();
    }
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getID(), 3);
    EXPECT_EQ(copy->getName(), "pivot");
    EXPECT_EQ(copy->getPosition(), core::vector3df(4, 0, 0));
    EXPECT_EQ(copy->getAbsoluteTransformation(), node->getAbsoluteTransformation());
    EXPECT_EQ(copy->getBoundingBox(), node->getBoundingBox());
    EXPECT_EQ(copy->getFlags(), node->getFlags());
    ASSERT_TRUE(copy->getFirstChild());
    EXPECT_EQ(copy->getFirstChild()->getID(), 4);
    // Same id but another object: the child is copied, not shared between the two trees.
    EXPECT_NE(copy->getFirstChild(), child.get());
    ASSERT_EQ(copy->getAnimators().size(), 1u);
    // The copy gets its own animator, as CMoveAnimator::createClone returns a new one, so its
    // counters are separate from those of the original.
    EXPECT_NE(copy->getAnimators()[0].get(), animator.get());

    // Releasing the node detaches its animators.
    node = nullptr;
    EXPECT_EQ(animator->detached, 1);
}

TEST(SceneNodeBase, SearchesWalkThePreOrderAndIgnoreCase)
{
    LogNodePtr root(new CLogNode("root"));
    LogNodePtr car(new CLogNode("Car"));
    LogNodePtr wheel(new CLogNode("Wheel"));
    LogNodePtr other(new CLogNode("wheel"));
    root->addChild(car.get());
    car->addChild(wheel.get());
    root->addChild(other.get());
    // The root has id -1 as well, by default, which makes the later search for -1 a test of order:
    // the root is met before the wheel.
    wheel->setID(-1);
    car->setID(0);
    wheel->uid = "W-1";
    other->scope = "Town";

    // Both "Wheel" and "wheel" match. Going depth first, the wheel below the car comes before the
    // root's second child; a search level by level would return the other one.
    EXPECT_EQ(root->getSceneNodeFromName("WHEEL").get(), wheel.get());
    EXPECT_EQ(root->getSceneNodeFromName("none"), nullptr);
    EXPECT_EQ(root->getSceneNodeFromName(nullptr), nullptr);
    EXPECT_EQ(root->getSceneNodeFromUID("w-1").get(), wheel.get());
    EXPECT_EQ(root->getSceneNodeFromScopeID("TOWN").get(), other.get());
    EXPECT_EQ(root->getSceneNodeFromId(0).get(), car.get());
    EXPECT_EQ(root->getSceneNodeFromId(-1).get(), root.get());  // ids are not special
    // A search starts with the node it is called on, so ESNT_ANY returns that node itself.
    EXPECT_EQ(car->getSceneNodeFromType(ESNT_ANY).get(), car.get());
    EXPECT_EQ(root->getSceneNodeFromType(makeSceneNodeType('n', 'o', 'n', 'e')), nullptr);

    std::vector<SceneNodeRef> found;
    // CLogNode keeps the type of CEmptySceneNode, so all four nodes count, the root included.
    EXPECT_EQ(root->getSceneNodesFromType(ESNT_EMPTY, found), 4);
    EXPECT_EQ(found.size(), 4u);
    found.clear();
    EXPECT_EQ(wheel->getSceneNodesFromType(ESNT_ANY, found), 1);
    // The searches must give back any lock they took, or later edits of the tree would run into
    // it.
    EXPECT_FALSE(isSceneGraphLocked());
}

TEST(SceneNodeBase, VisibilityFlipsAreToldToTheNodesThatFlip)
{
    std::vector<std::string> log;
    LogNodePtr parent(new CLogNode("parent", &log));
    LogNodePtr hidden(new CLogNode("hidden", &log));
    hidden->setVisible(false);
    // The node was hidden on its own before it was added, so joining a visible parent flips
    // nothing and logs nothing.
    parent->addChild(hidden.get());
    EXPECT_FALSE(hidden->isTrulyVisible());
    EXPECT_TRUE(log.empty());

    LogNodePtr child(new CLogNode("child", &log));
    LogNodePtr grandchild(new CLogNode("grandchild", &log));
    child->addChild(grandchild.get());
    parent->setVisible(false);
    EXPECT_TRUE(log.empty());  // the node itself is not told
    // Joining a hidden parent turns off the whole added subtree, and the child is told before the
    // grandchild.
    parent->addChild(child.get());
    EXPECT_EQ(log, (std::vector<std::string>{"visibility child off", "visibility grandchild off"}));
    log.clear();
    // The node named "hidden" is missing from the expected log because its own flag keeps it off
    // when the parent returns.
    parent->setVisible(true);
    EXPECT_EQ(log, (std::vector<std::string>{"visibility child on", "visibility grandchild on"}));

    // "Visible" is saved as the truly visible state.
    parent->setVisible(false);
    io::CAttributes attributes;
    // The child's own flag was never switched off; false is written because its parent is hidden.
    child->serializeAttributes(&attributes);
    EXPECT_FALSE(attributes.getBool("Visible"));
}

TEST(SceneNodeBase, MovingANodeAppendsItAndTellsBothTrees)
{
    std::vector<std::string> log;
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(nullptr, nullptr));
    manager->addSceneProcessor(new CLogProcessor(&log));
    ISceneNode* root = manager->getRootSceneNode().get();
    LogNodePtr a(new CLogNode("a"));
    LogNodePtr b(new CLogNode("b"));
    LogNodePtr c(new CLogNode("c"));
    root->addChild(a.get());
    root->addChild(b.get());
    b->addChild(c.get());
    // Drops the lines written while the tree was built, so that only the move is compared.
    log.clear();

    // A detached subtree forgets its manager, so it is given it again.
    a->addChild(c.get());
    EXPECT_EQ(log, (std::vector<std::string>{"node b c", "manager c", "node a c"}));
    EXPECT_EQ(c->getParent(), a.get());
    EXPECT_EQ(c->getSceneManager(), manager.get());

    log.clear();
    // After the move b is no longer the parent, so the removal is refused and nobody is notified.
    EXPECT_FALSE(b->removeChild(c.get()));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(c->remove());
    // Losing the manager writes no "manager" line, although the node's manager is null afterwards.
    EXPECT_EQ(log, (std::vector<std::string>{"node a c"}));
    EXPECT_EQ(c->getSceneManager(), nullptr);
}

TEST(SceneNodeBase, AttributesSaveAndLoadByOptions)
{
    EmptyPtr node(new CEmptySceneNode(5));
    node->setName("crate");
    node->setCameraOffset(2.5f);
    node->setRenderingLayer(3);
    node->setAutomaticCulling(0, EAC_FRUSTUM_SIDES);

    struct SCountCase {
        const char* what;
        // Null means that no options are passed. The other cases point at locals, which have to
        // outlive the table.
        io::SAttributeReadWriteOptions* options;
        s32 count;
    };
    io::SAttributeReadWriteOptions transformOnly;
    transformOnly.Flags = kAttributeTransformOnly;
    io::SAttributeReadWriteOptions editor;
    editor.Flags = kAttributeEditorFlags;
    const SCountCase cases[] = {
        {"no options", nullptr, 11}, {"transform only", &transformOnly, 3}, {"editor", &editor, 13}};
    for (const SCountCase& c : cases) {
        // A new collection for each case keeps the counts from adding up.
        io::CAttributes attributes;
        node->serializeAttributes(&attributes, c.options);
        EXPECT_EQ(attributes.getAttributeCount(), c.count) << c.what;
    }

    io::CAttributes saved;
    node->serializeAttributes(&saved, &editor);
    EXPECT_EQ(saved.getString("Type"), "emty");
    // The stored name differs from the constant EAC_FRUSTUM_SIDES. Loading has to map this same
    // text back, so changing it would break data already saved.
    EXPECT_STREQ(saved.getEnum("AutomaticCulling"), "frustum_box_3");
    EmptyPtr loaded(new CEmptySceneNode);
    loaded->deserializeAttributes(&saved, &editor);
    EXPECT_EQ(loaded->getName(), "crate");
    EXPECT_EQ(loaded->getID(), 5);
    EXPECT_EQ(loaded->getCullingMode(), EAC_FRUSTUM_SIDES);
    EXPECT_FLOAT_EQ(loaded->getCameraOffset(), 2.5f);
    EXPECT_EQ(loaded->getRenderingLayer(), 3);

    // A rotation stored as Euler degrees is turned into a quaternion.
    io::CAttributes euler;
    euler.addVector3d("Rotation", core::vector3df(0, 90, 0));
    euler.addBool("Visible", true);
    // 90 degrees about y gives half-angle values of about 0.7071 in Y and W. The absent scale
    // replaces the 1 loaded before, so a partial collection does not leave the other parts as they
    // were.
    loaded->deserializeAttributes(&euler);
    EXPECT_NEAR(loaded->getRotation().Y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(loaded->getRotation().W, std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(loaded->getScale(), core::vector3df(0, 0, 0));  // missing reads as zero
    // Null collections are accepted in both directions; the test only requires that the calls
    // return.
    node->serializeAttributes(nullptr);
    node->deserializeAttributes(nullptr);
}

TEST(SceneNodeBase, PlainEditsOffTheManagersThreadAreReportedAndMade)
{
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(nullptr, nullptr));
    ISceneNode* root = manager->getRootSceneNode().get();
    EmptyPtr node(new CEmptySceneNode);
    // The recorder exists before the thread starts, so the reports made there are counted.
    zktest::AssertRecorder asserts;
    // addChild and removeChild are reported once each, which makes two; addChildForced is the call
    // for other threads and adds no report.
    std::thread other([&] {
        root->addChild(node.get());
        root->removeChild(node.get());
        root->addChildForced(node.get());
    });
    // The join comes before the count and the parent are read, so these reads do not race with the
    // thread.
    other.join();
    EXPECT_EQ(asserts.count, 2);
    EXPECT_EQ(node->getParent(), root);
}

TEST(SceneNodeBase, ADeepChainIsReleasedWithoutNestingTheLock)
{
    zktest::AssertRecorder asserts;
    EmptyPtr top(new CEmptySceneNode);
    ISceneNode* parent = top.get();
    for (int i = 0; i < 600; ++i) {
        // After each pass the parent holds the only reference to the new node, which also keeps
        // the raw parent pointer valid for the next pass.
        EmptyPtr node(new CEmptySceneNode(i));
        parent->addChild(node.get());
        parent = node.get();
    }
    // Dropping the top node releases the 600 below it one after another, since each is owned by
    // its parent alone. An assert raised at any depth would show in the count.
    top = nullptr;
    EXPECT_EQ(asserts.count, 0);
    EXPECT_FALSE(isSceneGraphLocked());
}

}  // namespace
}  // namespace tessel::scene
