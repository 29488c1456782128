// Animators attached to scenes: the animator interfaces, the binding of
// tracks to the nodes of a tree, its track lists and handle, and the motion
// relay of the bound root.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationSceneFixtures.h"
#include "MaterialFixtures.h"
#include "TestColladaAnimator.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTargetBinding.h"
#include "tessel/collada/animation/CAnimatorMotionRelay.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/collada/animation/CTrackCallbackTable.h"
#include "tessel/collada/animation/ITrackTargetExtra.h"
#include "tessel/video/CNullDriver.h"

namespace {

using namespace tessel;
using collada::CAnimationSet;
using collada::CAnimationTargetBinding;
using tesseltest::AnimatedTarget;
using tesseltest::CTestColladaAnimator;

// The id doubles as the name, so one string per node describes a whole test tree.
bdae::Node bindingNode(const std::string& id, std::vector<bdae::Node> children = {})
{
    bdae::Node node;
    node.id = id;
    node.name = id;
    node.children = std::move(children);
    return node;
}

// Scenes and animation sets meet through a file name: sceneWith writes the file and builds a tree
// from it, and setOf reads the animation back from the same file. sceneWith therefore has to run
// before setOf for a given name.
class AnimationBindingTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    AnimationBindingTest() : driver(video::createNullDriver(nullptr)) {}

    // A scene "scene.bdae" whose tree is `nodes` and whose animation
    // animates `targets`; its root, not yet animated.
    boost::intrusive_ptr<collada::CRootSceneNode> sceneWith(const std::string& name, std::vector<bdae::Node> nodes,
                                                            const std::vector<AnimatedTarget>& targets)
    {
        bdae::Scene scene;
        scene.nodeLibraries = {{"lib", "Library", std::move(nodes)}};
        scene.scenes = {{6, "#lib"}};
        scene.animation = tesseltest::animationOf(targets);
        writeScene(name, scene);
        return collada::CColladaDatabase::constructScene(name.c_str(), driver.get(), 0, nullptr);
    }
    boost::intrusive_ptr<CAnimationSet> setOf(const std::string& name) const
    {
        boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
        set->addAnimationLibrary(collada::CColladaDatabase(name.c_str()));
        // Linking comes last, once the set has its library; the tests read tracks only from linked
        // sets.
        set->link();
        return set;
    }
    // Returns a plain pointer and drops the reference the lookup gave, so the result lasts only as
    // long as the tree or another owner holds the node.
    static scene::ISceneNode* child(scene::ISceneNode* node, const char* uid)
    {
        return node->getSceneNodeFromUID(uid).get();
    }

    // A member of the fixture, so it is destroyed after the scenes, which are locals of the test
    // bodies.
    boost::intrusive_ptr<video::IVideoDriver> driver;
};

TEST_F(AnimationBindingTest, ANewAnimatorIsNamedAfterItsAddressAndUnbound)
{
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator);
    // The address is taken from the interface part of the object. With several bases that part may
    // lie at another address than the object itself, so the cast to the interface has to come
    // before the cast to void.
    char expected[32];
    std::snprintf(expected, sizeof(expected), "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(
                      static_cast<const void*>(static_cast<collada::IColladaSceneNodeAnimator*>(animator.get())))));
    EXPECT_STREQ(animator->getName(), expected);
    // "0x" and eight digits make ten characters, so a longer name shows that the address was not
    // cut to 32 bits.
    EXPECT_GT(std::string(animator->getName()).size(), 10u) << "all 64 bits of the address";
    EXPECT_EQ(animator->getBinding(), nullptr);
    EXPECT_EQ(animator->getAnimationDuration(), 0.0f);
    EXPECT_EQ(animator->getEventsCallback(), nullptr);
    EXPECT_EQ(animator->getEventsUserData(), nullptr);
    EXPECT_EQ(animator->getKind(), 0);
}

