// Animator groups with blend weights, the pose snapshot animator and the
// weighted application of blended tracks to targets and buffers.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationSceneFixtures.h"
#include "bdae/AnimationRecords.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTrackMask.h"
#include "tessel/collada/animation/CAnimationValueBuffer.h"
#include "tessel/collada/animation/CAnimatorBlendWeights.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackSubset.h"
#include "tessel/collada/animation/CTrackIndexList.h"
#include "tessel/collada/animation/WeightedTrackApplication.h"
#include "tessel/video/CNullDriver.h"

namespace {

using namespace tessel;
using collada::CAnimationSet;
using collada::CAnimationTargetBinding;
using collada::CAnimationValueBuffer;
using collada::CAnimatorBlendWeights;
using collada::CSceneNodeAnimatorGroup;
using collada::IColladaSceneNodeAnimator;

// A three-float handler that notes each call and the values it saw.
class CNotingHandler : public collada::CAnimationTrackHandlerBase {
public:
    CNotingHandler() : CAnimationTrackHandlerBase(6, 3) {}

    // Zero is this handler's neutral value, so a track filled with its default contributes nothing
    // to a sum.
    void getDefaultValue(void* out) const override { store(out, {0, 0, 0}); }
    // The plain and additive variants share the same arithmetic, because this handler never
    // normalises. A test tells the two modes apart by the noted method name and by the weights
    // that arrive.
    void blend(const void* values, const f32* weights, s32 count, void* out) const override
    {
        note("blend", weights, count);
        store(out, sum(values, weights, count));
    }
    void blendAdditive(const void* values, const f32* weights, s32 count, void* out) const override
    {
        note("blendAdditive", weights, count);
        store(out, sum(values, weights, count));
    }
    // The blended value goes straight to the node and is not noted as "applyValue", so one such
    // call leaves exactly one entry in the list. The cast from void* is valid only while the
    // binding stores its targets as ISceneNode pointers.
    void blendAndApply(const void* values, const f32* weights, s32 count, void* target,
                       const collada::SAnimationTrackBinding* /*binding*/) const override
    {
        note("blendAndApply", weights, count);
        static_cast<scene::ISceneNode*>(target)->setPosition(vector(sum(values, weights, count)));
    }
    void blendAdditiveAndApply(const void* values, const f32* weights, s32 count, void* target,
                               const collada::SAnimationTrackBinding* /*binding*/) const override
    {
        note("blendAdditiveAndApply", weights, count);
        static_cast<scene::ISceneNode*>(target)->setPosition(vector(sum(values, weights, count)));
    }
    // Left empty because the tests feed this handler with values already placed in buffers; out is
    // not written, so nothing may rely on it after the call.
    void getKeyValue(const collada::CAnimationTrack& /*track*/, s32 /*key*/, void* /*out*/) const override {}
    void getInterpolatedValue(const collada::CAnimationTrack& /*track*/, s32 /*a*/, s32 /*b*/, f32 /*t*/,
                              void* /*out*/) const override
    {
    }
    // Notes its name without weights. A call here therefore lengthens calls but not weightsSeen,
    // and the two lists then no longer match index by index.
    void applyValue(const void* value, void* target, const collada::SAnimationTrackBinding* /*binding*/) const override
    {
        calls.push_back("applyValue");
        const auto* v = static_cast<const f32*>(value);
        static_cast<scene::ISceneNode*>(target)->setPosition(core::vector3df(v[0], v[1], v[2]));
    }

    // Mutable because the handler interface is const throughout, yet each call has to be recorded.
    mutable std::vector<std::string> calls;
    // One entry per blending call, each holding a copy of the weights given to that call.
    mutable std::vector<std::vector<f32>> weightsSeen;

private:
    struct SThree {
        f32 v[3];
    };
    // Copies count weights out of the caller's array, so the record stays valid after that array
    // is gone or reused. A count of zero gives an empty entry.
    void note(const char* what, const f32* weights, s32 count) const
    {
        calls.emplace_back(what);
        weightsSeen.emplace_back(weights, weights + count);
    }
    // Expects values as count triples lying back to back, one per blended slot. With weights 0.3
    // and 0.3 and x values 1 and 2 the result is 0.3 * 1 + 0.3 * 2 = 0.9; the weights are used as
    // given, even if they do not add up to one.
    static SThree sum(const void* values, const f32* weights, s32 count)
    {
        // The braces zero the three sums, which the loop then adds to; with a count of zero the
        // result stays zero.
        SThree r{};
        const auto* f = static_cast<const f32*>(values);
        for (s32 i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Slot i starts at float 3 * i, so the y component of the second slot is f[4].
                r.v[c] += weights[i] * f[3 * i + c];
            }
        }
        return r;
    }
    // The destination needs room for three floats. Copying bytes avoids assuming anything about
    // the type behind the pointer.
    static void store(void* out, const SThree& value) { std::memcpy(out, value.v, sizeof(value.v)); }
    static core::vector3df vector(const SThree& value) { return {value.v[0], value.v[1], value.v[2]}; }
};

