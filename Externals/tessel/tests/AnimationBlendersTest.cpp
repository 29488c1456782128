// The track blender (two children, a factor per track) and the animator
// blender (children in phase over a weighted duration).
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
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackBlender.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/video/CNullDriver.h"

namespace {

using namespace tessel;
using collada::CAnimationSet;
using collada::CAnimationTargetBinding;
using collada::CAnimationValueBuffer;
using collada::CSceneNodeAnimatorBlender;
using collada::CSceneNodeAnimatorTrackBlender;
using collada::IColladaSceneNodeAnimator;

// A one-float-of-three handler that sums weighted values and notes how it
// was asked, and how many samples it combined.
class CBlendNotingHandler : public collada::CAnimationTrackHandlerBase {
public:
    // Each value handled here is three floats, of which only x carries a number. The overrides do
    // the simplest arithmetic that still shows which weights and samples they were given.
    CBlendNotingHandler() : CAnimationTrackHandlerBase(6, 3) {}

    // Zeroes one whole value: three 4-byte floats, the same 12 bytes that store() and
    // combineMasked() copy.
    void getDefaultValue(void* out) const override { std::memset(out, 0, 12); }
    void blend(const void* values, const f32* weights, s32 count, void* out) const override
    {
        calls.emplace_back("blend");
        store(out, sum(values, weights, count));
    }
    // The arithmetic is the same as in blend(), so the position or buffer cannot tell the two
    // apart. Only the name added to calls does.
    void blendAdditive(const void* values, const f32* weights, s32 count, void* out) const override
    {
        calls.emplace_back("blendAdditive");
        store(out, sum(values, weights, count));
    }
    // Sums like blend(), but writes straight to the target node. The whole position is replaced,
    // so y and z become 0 as well.
    void blendAndApply(const void* values, const f32* weights, s32 count, void* target,
                       const collada::SAnimationTrackBinding* /*binding*/) const override
    {
        calls.emplace_back("blendAndApply");
        static_cast<scene::ISceneNode*>(target)->setPosition({sum(values, weights, count), 0, 0});
    }
    void blendAdditiveAndApply(const void* values, const f32* weights, s32 count, void* target,
                               const collada::SAnimationTrackBinding* /*binding*/) const override
    {
        calls.emplace_back("blendAdditiveAndApply");
        static_cast<scene::ISceneNode*>(target)->setPosition({sum(values, weights, count), 0, 0});
    }
    // Notes how many samples arrived, then copies the first one only. The result is therefore no
    // real combination, and a test using this path should look at combined, not at the value.
    void combineMasked(const void* values, s32 count, u32 /*mask*/, void* out) const override
    {
        combined.push_back(count);
        std::memcpy(out, values, 12);
    }
    // Key reading is left empty, so a clip sampled through this handler gets no curve values from
    // it and out stays as it was. Tests that check positions use constant children or the plain
    // CAnimationSet instead.
    void getKeyValue(const collada::CAnimationTrack& /*track*/, s32 /*key*/, void* /*out*/) const override {}
    void getInterpolatedValue(const collada::CAnimationTrack& /*track*/, s32 /*a*/, s32 /*b*/, f32 /*t*/,
                              void* /*out*/) const override
    {
    }
    void applyValue(const void* value, void* target, const collada::SAnimationTrackBinding* /*binding*/) const override
    {
        calls.emplace_back("applyValue");
        static_cast<scene::ISceneNode*>(target)->setPosition({static_cast<const f32*>(value)[0], 0, 0});
    }