// Follows one animator across two roots. Attaching it to the second root without detaching it from
// the first replaces its binding, while detaching leaves the binding in place.
TEST_F(AnimationBindingTest, AttachingBindsThenRelaysAndDetachingKeepsTheBinding)
{
    auto first = sceneWith("first.bdae", {bindingNode("hero")}, {{"hero", 1}});
    // Both trees have a node "hero", so the tracks of first.bdae can bind in either of them.
    auto second = sceneWith("second.bdae", {bindingNode("hero")}, {{"hero", 1}});
    ASSERT_TRUE(first && second);
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator(setOf("first.bdae")));

    first->addAnimator(animator.get());
    ASSERT_NE(animator->getBinding(), nullptr);
    EXPECT_EQ(animator->boundWith, animator->getBinding().get()) << "onBind sees the new binding";
    EXPECT_EQ(animator->getBinding()->getTarget(0), child(first.get(), "hero"));
    // The cast gives null for any other kind of relay, and the assertion then stops the test
    // before the pointer is used.
    auto* relay = dynamic_cast<collada::CAnimatorMotionRelay*>(first->getMotionRelay());
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(relay->getListenerCount(), 1u);
    EXPECT_EQ(animator->calls, (std::vector<std::string>{"bind"}));

    // Held by a reference of its own, so it can still be read after the binding it belongs to has
    // been replaced. Its pointer back to the binding is what shows that the binding is gone.
    const boost::intrusive_ptr<collada::SBindingHandle> handle = animator->getBinding()->getHandle();
    second->addAnimator(animator.get());
    EXPECT_EQ(handle->Binding, nullptr) << "the first binding is gone";
    EXPECT_EQ(animator->getBinding()->getTarget(0), child(second.get(), "hero"));
    EXPECT_EQ(first->getMotionRelay(), relay) << "the first root keeps its relay";

    CAnimationTargetBinding* binding = animator->getBinding().get();
    second->removeAnimator(animator.get());
    EXPECT_EQ(animator->getBinding().get(), binding) << "detaching keeps the binding";
    // One bind for each root, then a single unbind: moving to the second root did not report an
    // unbind from the first.
    EXPECT_EQ(animator->calls, (std::vector<std::string>{"bind", "bind", "unbind"}));

    // The animator can still be applied after the unbind, and without a node; the time given must
    // arrive unchanged.
    animator->animateNode(nullptr, 5.0f);
    EXPECT_EQ(animator->appliedAt, (std::vector<f32>{5.0f}));
    // The first root was never told to let go of the animator, so it is detached here.
    first->removeAnimator(animator.get());
}

TEST_F(AnimationBindingTest, TheTimelineOperationsReachTheTimeline)
{
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator);
    boost::intrusive_ptr<collada::CTimeline> timeline(new collada::CTimeline);
    animator->setTimeline(timeline);
    EXPECT_EQ(animator->getTimeline(), timeline);
    // The timeline was given no clips, so the value itself is not fixed. The test only asks that
    // the animator and its timeline give the same answer.
    EXPECT_EQ(animator->findClip("walk"), timeline->findClip("walk"));
    animator->setClipIndex(0);
    EXPECT_EQ(animator->setClip("walk"), timeline->findClip("walk"));
    // The range has to hold the time reached: the advance of 30 stays well inside 0 to 100 and is
    // expected to arrive as it is.
    timeline->setRange(0.0f, 100.0f, true);
    animator->advanceTimeline(30.0f);
    EXPECT_FLOAT_EQ(timeline->getTime(), 30.0f);
    // getTimeline hands out the animator's own pointer by reference, so assigning to it detaches
    // the timeline. The local pointer still keeps the timeline alive.
    animator->getTimeline() = nullptr;
    EXPECT_EQ(animator->getTimeline(), nullptr) << "callers may reassign it";
}

TEST_F(AnimationBindingTest, TracksResolveByTargetKind)
{
    // The ids "a" and "b" each occur twice. In depth-first order the nodes are a, a/b, a/a and b,
    // so a search for "b" meets the nested one before the one at the top.
    auto root = sceneWith("kinds.bdae", {bindingNode("a", {bindingNode("b"), bindingNode("a")}), bindingNode("b")},
                          {{"a", 1},
                           {"b", 10},
                           {"a", 24},
                           {"missing", 1},
                           {"Tessel_MotionNode-node", 5},
                           {"cam", 14},
                           {"morph", 18},
                           {"light", 19},
                           {"emitter", 32},
                           {"mat", 115, 0, "uvOffset"}});
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator(setOf("kinds.bdae")));
    root->addAnimator(animator.get());
    const CAnimationTargetBinding& binding = *animator->getBinding();
    const CAnimationSet& set = *animator->getAnimationSet();
    scene::ISceneNode* firstA = root->getFirstChild();
    scene::ISceneNode* firstB = firstA != nullptr ? firstA->getNextSibling() : nullptr;
    ASSERT_NE(firstA, nullptr);
    // Proves that the second "b" exists, so that binding to the nested one is a real choice.
    ASSERT_NE(firstB, nullptr);
    scene::ISceneNode* nestedB = firstA->getFirstChild();
    // The order of tracks in a linked set need not be the order of the list above, so each
    // expectation is chosen by the track's uid and not by its index.
    for (s32 t = 0; t < set.getTrackCount(); ++t) {
        const collada::SAnimationTargetDescription& target = *set.getTrackTarget(t);
        const std::string uid = target.Id;
        // Null stays for "missing" and for the camera, morph, light, emitter and material targets,
        // because this scene has nothing registered under those ids.
        void* expected = nullptr;
        if (uid == "a") {
            expected = firstA;  // the first in depth-first order
        } else if (uid == "b") {
            expected = nestedB;  // parents before children, children in order
        } else if (uid == "Tessel_MotionNode-node") {
            // The motion node's id belongs to no node of the tree; it stands for the root itself.
            expected = root.get();
        }
        EXPECT_EQ(binding.getTarget(t), expected) << uid << " type " << target.Type;
        EXPECT_EQ(binding.getExtra(t), nullptr) << uid;
    }
    root->removeAnimator(animator.get());
}