// A linked set whose tracks all answer one noting handler.
class CNotingSet : public CAnimationSet {
public:
    // Any track outside the range gets null instead of a handler. As all valid tracks share one
    // object, calls for different tracks end up in a single list, in the order they were made.
    collada::CAnimationTrackHandlerBase* getTrackHandler(s32 track) const override
    {
        return track >= 0 && track < getTrackCount() ? &handler : nullptr;
    }
    // Mutable so that the const getter above can hand out a non-const pointer to it.
    mutable CNotingHandler handler;
};

// A child that gives one fixed position per evaluation, or fails.
class CFixedChild : public IColladaSceneNodeAnimator {
public:
    // The x value tells the children apart in a blended result. With fails set, the child reports
    // failure from the buffer path only; applying directly still works.
    CFixedChild(boost::intrusive_ptr<CAnimationSet> set, f32 x, bool fails = false)
        : m_Set(std::move(set)), m_X(x), m_Fails(fails)
    {
    }
    boost::intrusive_ptr<CAnimationSet>& getAnimationSet() override { return m_Set; }
    // Forwards to the direct path, so either entry point raises the applied counter.
    void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) override
    {
        applyAnimationValues(timeMs, binding);
    }
    // Returns true for failure, not for success. The values are written in both cases, so a caller
    // has to look at the result and cannot detect a failure from the buffer's content.
    bool computeAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override
    {
        ++computed;
        for (s32 t = 0; t < binding->getTrackCount(); ++t) {
            // Tracks for which the buffer has no storage give null and are passed over.
            if (auto* value = reinterpret_cast<f32*>(buffer->getValue(t, slot))) {
                value[0] = m_X;
                value[1] = value[2] = 0.0f;
            }
        }
        return m_Fails;
    }
    // Writes to the nodes without going through a track handler. That is why a test can expect an
    // empty call list although the node has moved.
    void applyAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* binding) override
    {
        ++applied;
        for (s32 t = 0; t < binding->getTrackCount(); ++t) {
            // A track whose target is null is skipped.
            if (auto* node = static_cast<scene::ISceneNode*>(binding->getTarget(t))) {
                node->setPosition(core::vector3df(m_X, 0, 0));
            }
        }
    }
    void evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) override {}

    int computed = 0;
    int applied = 0;

private:
    boost::intrusive_ptr<CAnimationSet> m_Set;
    f32 m_X;
    bool m_Fails;
};

// Id and name are the same string, so the node can be found under "a" or "b" whichever of the two
// a lookup uses.
bdae::Node groupNode(const std::string& id)
{
    bdae::Node node;
    node.id = node.name = id;
    return node;
}

// Every test writes its scene under a file name and builds the node tree from that file, so the
// nodes and the animation set of a test come from the same data.
class AnimatorGroupTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    AnimatorGroupTest() : driver(video::createNullDriver(nullptr)) {}

    // Two nodes "a" and "b", one position track each.
    boost::intrusive_ptr<collada::CRootSceneNode> twoNodes(const std::string& name)
    {
        bdae::Scene scene;
        scene.nodeLibraries = {{"lib", "Library", {groupNode("a"), groupNode("b")}}};
        scene.scenes = {{6, "#lib"}};
        // The animation names its targets "a" and "b", which must match the node ids above for the
        // tracks to find their nodes.
        scene.animation = tesseltest::animationOf({{"a", 1}, {"b", 1}});
        writeScene(name, scene);
        return collada::CColladaDatabase::constructScene(name.c_str(), driver.get(), 0, nullptr);
    }
    // Reads the file by name, so twoNodes has to be called with the same name first. The library
    // is added before linking, since linking works on what the set already contains.
    boost::intrusive_ptr<CNotingSet> notingSet(const std::string& name) const
    {
        boost::intrusive_ptr<CNotingSet> set(new CNotingSet);
        set->addAnimationLibrary(collada::CColladaDatabase(name.c_str()));
        set->link();
        return set;
    }

    collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<video::IVideoDriver> driver;
};