    // The names of the blend and apply calls in the order they came, for all tracks together. Both
    // lists are mutable because the overrides that fill them are const, and they grow until a test
    // clears them.
    mutable std::vector<std::string> calls;
    mutable std::vector<s32> combined;

private:
    // Adds weight times x over the samples, stepping three floats at a time. Weights 0.5 and 0.5
    // on x values 1 and 2 give 1.5. The weights are not normalised here, so what the blender
    // passes shows unchanged in the result, and a count of 0 gives 0.
    static f32 sum(const void* values, const f32* weights, s32 count)
    {
        f32 total = 0;
        for (s32 i = 0; i < count; ++i) {
            total += weights[i] * static_cast<const f32*>(values)[3 * i];
        }
        return total;
    }
    static void store(void* out, f32 x)
    {
        const f32 v[3] = {x, 0, 0};
        std::memcpy(out, v, 12);
    }
};

class CBlendNotingSet : public CAnimationSet {
public:
    // Hands the same handler to each valid track, so its notes cover the whole set, and null to an
    // index outside the range. The member is mutable because this const method returns a non-const
    // pointer to it. The pointer is only good while the set lives.
    collada::CAnimationTrackHandlerBase* getTrackHandler(s32 track) const override
    {
        return track >= 0 && track < getTrackCount() ? &handler : nullptr;
    }
    mutable CBlendNotingHandler handler;
};

// A child giving x on every track, counting how it was run.
class CConstantChild : public IColladaSceneNodeAnimator {
public:
    CConstantChild(boost::intrusive_ptr<CAnimationSet> set, f32 x) : m_Set(std::move(set)), m_X(x) {}
    boost::intrusive_ptr<CAnimationSet>& getAnimationSet() override { return m_Set; }
    void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) override
    {
        applyAnimationValues(timeMs, binding);
    }
    // Writes x into the given slot and leaves the other two floats alone. Tracks for which the
    // buffer has no storage are skipped. False is the answer for values delivered; the refusal
    // tests below expect true from a blender that produced none.
    bool computeAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override
    {
        ++computed;
        filters.push_back(binding->getFilter().get());
        for (s32 t = 0; t < binding->getTrackCount(); ++t) {
            if (auto* value = reinterpret_cast<f32*>(buffer->getValue(t, slot))) {
                value[0] = m_X;
            }
        }
        return false;
    }
    // Moves each bound target directly and goes past the set's handler, so nothing shows up in its
    // calls. The applied counter is what reveals that a blender let this child write by itself.
    // Tracks without a target are skipped.
    void applyAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* binding) override
    {
        ++applied;
        for (s32 t = 0; t < binding->getTrackCount(); ++t) {
            if (auto* node = static_cast<scene::ISceneNode*>(binding->getTarget(t))) {
                node->setPosition({m_X, 0, 0});
            }
        }
    }
    void evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) override {}

    int computed = 0;
    int applied = 0;
    std::vector<const collada::CAnimationTrackMask*> filters;

private:
    boost::intrusive_ptr<CAnimationSet> m_Set;
    f32 m_X;
};

bdae::Node blendNode(const std::string& id)
{
    bdae::Node node;
    node.id = node.name = id;
    return node;
}

// x moving from 0 to `distance` over `frames` frames (30 a second).
bdae::Scene movingNode(s32 frames, f32 distance, const std::vector<bdae::AnimationEventKey>& events = {})
{
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib", "Library", {blendNode("a"), blendNode("b")}}};
    scene.scenes = {{6, "#lib"}};
    // The multiplication comes before the integer division: 30 frames give 1000 ms and 18 give
    // 600. A frame count that is no multiple of 3 would be cut down to a whole millisecond, as 10
    // frames to 333.
    const s32 end = static_cast<s32>(frames * 1000 / 30);
    scene.animation = tesseltest::animationOf({{"a", 1}}, 0, end);
    // Two keys, at frame 0 and at the last frame, with x at 0 and at distance. Halfway through the
    // clip x is thus half the distance, which the phase test relies on.
    scene.animation.keyBuffers = {bdae::encodeKeyTimes(3, {0, frames}),
                                  bdae::packKeyValues({0, 0, 0, distance, 0, 0}, 3, 0, 12)};
    scene.animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 12}};
    scene.animation.events = events;
    return scene;
}

class AnimationBlendersTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    AnimationBlendersTest() : driver(video::createNullDriver(nullptr)) {}

    // Writes a scene whose nodes a and b have one track each, in that order, and builds it. The
    // tests count on track 0 being a and track 1 being b when they give factors or clear mask
    // bits.
    boost::intrusive_ptr<collada::CRootSceneNode> twoNodes(const std::string& name)
    {
        bdae::Scene scene;
        scene.nodeLibraries = {{"lib", "Library", {blendNode("a"), blendNode("b")}}};
        scene.scenes = {{6, "#lib"}};
        scene.animation = tesseltest::animationOf({{"a", 1}, {"b", 1}});
        writeScene(name, scene);
        return collada::CColladaDatabase::constructScene(name.c_str(), driver.get(), 0, nullptr);
    }
    // Counts the messages that contain the text, not the occurrences within one. Messages pile up
    // during a test, so clear the list first when only the next step should count.
    int messagesWith(const char* text) const
    {
        int count = 0;
        for (const auto& m : logger.messages) {
            count += m.text.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<video::IVideoDriver> driver;
};

TEST_F(AnimationBlendersTest, TrackBlenderWeightsAndFactors)
{
    struct Case {
        const char* what;
        f32 first;
        f32 second;
        bool additive;
        f32 factorA;
        f32 factorB;
        f32 a;  // node a's x after (9: untouched)
        f32 b;
        int firstApplied;  // the shortcut
    };
    // Without additive mode, the expected x is 1 plus the track's factor times the second child's
    // share of the total weight, as the children give 1 and 2. For weights 0.5 and 0.5 and factor
    // 1 that is 1.5. In additive mode the first weight is used raw: 0.4 * 1 + 0.5 * 2 = 1.4, while
    // factor 0 still gives the first child's full 1.
    const Case cases[] = {
        {"(1, 0): the first child alone, its own operation", 1.0f, 0.0f, false, 0.5f, 0.5f, 1.0f, 1.0f, 1},
        {"(0, 1) normalised to (1, 1)", 0.0f, 1.0f, false, 0.5f, 1.0f, 1.5f, 2.0f, 0},
        {"factor 0 takes the first, factor 1 half", 0.5f, 0.5f, false, 1.0f, 0.0f, 1.5f, 1.0f, 0},
        {"additive: the first raw weight", 0.4f, 1.0f, true, 0.5f, 0.0f, 1.4f, 1.0f, 0},
        {"additive with a first weight of 0: the second alone", 0.0f, 1.0f, true, 0.5f, 1.0f, 2.0f, 2.0f, 0},
    };
    // Scene, set, children and blender are built anew for each case, so the counters start at 0
    // and no weight or filter carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = twoNodes("tracks.bdae");
        ASSERT_TRUE(root);
        boost::intrusive_ptr<CBlendNotingSet> set(new CBlendNotingSet);
        set->addAnimationLibrary(collada::CColladaDatabase("tracks.bdae"));
        set->link();
        boost::intrusive_ptr<CConstantChild> first(new CConstantChild(set, 1.0f));
        boost::intrusive_ptr<CConstantChild> second(new CConstantChild(set, 2.0f));
        boost::intrusive_ptr<CSceneNodeAnimatorTrackBlender> blender(new CSceneNodeAnimatorTrackBlender);
        EXPECT_EQ(blender->getKind(), 4);
        blender->addAnimator(first);
        blender->addAnimator(second);
        // Weights go by the order in which the children were added, so index 0 is the child giving
        // 1 and index 1 the child giving 2.
        blender->setWeight(0, c.first);
        blender->setWeight(1, c.second);
        blender->getBlendWeights().setAdditive(c.additive ? 1 : 0);
        blender->setTrackBlendFactors(new collada::CTrackBlendFactors({c.factorA, c.factorB}));
        root->addAnimator(blender.get());
        scene::ISceneNode* a = root->getSceneNodeFromUID("a").get();
        scene::ISceneNode* b = root->getSceneNodeFromUID("b").get();
        // No case expects 9, so a node the blender failed to write cannot pass by chance.
        a->setPosition({9, 9, 9});
        b->setPosition({9, 9, 9});
        boost::intrusive_ptr<collada::CAnimationTrackMask> outer(new collada::CAnimationTrackMask(2));
        blender->getBinding()->setFilter(outer);

        blender->animateNode(root.get(), 16.0f);
        EXPECT_NEAR(a->getPosition().X, c.a, 1e-5);
        EXPECT_NEAR(b->getPosition().X, c.b, 1e-5);
        // One direct run of the first child is expected for weights (1, 0) only. In the other
        // cases it must stay at 0, because a child writing to the nodes itself would bypass the
        // per-track factors.
        EXPECT_EQ(first->applied, c.firstApplied);
        EXPECT_EQ(blender->getBinding()->getFilter(), outer) << "the filter it found is back";

        // The buffer form gives the same values.
        CAnimationValueBuffer out(blender->getBinding().get(), 1);
        // This runs with the same weights, factors and filter as animateNode() above, so both
        // routes must agree track by track.
        EXPECT_FALSE(blender->computeAnimationValues(16.0f, blender->getBinding().get(), &out, 0));
        EXPECT_NEAR(reinterpret_cast<const f32*>(out.getValue(0, 0))[0], c.a, 1e-5);
        EXPECT_NEAR(reinterpret_cast<const f32*>(out.getValue(1, 0))[0], c.b, 1e-5);
        EXPECT_EQ(blender->getBinding()->getFilter(), outer);
        root->removeAnimator(blender.get());
    }
}