// Three tracks, three ways to look beyond the plain tree: a named instance, a nested root from
// another file and a nested root from the same file.
TEST_F(AnimationBindingTest, PendingAliasesAndForeignRoots)
{
    auto root =
        sceneWith("main.bdae", {bindingNode("host", {bindingNode("leaf")})}, {{"alias", 1}, {"inner", 1}, {"leaf", 1}});
    auto foreign = sceneWith("foreign.bdae", {bindingNode("inner")}, {});
    // A second tree from the same file as root, which makes it the nested root that the search may
    // enter.
    auto own = collada::CColladaDatabase::constructScene("main.bdae", driver.get(), 0, nullptr);
    ASSERT_TRUE(root && foreign && own);
    scene::ISceneNode* host = root->getFirstChild();
    // The bound tree's own leaf goes: only the nested root of the same file has one.
    host->getFirstChild()->remove();
    // Taken before the trees are joined, so it is certain to be the leaf of this tree.
    scene::ISceneNode* ownLeaf = child(own.get(), "leaf");
    host->addChild(foreign.get());
    host->addChild(own.get());
    // No node has the id "alias", so only this entry can satisfy that track. It has to be in place
    // before the animator is attached, since binding reads the entries and then empties them.
    root->addNamedInstance("alias", host);
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator(setOf("main.bdae")));
    root->addAnimator(animator.get());
    const CAnimationTargetBinding& binding = *animator->getBinding();
    const CAnimationSet& set = *animator->getAnimationSet();
    for (s32 t = 0; t < set.getTrackCount(); ++t) {
        const std::string uid = set.getTrackTarget(t)->Id;
        if (uid == "alias") {
            EXPECT_EQ(binding.getTarget(t), host) << "the aliases are read";
        } else if (uid == "inner") {
            // The foreign tree does have a node "inner", so null means that the search stopped at
            // its root and not that there was nothing to find.
            EXPECT_EQ(binding.getTarget(t), nullptr) << "a root of another file hides its subtree";
        } else {
            EXPECT_EQ(binding.getTarget(t), ownLeaf) << "a root of the same file is searched";
        }
    }
    EXPECT_TRUE(root->getNamedInstances().empty()) << "then cleared";
    root->removeAnimator(animator.get());
}