// Runs a group of two fixed children, at x = 1 and x = 2, through animateNode and then through
// computeAnimationValues. The noted calls, the node position and the children's counters together
// show which path the group took.
TEST_F(AnimatorGroupTest, WeightsDecideWhatIsEvaluatedAndHow)
{
    struct Case {
        const char* what;
        f32 first;
        f32 second;
        bool additive;
        bool secondFails;
        std::vector<std::string> calls;  // per track, of the handler
        std::vector<f32> weights;        // those the handler saw
        f32 x;                           // node a's position after, 9 untouched
        bool bufferFails;
    };
    const f32 eps = CAnimatorBlendWeights::Threshold;
    // In the second row 0.3 and 0.3 are divided by their sum 0.6, giving 0.5 each and x = 0.5 * 1
    // + 0.5 * 2 = 1.5. In the additive row they stay at 0.3 and x is 0.9. A weight equal to the
    // threshold counts as inactive, which the fourth row checks.
    const Case cases[] = {
        {"one active child writes directly", 1.0f, 0.0f, false, false, {}, {}, 1.0f, false},
        {"two are normalised", 0.3f, 0.3f, false, false, {"blendAndApply"}, {0.5f, 0.5f}, 1.5f, false},
        {"additive weights stay", 0.3f, 0.3f, true, false, {"blendAdditiveAndApply"}, {0.3f, 0.3f}, 0.9f, false},
        {"no weight above the threshold", eps, 0.0f, false, false, {}, {}, 9.0f, true},
        {"a failing child stops the group", 0.5f, 0.5f, false, true, {}, {}, 9.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = twoNodes("group.bdae");
        ASSERT_TRUE(root);
        boost::intrusive_ptr<CNotingSet> set = notingSet("group.bdae");
        boost::intrusive_ptr<CFixedChild> first(new CFixedChild(set, 1.0f));
        boost::intrusive_ptr<CFixedChild> second(new CFixedChild(set, 2.0f, c.secondFails));
        boost::intrusive_ptr<CSceneNodeAnimatorGroup> group(new CSceneNodeAnimatorGroup);
        group->addAnimator(first);
        group->addAnimator(second);
        group->setWeight(0, c.first);
        group->setWeight(1, c.second);
        group->getBlendWeights().setAdditive(c.additive ? 1 : 0);
        root->addAnimator(group.get());
        scene::ISceneNode* a = root->getSceneNodeFromUID("a").get();
        // No child or blend in the table yields 9, so finding it afterwards proves that the node
        // was not written.
        a->setPosition(core::vector3df(9, 9, 9));
        // Drops messages logged while the scene was built and bound, so that the count below
        // covers this evaluation alone.
        logger.messages.clear();

        group->animateNode(root.get(), 16.0f);
        std::vector<std::string> expected;
        for (const std::string& call : c.calls) {
            // One group evaluation visits the tracks of both nodes, so each expected call appears
            // twice.
            expected.insert(expected.end(), {call, call});  // two tracks
        }
        EXPECT_EQ(set->handler.calls, expected);
        // Only the first noted call is checked. The size is asserted before the loop so that
        // indexing cannot run past the noted weights.
        if (!c.weights.empty()) {
            ASSERT_FALSE(set->handler.weightsSeen.empty());
            ASSERT_EQ(set->handler.weightsSeen[0].size(), c.weights.size());
            for (size_t i = 0; i < c.weights.size(); ++i) {
                EXPECT_FLOAT_EQ(set->handler.weightsSeen[0][i], c.weights[i]);
            }
        }
        EXPECT_NEAR(a->getPosition().X, c.x, 1e-6);
        // Holds for the first row only. The single active child must be applied straight to the
        // targets, without the detour through a buffer.
        if (c.first == 1.0f) {
            EXPECT_EQ(first->applied, 1) << "directly";
            EXPECT_EQ(first->computed, 0);
            EXPECT_EQ(second->applied + second->computed, 0) << "an inactive child is never evaluated";
        }
        int errors = 0;
        for (const auto& m : logger.messages) {
            // The search text has to match the logged message letter for letter, including its
            // spelling.
            errors += m.text.find("All blending weigths are null") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(errors, c.first <= eps ? 1 : 0) << "once per evaluation";

        // Stands in for the buffer of an enclosing group, with one slot. This runs after the
        // checks on calls and counters because it evaluates the children again. The result is true
        // on failure, as with the children.
        CAnimationValueBuffer outer(group->getBinding().get(), 1);
        EXPECT_EQ(group->computeAnimationValues(16.0f, group->getBinding().get(), &outer, 0), c.bufferFails);
        root->removeAnimator(group.get());
    }
}

// An empty group still has to offer a non-null set with zero tracks and accept being bound,
// animated and removed like any other animator.
TEST_F(AnimatorGroupTest, AGroupWithoutChildren)
{
    boost::intrusive_ptr<CSceneNodeAnimatorGroup> group(new CSceneNodeAnimatorGroup);
    EXPECT_EQ(group->getKind(), 2);
    EXPECT_FLOAT_EQ(group->getAnimationDuration(), 0.0f);
    ASSERT_TRUE(group->getAnimationSet());
    EXPECT_EQ(group->getAnimationSet()->getTrackCount(), 0);
    auto root = twoNodes("bare.bdae");
    ASSERT_TRUE(root);
    root->addAnimator(group.get());
    ASSERT_TRUE(group->getBinding());
    EXPECT_EQ(group->getBinding()->getTrackCount(), 0) << "binding it does nothing";
    group->animateNode(root.get(), 16.0f);
    root->removeAnimator(group.get());
}

// Calls the weighted application functions directly, without a group, so that target, filter,
// split callback and destination can be varied one by one.
TEST_F(AnimatorGroupTest, WeightedApplicationVisitsOnlyWhatItMay)
{
    struct Case {
        const char* what;
        bool clearTarget;
        bool filterOut;
        bool callback;
        bool additive;
        bool intoBuffer;
        std::vector<std::string> calls;  // for track 0
        bool callbackCalled;
    };
    const Case cases[] = {
        {"into the target", false, false, false, false, false, {"blendAndApply"}, false},
        {"additive", false, false, false, true, false, {"blendAdditiveAndApply"}, false},
        {"a null target is skipped", true, false, true, false, false, {}, false},
        {"the filter is honoured", false, true, false, false, false, {}, false},
        {"a callback gets the value instead", false, false, true, false, false, {"blend"}, true},
        {"additive into a callback", false, false, true, true, false, {"blendAdditive"}, true},
        {"buffers never call callbacks", false, false, true, false, true, {"blend"}, false},
        {"additive into a buffer", false, false, false, true, true, {"blendAdditive"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = twoNodes("weighted.bdae");
        ASSERT_TRUE(root);
        boost::intrusive_ptr<CNotingSet> set = notingSet("weighted.bdae");
        boost::intrusive_ptr<CFixedChild> owner(new CFixedChild(set, 0.0f));
        root->addAnimator(owner.get());
        CAnimationTargetBinding& binding = *owner->getBinding();
        binding.clearTarget(1);  // only track 0 may be visited
        // This row also installs a callback, which shows that a missing target suppresses the
        // callback as well as the handler.
        if (c.clearTarget) {
            binding.clearTarget(0);
        }
        if (c.filterOut) {
            // The mask covers both tracks; clearing bit 0 shuts out the one track that still has a
            // target, so nothing is left to visit.
            boost::intrusive_ptr<collada::CAnimationTrackMask> filter(new collada::CAnimationTrackMask(2));
            filter->clear(0);
            binding.setFilter(filter);
        }
        int callbackCalls = 0;
        if (c.callback) {
            boost::intrusive_ptr<collada::SAnimationTrackSplit> split(new collada::SAnimationTrackSplit);
            // The callback receives the finished blend, 0.5 * 1 + 0.5 * 2 = 1.5, and the handler
            // is asked to blend without applying. The count goes through the user pointer because
            // a lambda without captures is needed to convert to a plain function pointer.
            split->Callbacks = {[](const collada::CAnimationTrackHandlerBase*, void*,
                                   const collada::SAnimationTrackBinding*, u8, const void* value, void* user) {
                                    EXPECT_FLOAT_EQ(static_cast<const f32*>(value)[0], 1.5f) << "the blended value";
                                    ++*static_cast<int*>(user);
                                },
                                nullptr};
            split->UserValue = &callbackCalls;
            binding.setSplit(split);
        }
        // Comes after the target, filter and split changes, so the track lists are built from the
        // final state of the binding.
        binding.refreshTrackLists();
        CAnimatorBlendWeights weights;
        weights.setAdditive(c.additive ? 1 : 0);
        CAnimationValueBuffer values(&binding, 2);
        for (s32 slot = 0; slot < 2; ++slot) {
            // Only track 0 is filled, as track 1 has no target, and only x is given a value, so x
            // is the component checked later.
            reinterpret_cast<f32*>(values.getValue(0, slot))[0] = slot == 0 ? 1.0f : 2.0f;
        }
        // Passed as final weights. The blend weights object supplies just the additive flag here,
        // so no normalisation is involved.
        const f32 halves[2] = {0.5f, 0.5f};
        set->handler.calls.clear();
        // The buffer path takes one track by index, while the other path walks the binding's
        // tracks itself.
        if (c.intoBuffer) {
            CAnimationValueBuffer out(&binding, 1);
            collada::blendTrackIntoBuffer(weights, 0, values.getTrackBase(0), halves, 2, out.getValue(0, 0), binding);
            EXPECT_FLOAT_EQ(reinterpret_cast<const f32*>(out.getValue(0, 0))[0], 1.5f);
        } else {
            collada::blendTracksIntoTargets(weights, values, halves, binding);
        }
        EXPECT_EQ(set->handler.calls, c.calls);
        EXPECT_EQ(callbackCalls, c.callbackCalled ? 1 : 0);
        root->removeAnimator(owner.get());
    }
}
// Nodes "a" and "b" moving in x from 0 at 0 ms to 10 at 1000 ms.
bdae::Scene movingPair()
{
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib", "Library", {groupNode("a"), groupNode("b")}}};
    scene.scenes = {{6, "#lib"}};
    scene.animation = tesseltest::animationOf({{"a", 1}, {"b", 1}});
    scene.animation.keyBuffers = {bdae::encodeKeyTimes(3, {0, 30}), bdae::packKeyValues({0, 0, 0, 10, 0, 0}, 3, 0, 12)};
    // Both samplers are identical, so the two tracks play the same motion from the same key data.
    scene.animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 12}, {1, 3, 0, 0, 6, 3, 1, 0, 12}};
    return scene;
}

// Captures the current pose into a snapshot, then shifts the weights from it to a running clip
// over three frames, as a cross-fade does.
TEST_F(AnimatorGroupTest, ASnapshotFadesIntoANewClip)
{
    writeScene("pose.bdae", movingPair());
    auto root = collada::CColladaDatabase::constructScene("pose.bdae", driver.get(), 0, nullptr);
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
    set->addAnimationLibrary(collada::CColladaDatabase("pose.bdae"));
    set->link();
    boost::intrusive_ptr<collada::CSceneNodeAnimatorTrackSubset> snapshot(
        new collada::CSceneNodeAnimatorTrackSubset(set));
    boost::intrusive_ptr<collada::CSceneNodeAnimator> running(new collada::CSceneNodeAnimator(set));
    EXPECT_EQ(snapshot->getKind(), 1);
    boost::intrusive_ptr<CSceneNodeAnimatorGroup> group(new CSceneNodeAnimatorGroup);
    group->addAnimator(snapshot);
    group->addAnimator(running);
    // Adding the group to the root is what binds it and its children. The snapshot's own buffer
    // and bound binding are checked after this, and the capture below depends on both.
    root->addAnimator(group.get());
    ASSERT_NE(snapshot->getOwnBuffer(), nullptr);
    EXPECT_EQ(snapshot->getBoundBinding(), group->getBinding().get());
    scene::ISceneNode* a = root->getSceneNodeFromUID("a").get();
    scene::ISceneNode* b = root->getSceneNodeFromUID("b").get();
    a->setPosition(core::vector3df(5, 5, 5));
    b->setPosition(core::vector3df(7, 7, 7));
    snapshot->captureCurrentValues();
    // Moves the node away from the captured pose, so the first frame can only give 5 if the value
    // comes from the snapshot and not from the node.
    a->setPosition(core::vector3df(-1, -1, -1));

    // The steps add up to clip times of 0, 500 and 1000 ms. In the middle frame x is 0.5 * 5 + 0.5
    // * 5 = 5, while y and z are 0.5 * 5 + 0.5 * 0 = 2.5, so y and z reveal the mix that x alone
    // would hide.
    const struct {
        f32 snapshotWeight;
        f32 runningWeight;
        f32 step;
        core::vector3df a;
    } frames[] = {
        {1.0f, 0.0f, 0.0f, {5, 5, 5}},          // the captured pose
        {0.5f, 0.5f, 500.0f, {5, 2.5f, 2.5f}},  // half of it, half of the clip at 500 ms
        {0.0f, 1.0f, 500.0f, {10, 0, 0}},       // the clip alone at 1000 ms
    };
    for (const auto& f : frames) {
        group->setWeight(0, f.snapshotWeight);
        group->setWeight(1, f.runningWeight);
        group->animateNode(root.get(), f.step);
        EXPECT_NEAR(a->getPosition().X, f.a.X, 1e-5) << f.snapshotWeight;
        EXPECT_NEAR(a->getPosition().Y, f.a.Y, 1e-5) << f.snapshotWeight;
        EXPECT_NEAR(a->getPosition().Z, f.a.Z, 1e-5) << f.snapshotWeight;
    }

    // The motion tracks hold their neutral values after a capture.
    boost::intrusive_ptr<collada::SAnimationTrackSplit> split(new collada::SAnimationTrackSplit);
    split->Mask = new collada::CAnimationTrackMask(2);
    // Track 0 stays set in the mask and counts as a motion track; track 1 is cleared and is
    // captured as usual.
    split->Mask->clear(1);
    group->getBinding()->setSplit(split);
    a->setPosition(core::vector3df(3, 3, 3));
    b->setPosition(core::vector3df(4, 4, 4));
    snapshot->captureCurrentValues();
    // Reads the buffer anew on each call and returns a pointer into it, valid for three floats of
    // a position track.
    const auto held = [&](s32 t) { return reinterpret_cast<const f32*>(snapshot->getOwnBuffer()->getValue(t, 0)); };
    // Node a stands at 3, yet its motion track must hold zero, whereas track 1 must hold the 4 of
    // node b.
    EXPECT_EQ(std::vector<f32>(held(0), held(0) + 3), (std::vector<f32>{0, 0, 0}));
    EXPECT_EQ(std::vector<f32>(held(1), held(1) + 3), (std::vector<f32>{4, 4, 4}));
    // Capturing must leave the shared binding in list mode 0, since the whole group evaluates
    // through that same binding.
    EXPECT_EQ(group->getBinding()->getListMode(), 0);
    root->removeAnimator(group.get());
}

// The snapshot is a child of the group and also delegates to it. Both binding and evaluation must
// come to an end despite this loop.
TEST_F(AnimatorGroupTest, ADelegateLeadingBackIsEvaluatedOncePerPass)
{
    auto root = twoNodes("cycle.bdae");
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CNotingSet> set = notingSet("cycle.bdae");
    boost::intrusive_ptr<collada::CSceneNodeAnimatorTrackSubset> snapshot(
        new collada::CSceneNodeAnimatorTrackSubset(set));
    boost::intrusive_ptr<CFixedChild> counter(new CFixedChild(set, 1.0f));
    boost::intrusive_ptr<CSceneNodeAnimatorGroup> group(new CSceneNodeAnimatorGroup);
    group->addAnimator(snapshot);
    group->addAnimator(counter);
    group->setWeight(0, 0.5f);
    group->setWeight(1, 0.5f);
    // Closes the loop before the group is added to the root, so that binding already has to cope
    // with it.
    snapshot->setDelegate(group);
    root->addAnimator(group.get());
    group->animateNode(root.get(), 16.0f);
    // Binding went round the cycle once; the snapshot runs the group once
    // (which reaches the snapshot again without running it), then the
    // group's own pass runs the counter.
    EXPECT_EQ(snapshot->getBoundBinding(), group->getBinding().get());
    // One evaluation comes from the nested run started by the snapshot and one from the outer
    // pass. A higher count would mean that the loop was entered again.
    EXPECT_EQ(counter->computed, 2);
    snapshot->setDelegate(nullptr);  // no cycle left behind
    root->removeAnimator(group.get());
}

}  // namespace