TEST_F(AnimationBlendersTest, TrackBlenderRefusesAndFilters)
{
    auto root = twoNodes("refuse.bdae");
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CBlendNotingSet> set(new CBlendNotingSet);
    set->addAnimationLibrary(collada::CColladaDatabase("refuse.bdae"));
    set->link();
    boost::intrusive_ptr<CConstantChild> first(new CConstantChild(set, 1.0f));
    boost::intrusive_ptr<CConstantChild> second(new CConstantChild(set, 2.0f));
    boost::intrusive_ptr<CSceneNodeAnimatorTrackBlender> blender(new CSceneNodeAnimatorTrackBlender);
    blender->addAnimator(first);
    blender->addAnimator(second);
    blender->setWeight(0, 0.5f);
    blender->setWeight(1, 0.5f);
    root->addAnimator(blender.get());
    scene::ISceneNode* a = root->getSceneNodeFromUID("a").get();
    scene::ISceneNode* b = root->getSceneNodeFromUID("b").get();
    a->setPosition({9, 9, 9});
    // Looked up as a substring, so it has to match the logged wording letter for letter.
    const char* refusal =
        "A CSceneNodeAnimatorTrackBlender can't be evaluated. See "
        "CSceneNodeAnimatorTrackBlender::applyAnimationValues(...)";

    blender->animateNode(root.get(), 16.0f);
    EXPECT_EQ(messagesWith(refusal), 1) << "no factor table";
    EXPECT_FLOAT_EQ(a->getPosition().X, 9.0f);

    // With a factor table in place the first reason for refusing is gone, which leaves the third
    // child as the only one for the next two evaluations.
    blender->setTrackBlendFactors(new collada::CTrackBlendFactors({0.5f, 0.5f}));
    blender->addAnimator(new CConstantChild(set, 3.0f));
    logger.messages.clear();
    blender->animateNode(root.get(), 16.0f);
    CAnimationValueBuffer out(blender->getBinding().get(), 1);
    // True means no values were produced. This is the second evaluation since the messages were
    // cleared, hence the count of 2 below.
    EXPECT_TRUE(blender->computeAnimationValues(16.0f, blender->getBinding().get(), &out, 0));
    EXPECT_EQ(messagesWith(refusal), 2) << "three children, once per evaluation";
    EXPECT_FLOAT_EQ(a->getPosition().X, 9.0f) << "nothing written";
    root->removeAnimator(blender.get());

    // A track the binding's filter leaves out stays out of every pass.
    boost::intrusive_ptr<CSceneNodeAnimatorTrackBlender> two(new CSceneNodeAnimatorTrackBlender);
    two->addAnimator(first);
    two->addAnimator(second);
    two->setWeight(0, 0.5f);
    two->setWeight(1, 0.5f);
    // a from the first only, b blended.
    two->setTrackBlendFactors(new collada::CTrackBlendFactors({0.0f, 0.5f}));
    root->addAnimator(two.get());
    boost::intrusive_ptr<collada::CAnimationTrackMask> outer(new collada::CAnimationTrackMask(2));
    // Bit 1 is node b's track. A new mask lets both tracks through, as the cases in the test above
    // show, so only b is shut out here.
    outer->clear(1);
    two->getBinding()->setFilter(outer);
    a->setPosition({9, 9, 9});
    b->setPosition({9, 9, 9});
    set->handler.calls.clear();
    two->animateNode(root.get(), 16.0f);
    EXPECT_FLOAT_EQ(a->getPosition().X, 1.0f);
    EXPECT_FLOAT_EQ(b->getPosition().X, 9.0f) << "filtered out";
    // Both tracks share one handler, so a single entry also proves that b reached none of its
    // operations. Track a has factor 0 and takes the first child's value whole, which is why it is
    // applied and not blended.
    EXPECT_EQ(set->handler.calls, std::vector<std::string>{"applyValue"}) << "track a written once, b never";
    EXPECT_EQ(two->getBinding()->getFilter(), outer);
    root->removeAnimator(two.get());
}