// A binding keeps three lists of track indices: list 0 holds what the filter lets through, list 1
// the part of it that the split's mask keeps and list 2 the rest. The list mode chooses which of
// them is current.
TEST_F(AnimationBindingTest, TrackListsFollowTheFilterAndTheSplit)
{
    auto root = sceneWith("lists.bdae", {bindingNode("n")}, {{"n", 1}, {"n", 5}, {"n", 10}, {"n", 24}});
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator(setOf("lists.bdae")));
    root->addAnimator(animator.get());
    CAnimationTargetBinding& binding = *animator->getBinding();
    // Returns a copy of the indices, so a result does not change under a later refresh.
    auto list = [&](s32 i) { return binding.getTrackList(i)->getIndices(); };
    // Attaching does not fill the lists; refreshTrackLists has to run first, and again after the
    // filter or the split has changed.
    EXPECT_TRUE(binding.isOutOfDate());
    binding.refreshTrackLists();
    EXPECT_FALSE(binding.isOutOfDate());
    EXPECT_EQ(list(0), (std::vector<u16>{0, 1, 2, 3}));

    boost::intrusive_ptr<collada::CAnimationTrackMask> filter(
        new collada::CAnimationTrackMask(animator->getAnimationSet()));
    // Takes track 2 out of every list, whatever the split says about it.
    filter->clear(2);
    binding.setFilter(filter);
    boost::intrusive_ptr<collada::SAnimationTrackSplit> split(new collada::SAnimationTrackSplit);
    // The mask covers the four tracks and keeps 1 and 2. Track 2 is already filtered out, which
    // leaves 1 for list 1, while 0 and 3 go to list 2.
    split->Mask = new collada::CAnimationTrackMask(4);
    split->Mask->clear(0);
    split->Mask->clear(3);
    EXPECT_EQ(binding.getCurrentTrackList(), binding.getTrackList(0));
    binding.setListMode(2);
    EXPECT_EQ(binding.getCurrentTrackList(), binding.getTrackList(0)) << "no split: the first list";
    binding.setSplit(split);
    binding.refreshTrackLists();
    EXPECT_EQ(list(0), (std::vector<u16>{0, 1, 3}));
    EXPECT_EQ(list(1), (std::vector<u16>{1}));
    EXPECT_EQ(list(2), (std::vector<u16>{0, 3}));
    EXPECT_EQ(binding.getCurrentTrackList(), binding.getTrackList(2));
    binding.setListMode(1);
    EXPECT_EQ(binding.getCurrentTrackList(), binding.getTrackList(1));
    // A mode outside the known ones falls back to the first list, even with a split in place.
    binding.setListMode(7);
    EXPECT_EQ(binding.getCurrentTrackList(), binding.getTrackList(0));
    // The four terms add up to 44 bytes, one term for each track. The filtered track still counts,
    // so the total does not shrink with the lists.
    EXPECT_EQ(binding.getTotalValueSize(), 12 + 16 + 12 + 4);
    root->removeAnimator(animator.get());
}

// Calls the relay's track callbacks by hand, with chosen values, to show that motion is added to
// the root's transform and does not replace it.
TEST_F(AnimationBindingTest, TheMotionRelayAccumulatesIntoTheRoot)
{
    auto root = sceneWith("motion.bdae", {bindingNode("n")},
                          {{"Tessel_MotionNode-node", 1}, {"Tessel_MotionNode-node", 5}, {"n", 1}});
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator(setOf("motion.bdae")));
    root->addAnimator(animator.get());
    auto* relay = dynamic_cast<collada::CAnimatorMotionRelay*>(root->getMotionRelay());
    ASSERT_NE(relay, nullptr);
    // The table is indexed by track, and its owner has to be passed back to each callback as the
    // last argument.
    const collada::CTrackCallbackTable& hook = *relay->getValueHook();
    // Tracks sorted: (1, Tessel...), (1, n), (5, Tessel...); the motion
    // tracks of the root listen, the node's does not.
    EXPECT_NE(hook.getTrackCallback(0), nullptr);
    EXPECT_EQ(hook.getTrackCallback(1), nullptr);
    EXPECT_NE(hook.getTrackCallback(2), nullptr);
    // The value is a step and not a position: applied twice, (1, 2, 3) must move the root to (2,
    // 4, 6).
    const f32 step[3] = {1.0f, 2.0f, 3.0f};
    for (int i = 0; i < 2; ++i) {
        hook.getTrackCallback(0)(nullptr, 0, step, root.get(), 0, hook.getOwner());
    }
    const core::vector3df moved = root->getRelativeTransformation().getTranslation();
    EXPECT_FLOAT_EQ(moved.X, 2.0f);
    EXPECT_FLOAT_EQ(moved.Y, 4.0f);
    EXPECT_FLOAT_EQ(moved.Z, 6.0f);
    // A unit quaternion holds the sine and cosine of half its angle. 0.70710678 is both for 45
    // degrees, which makes a turn of 90 degrees about y.
    const f32 quarterTurn[4] = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
    hook.getTrackCallback(2)(nullptr, 2, quarterTurn, root.get(), 0, hook.getOwner());
    const core::vector3df turned = root->getRelativeTransformation().getTranslation();
    // X tells the two outcomes apart: if the turn also swung the translation (2, 4, 6) about y, X
    // would become 6 or -6.
    EXPECT_FLOAT_EQ(turned.X, 2.0f) << "a rotation keeps the accumulated translation";
    root->removeAnimator(animator.get());
}

// The binding holds a reference to each node it targets, so a node taken out of the tree can still
// be written to while the animator plays.
TEST_F(AnimationBindingTest, ABoundNodeRemovedFromTheTreeStaysValid)
{
    auto root = sceneWith("removed.bdae", {bindingNode("gone")}, {{"gone", 1}});
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator(setOf("removed.bdae")));
    root->addAnimator(animator.get());
    auto* node = static_cast<scene::ISceneNode*>(animator->getBinding()->getTarget(0));
    ASSERT_NE(node, nullptr);
    // After this the plain pointer relies on the binding alone, so it must not be used once the
    // animator is released below.
    node->remove();
    // The tree's reference is gone; the binding's keeps the node.
    node->setPosition(core::vector3df(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(node->getPosition().X, 1.0f);
    root->removeAnimator(animator.get());
    animator = nullptr;
}

// Materials of a scene drawn by one renderer that knows "uvOffset" alone.
class CBindingMaterialFactory : public collada::CColladaFactory {
public:
    // The renderer's only parameter is a single float, so any other parameter name is unknown to
    // the materials made from it.
    CBindingMaterialFactory() : single({tesseltest::parameter("uvOffset", video::ESPS_NONE, video::ESPT_FLOAT, 1)}) {}
    boost::intrusive_ptr<video::CMaterial> createMaterial(const collada::CColladaDatabase& db,
                                                          video::IVideoDriver* driver, const u8* material,
                                                          collada::CRootSceneNode* root) override
    {
        // Every material gets the same renderer, whatever its effect says. "paint" and "gloss"
        // therefore differ only in the parameter their tracks ask for.
        return createMaterialFromRenderer(db, driver, single.renderer.get(), material, root);
    }

    tesseltest::SSinglePassRenderer single;
};

// One table over the kinds of target: what each resolves to, its extra,
// and what stays unbound.
TEST_F(AnimationBindingTest, EveryTargetKindResolvesThroughItsRegistry)
{
    bdae::Scene scene;
    // The node is "Cam" while its track says "cam", and the lamp has a second track in capitals.
    // The pair shows which lookups heed case.
    scene.nodeLibraries = {{"lib", "Library", {bindingNode("Cam"), bindingNode("lamp"), bindingNode("node")}}};
    scene.scenes = {{6, "#lib"}};
    scene.effects = {{"fx"}};
    scene.materials = {{"paint", -1, "", "#fx"}, {"gloss", -1, "", "#fx"}};
    scene.animation = tesseltest::animationOf({{"node", 1},
                                               {"cam", 14},
                                               {"nocam", 15},
                                               {"face", 18, 1},
                                               {"noface", 18, 0},
                                               {"lamp", 19},
                                               {"LAMP", 20},
                                               {"paint", 115, 0, "uvOffset"},
                                               {"gloss", 116, 0, "unknownParameter"},
                                               {"nopaint", 117, 0, "uvOffset"},
                                               {"node", 77},
                                               {"node", 88}});
    writeScene("registries.bdae", scene);
    // Declared before the root so that it is destroyed after it; the scene's materials use the
    // renderer it owns.
    CBindingMaterialFactory factory;
    ASSERT_TRUE(factory.single.renderer);
    auto root = collada::CColladaDatabase::constructScene("registries.bdae", driver.get(), 0, &factory);
    ASSERT_TRUE(root);
    scene::ISceneNode* camera = child(root.get(), "Cam");
    scene::ISceneNode* lamp = child(root.get(), "lamp");
    ASSERT_TRUE(camera && lamp);
    // The camera, light and morph have to be registered before the animator is attached, because
    // targets are resolved at that moment.
    root->addCamera(camera);
    root->addLight(lamp);
    // The mesh has two weights. The "face" track addresses index 1, so its extra is expected to
    // hold 1 + 1 = 2.
    boost::intrusive_ptr<collada::CMorphingMesh> face(new collada::CMorphingMesh({0.5f, 0.25f}, "face"));
    root->addMorph(face.get());
    // The table compares pointers, so the binding has to find this very material and not another
    // one made from the same description.
    const boost::intrusive_ptr<video::CMaterial> paint = root->getMaterialById("paint", driver.get());
    ASSERT_TRUE(paint);
    const boost::intrusive_ptr<video::CMaterial> gloss = root->getMaterialById("gloss", driver.get());
    ASSERT_TRUE(gloss);
    const u16 uvOffset = paint->getParameterID("uvOffset");
    ASSERT_NE(uvOffset, video::CMaterialRenderer::INVALID_ID);

    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator(setOf("registries.bdae")));
    root->addAnimator(animator.get());
    const CAnimationTargetBinding& binding = *animator->getBinding();
    const CAnimationSet& set = *animator->getAnimationSet();

    struct Case {
        s32 type;
        const char* uid;
        void* target;
        // Stored one higher than the index, which leaves 0 free to mean none.
        s32 morphIndexPlusOne;  // 0: no morph extra
        u16 parameterId;        // 0: no parameter extra
    };
    const Case cases[] = {
        {1, "node", child(root.get(), "node"), 0, 0},
        {14, "cam", camera, 0, 0},  // cameras by UID without case
        {15, "nocam", nullptr, 0, 0},
        {18, "face", face.get(), 2, 0},  // the morph target index plus one
        {18, "noface", nullptr, 0, 0},
        {19, "lamp", lamp, 0, 0},  // registered objects by exact UID
        {20, "LAMP", nullptr, 0, 0},
        {115, "paint", paint.get(), 0, uvOffset},
        {116, "gloss", nullptr, 0, 0},  // a parameter the material does not know
        {117, "nopaint", nullptr, 0, 0},
        {77, "node", nullptr, 0, 0},  // every other code drives nothing
        {88, "node", nullptr, 0, 0},  // particle parameters: no particle system here
    };
    // One case for each track, twelve of both. Without this check a track missing from the table
    // would go unnoticed.
    ASSERT_EQ(set.getTrackCount(), static_cast<s32>(std::size(cases)));
    for (const Case& c : cases) {
        s32 track = -1;
        for (s32 t = 0; t < set.getTrackCount(); ++t) {
            // Type and uid are needed together: "node" is the target of three tracks, of types 1,
            // 77 and 88, and only the first of them binds.
            if (set.getTrackTarget(t)->Type == c.type && std::string(set.getTrackTarget(t)->Id) == c.uid) {
                track = t;
            }
        }
        // Stops the test before -1 could be used as a track index.
        ASSERT_GE(track, 0) << c.type << " " << c.uid;
        EXPECT_EQ(binding.getTarget(track), c.target) << c.type << " " << c.uid;
        const collada::ITrackTargetExtra* extra = binding.getExtra(track);
        // Casting a null extra gives null, so tracks without an extra need no case of their own.
        const auto* morph = dynamic_cast<const collada::CMorphTargetIndexExtra*>(extra);
        const auto* parameter = dynamic_cast<const collada::CMaterialParameterExtra*>(extra);
        EXPECT_EQ(morph != nullptr ? morph->IndexPlusOne : 0, c.morphIndexPlusOne) << c.type << " " << c.uid;
        EXPECT_EQ(parameter != nullptr ? parameter->Id : 0, c.parameterId) << c.type << " " << c.uid;
        if (parameter != nullptr) {
            EXPECT_STREQ(parameter->Name, "uvOffset");
        }
        // An extra must be one of the two known kinds, or there must be none at all.
        EXPECT_EQ(extra == nullptr, morph == nullptr && parameter == nullptr) << "no other extra";
    }
    root->removeAnimator(animator.get());
    root->removeMorph(face.get());
}

// Types 25 to 30 have no track handler: their channels get no track, so
// nothing binds them (type 30 would drive a material).
TEST_F(AnimationBindingTest, ChannelsWithoutATrackHandlerGetNoTrack)
{
    // The seventh channel has a handled type. It shows that the file was read and that only the
    // other six were dropped.
    auto root = sceneWith("handlerless.bdae", {bindingNode("n")},
                          {{"n", 25}, {"n", 26}, {"n", 27}, {"n", 28}, {"n", 29}, {"n", 30}, {"n", 1}});
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CTestColladaAnimator> animator(new CTestColladaAnimator(setOf("handlerless.bdae")));
    root->addAnimator(animator.get());
    const CAnimationSet& set = *animator->getAnimationSet();
    // Asserted, not just expected, because the lines below read track 0. Seven channels leave one
    // track, and the remaining one moves up to index 0.
    ASSERT_EQ(set.getTrackCount(), 1);
    EXPECT_EQ(set.getTrackTarget(0)->Type, 1);
    EXPECT_EQ(animator->getBinding()->getTarget(0), child(root.get(), "n"));
    root->removeAnimator(animator.get());
}

}  // namespace