TEST_F(AnimationBlendersTest, AnimatorBlenderKeepsItsChildrenInPhase)
{
    writeScene("walk.bdae", movingNode(30, 10.0f));  // 1000 ms
    writeScene("run.bdae", movingNode(18, 6.0f));    // 600 ms
    auto root = collada::CColladaDatabase::constructScene("walk.bdae", driver.get(), 0, nullptr);
    ASSERT_TRUE(root);
    // The plain set is used here so that the clips' real curves are sampled and the position can
    // be checked.
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
    // The order matters: libraries are numbered as they are added, and setAnimation() below picks
    // walk with 0 and run with 1.
    set->addAnimationLibrary("walk.bdae");
    set->addAnimationLibrary("run.bdae");
    set->link();
    boost::intrusive_ptr<CSceneNodeAnimatorBlender> blender(new CSceneNodeAnimatorBlender(set));
    EXPECT_EQ(blender->getKind(), 3);
    blender->setAnimatorCount(2);
    blender->setAnimation(0, 0, 0);
    blender->setAnimation(1, 1, 0);
    blender->setWeight(0, 0.5f);
    blender->setWeight(1, 0.5f);
    collada::ITimeline& own = *blender->getTimeline();
    // The duration is the sum of weight times clip length: 0.5 * 1000 + 0.5 * 600 = 800. The
    // blender's own timeline takes it as its range.
    EXPECT_FLOAT_EQ(blender->getAnimationDuration(), 800.0f);
    EXPECT_FLOAT_EQ(own.getRangeStart(), 0.0f);
    EXPECT_FLOAT_EQ(own.getRangeEnd(), 800.0f);
    root->addAnimator(blender.get());
    scene::ISceneNode* a = root->getSceneNodeFromUID("a").get();

    blender->animateNode(root.get(), 400.0f);
    EXPECT_FLOAT_EQ(own.getTime(), 400.0f);
    // Walk at 500 of 1000 ms (x 5), run at 300 of 600 (x 3), half each.
    EXPECT_NEAR(a->getPosition().X, 4.0f, 1e-4);
    EXPECT_FLOAT_EQ(blender->getAnimator(0)->getTimeline()->getTime(), 0.0f) << "children never advance";

    // Fewer children: the dropped one's share leaves the duration.
    blender->setAnimatorCount(1);
    // The remaining weight is still 0.5 and is not scaled up to 1, so the sum is 0.5 * 1000.
    EXPECT_FLOAT_EQ(blender->getAnimationDuration(), 500.0f);
    EXPECT_EQ(blender->getAnimatorCount(), 1);

    // No active weight: logged, nothing moves.
    blender->setWeight(0, 0.0f);
    // Read after the weight change, since changing a weight can itself move the time. What is
    // checked is that the animateNode() call adds nothing.
    const f32 before = own.getTime();
    logger.messages.clear();
    a->setPosition({9, 9, 9});
    blender->animateNode(root.get(), 100.0f);
    EXPECT_EQ(messagesWith("[TESSEL] - Animation Blender - All blending weigths are null"), 1);
    EXPECT_FLOAT_EQ(a->getPosition().X, 9.0f);
    EXPECT_FLOAT_EQ(own.getTime(), before);
    CAnimationValueBuffer out(blender->getBinding().get(), 1);
    EXPECT_TRUE(blender->computeAnimationValues(16.0f, blender->getBinding().get(), &out, 0));
    root->removeAnimator(blender.get());
}

TEST_F(AnimationBlendersTest, AnimatorBlenderWeightChangesKeepTheQuarter)
{
    writeScene("long.bdae", movingNode(30, 10.0f));  // 1000 ms
    writeScene("short.bdae", movingNode(18, 6.0f));  // 600 ms
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
    set->addAnimationLibrary("long.bdae");
    set->addAnimationLibrary("short.bdae");
    set->link();
    boost::intrusive_ptr<CSceneNodeAnimatorBlender> blender(new CSceneNodeAnimatorBlender(set));
    blender->setAnimatorCount(2);
    blender->setAnimation(0, 0, 0);
    blender->setAnimation(1, 1, 0);
    blender->setWeight(0, 1.0f);
    collada::ITimeline& own = *blender->getTimeline();
    // A quarter of the 1000 ms that the first clip alone gives. Each weight change rescales the
    // range and should move the time to the same quarter of it.
    own.setCurrentTime(250.0f);
    // Each row builds on the one before. With both weights at 1 the range is 1000 + 600 = 1600 and
    // the quarter is 400; with the second alone it is 600 and 150. Reordering the rows changes the
    // expected numbers.
    const struct {
        s32 index;
        f32 weight;
        f32 end;
        f32 time;
    } steps[] = {
        {1, 1.0f, 1600.0f, 400.0f},
        {0, 0.0f, 600.0f, 150.0f},
        {0, 1.0f, 1600.0f, 400.0f},
        // Lowering the first weight first passes through [0, 0]: the time
        // goes to 0 and stays there.
        {0, 0.0f, 600.0f, 150.0f},
        {1, 0.0f, 0.0f, 0.0f},
        {1, 1.0f, 600.0f, 0.0f},
    };
    for (const auto& s : steps) {
        blender->setWeight(s.index, s.weight);
        EXPECT_FLOAT_EQ(own.getRangeEnd(), s.end);
        EXPECT_FLOAT_EQ(own.getTime(), s.time);
    }
}

TEST_F(AnimationBlendersTest, AnimatorBlenderMotionPassSamplesAndEvents)
{
    // Events at frames 3 and 27 of the first clip; the second has one at 9.
    writeScene("evwalk.bdae", movingNode(30, 10.0f, {{100, {"step"}}, {900, {"land"}}}));
    writeScene("evrun.bdae", movingNode(18, 6.0f, {{300, {"other"}}}));
    auto root = collada::CColladaDatabase::constructScene("evwalk.bdae", driver.get(), 0, nullptr);
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CBlendNotingSet> set(new CBlendNotingSet);
    set->addAnimationLibrary("evwalk.bdae");
    set->addAnimationLibrary("evrun.bdae");
    set->link();
    boost::intrusive_ptr<CSceneNodeAnimatorBlender> blender(new CSceneNodeAnimatorBlender(set));
    blender->setAnimatorCount(2);
    std::vector<std::string> fired;
    // The lambda captures nothing and gets its list through the user pointer. That is the bare
    // address of fired, so the vector must exist whenever the blender is animated.
    const auto note = [](const collada::SAnimationEvent* event, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(event->Name != nullptr ? event->Name : "");
    };
    // Both children report into one list. The event names differ between the clips, so the list
    // shows which child fired.
    blender->getAnimator(0)->setEventsCallback(note, &fired);
    blender->getAnimator(1)->setEventsCallback(note, &fired);
    blender->setAnimation(0, 0, 0);
    blender->setAnimation(1, 1, 0);
    blender->setWeight(0, 0.5f);
    blender->setWeight(1, 0.5f);
    root->addAnimator(blender.get());
    boost::intrusive_ptr<collada::SAnimationTrackSplit> split(new collada::SAnimationTrackSplit);
    // The mask is sized from the binding's own track count, so the binding is asked only after the
    // blender has been added to the root.
    split->Mask = new collada::CAnimationTrackMask(blender->getBinding()->getTrackCount());
    blender->getBinding()->setSplit(split);

    // A quarter of the range: the first clip runs from 0 to 250 of its 1000 ms, past the event at
    // 100 and short of the one at 900. The second runs from 0 to 150 of 600.
    blender->animateNode(root.get(), 200.0f);  // 0 -> 200 of 800: no wrap
    ASSERT_FALSE(set->handler.combined.empty());
    EXPECT_EQ(set->handler.combined, (std::vector<s32>{2, 2})) << "two samples per active child";
    EXPECT_EQ(fired, std::vector<std::string>{"step"}) << "the first child's events only";
    set->handler.combined.clear();
    fired.clear();
    // 200 + 700 = 900, which is 100 past the end at 800. The notes were cleared before this, so
    // the counts belong to the wrapping step alone.
    blender->animateNode(root.get(), 700.0f);  // 200 -> 900: wraps to 100
    EXPECT_EQ(set->handler.combined, (std::vector<s32>{4, 4})) << "four around the wrap";
    EXPECT_NEAR(blender->getTimeline()->getTime(), 100.0f, 1e-3);
    EXPECT_EQ(blender->getBinding()->getListMode(), 0);
    root->removeAnimator(blender.get());
}

}  // namespace
