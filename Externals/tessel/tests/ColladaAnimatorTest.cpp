// The Collada animator playing a written file onto its scene: key data from
// the streaming manager's blocks, the timeline's wrap and clamp, events,
// constant and shared key searches, and the motion pass of a split binding.
#include <cmath>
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
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/CAnimationValueBuffer.h"
#include "tessel/collada/animation/CSceneClockTimeline.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/video/CNullDriver.h"

namespace {

using namespace tessel;
using collada::CAnimationSet;
using collada::CAnimationTargetBinding;
using collada::CSceneNodeAnimator;

// Key frames 0, 15 and 30 (0, 500 and 1000 ms).
const std::vector<int32_t> kFrames = {0, 15, 30};
// Three floats for each key. The two halves move by different amounts, (2, 1, 0) and then (2, 3,
// 2), so using the wrong pair of keys shows up.
const std::vector<float> kPositions = {0, 0, 0, 2, 1, 0, 4, 4, 2};
// Radians: no turn, a quarter turn and a half turn.
const std::vector<float> kAngles = {0.0f, 1.5707964f, 3.1415927f};  // about y
const std::vector<float> kShown = {1, 0, 1};                        // visibility keys are floats

// Quaternions in x, y, z, w order, built from the half angle. The quarter turn gives y = w =
// sin(45 degrees), about 0.7071.
std::vector<float> yRotations()
{
    std::vector<float> q;
    for (float angle : kAngles) {
        q.insert(q.end(), {0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)});
    }
    return q;
}

// Selects how movingCube() stores its keys, which in turn decides how many key searches the
// animator needs.
enum class EKeyLayout {
    Separate,      // a buffer per channel, an event at 500 ms
    SharedTimes,   // position and rotation, the shared-key-times flag set
    SharedFormat,  // position and rotation in one value buffer: two buffers
};

// A cube node with a position, a rotation and (separate layout) a visibility
// track, key times as 16-bit frames in one buffer they share.
bdae::Scene movingCube(EKeyLayout layout = EKeyLayout::Separate)
{
    bdae::Scene scene;
    bdae::Node cube;
    // The channels below name their target by this id, and the tests look the node up by it.
    cube.id = cube.name = "cube";
    scene.nodeLibraries = {{"lib", "Library", {cube}}};
    scene.scenes = {{6, "#lib"}};
    bdae::Animation& animation = scene.animation;
    // Channels, targets and samplers are parallel lists: entry i of each describes track i. A
    // change to one needs the same change in the others.
    animation.channels = {"cube", "cube", "cube"};
    animation.targets = {{1, 0, ""}, {5, 0, ""}, {24, 0, ""}};
    // In milliseconds, matching frames 0 to 30 of the keys.
    animation.range = {0, 1000};
    animation.blocks = {{0, 1000, {}}};
    const std::vector<uint8_t> times = bdae::encodeKeyTimes(3, kFrames);
    if (layout == EKeyLayout::SharedFormat) {
        // One value buffer: each key record holds position and rotation.
        std::vector<float> records;
        const std::vector<float> q = yRotations();
        for (size_t k = 0; k < kFrames.size(); ++k) {
            // Copies the three position floats of key k; the four quaternion floats follow, so a
            // record has 7 floats or 28 bytes.
            records.insert(records.end(), kPositions.begin() + 3 * static_cast<long>(k),
                           kPositions.begin() + 3 * static_cast<long>(k) + 3);
            records.insert(records.end(), q.begin() + 4 * static_cast<long>(k),
                           q.begin() + 4 * static_cast<long>(k) + 4);
        }
        animation.channels = {"cube", "cube"};
        animation.targets = {{1, 0, ""}, {5, 0, ""}};
        animation.keyBuffers = {times, bdae::packKeyValues(records, 7, 0, 28)};
        // Both samplers read key buffer 1 with a stride of 28. Position starts at byte 0 and
        // rotation at byte 12, just after three 4-byte floats.
        animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 28}, {1, 3, 0, 0, 6, 4, 1, 12, 28}};
        return scene;
    }
    animation.keyBuffers = {times, bdae::packKeyValues(kPositions, 3, 0, 12),
                            bdae::packKeyValues(yRotations(), 4, 0, 16), bdae::packKeyValues(kShown, 1, 0, 4)};
    // Each sampler ends with its component count, key buffer, byte offset and stride: 3 floats in
    // 12 bytes, 4 in 16 and 1 in 4. Buffer 0 holds the times for all three. The visibility sampler
    // starts with 0 where the others have 1, and its value is held between keys instead of
    // blended.
    animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 12}, {1, 3, 0, 0, 6, 4, 2, 0, 16}, {0, 3, 0, 0, 6, 1, 3, 0, 4}};
    if (layout == EKeyLayout::SharedTimes) {
        animation.channels = {"cube", "cube"};
        animation.targets = {{1, 0, ""}, {5, 0, ""}};
        // Drops the visibility values together with their sampler, so that the lists stay parallel
        // with the two remaining channels.
        animation.keyBuffers.pop_back();
        animation.samplers.pop_back();
        animation.sharedKeyTimes = true;
        return scene;
    }
    // Only the separate layout gets here, so the other two layouts have no events. The time falls
    // exactly on the middle key.
    animation.events = {{500, {"half"}}};
    return scene;
}

// The reference: the key before the time and the factor to the next, as
// linear position and spherical rotation interpolation give them.
struct SExpectedPose {
    float position[3];
    float rotation[4];
    bool visible;
};

// Computes the pose without the animator. At 250 ms the frame is 7.5, so the key is 0, the factor
// is 0.5 and the position is (1, 0.5, 0).
SExpectedPose expectedAt(float timeMs)
{
    // The keys run at 30 frames per second.
    const float frame = timeMs * 30.0f / 1000.0f;
    size_t key = 0;
    // With <= a time exactly on a key selects that key: 500 ms is frame 15, which gives key 1 and
    // factor 0. The visibility switches at that moment.
    while (key + 1 < kFrames.size() && static_cast<float>(kFrames[key + 1]) <= frame) {
        ++key;
    }
    // Stays 0 on and after the last key, so the final pose is held.
    float factor = 0.0f;
    if (key + 1 < kFrames.size()) {
        factor = (frame - static_cast<float>(kFrames[key])) / static_cast<float>(kFrames[key + 1] - kFrames[key]);
    }
    // On the last key there is no successor; using the key itself keeps the reads inside the
    // arrays.
    const size_t next = key + 1 < kFrames.size() ? key + 1 : key;
    SExpectedPose pose{};
    for (size_t c = 0; c < 3; ++c) {
        pose.position[c] = kPositions[3 * key + c] + (kPositions[3 * next + c] - kPositions[3 * key + c]) * factor;
    }
    // All keys turn about the same axis, so blending the angle linearly is the same as spherical
    // interpolation of the quaternions.
    const float angle = kAngles[key] + (kAngles[next] - kAngles[key]) * factor;
    pose.rotation[0] = 0.0f;
    pose.rotation[1] = std::sin(angle / 2);
    pose.rotation[2] = 0.0f;
    pose.rotation[3] = std::cos(angle / 2);
    // Taken from the earlier key without blending, so the cube is hidden from 500 ms until just
    // before 1000 ms.
    pose.visible = kShown[key] >= 1.0f;
    return pose;
}

class ColladaAnimatorTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    ColladaAnimatorTest() : driver(video::createNullDriver(nullptr)) {}

    // Writes the file first and then builds the scene from it by name. This has to come before
    // setOf() for the same name, which opens the file but does not write it.
    boost::intrusive_ptr<collada::CRootSceneNode> load(const std::string& name, const bdae::Scene& scene)
    {
        writeScene(name, scene);
        return collada::CColladaDatabase::constructScene(name.c_str(), driver.get(), 0, nullptr);
    }
    // The library is added before link(), which connects the set's tracks from what has been
    // added.
    static boost::intrusive_ptr<CAnimationSet> setOf(const std::string& name)
    {
        boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
        set->addAnimationLibrary(collada::CColladaDatabase(name.c_str()));
        set->link();
        return set;
    }

    // A member of the fixture, so it exists before any scene is loaded and outlasts the scenes and
    // animators that the tests hold as locals.
    collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<video::IVideoDriver> driver;
};

TEST_F(ColladaAnimatorTest, PlaysTheFileOntoItsSceneAndWrapsOrStops)
{
    for (const bool looping : {true, false}) {
        SCOPED_TRACE(looping ? "looping" : "clamped");
        auto root = load("cube.bdae", movingCube());
        ASSERT_TRUE(root);
        boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(setOf("cube.bdae")));
        ASSERT_EQ(animator->getAnimationSet()->getTrackCount(), 3);
        EXPECT_FLOAT_EQ(animator->getAnimationDuration(), 1000.0f);
        std::vector<std::pair<std::string, float>> events;
        // The lambda captures nothing, so it can serve as a plain function pointer; the list
        // travels through the user pointer instead.
        animator->setEventsCallback(
            [](const collada::SAnimationEvent* event, void* out) {
                static_cast<std::vector<std::pair<std::string, float>>*>(out)->emplace_back(event->Name,
                                                                                            event->Lateness);
            },
            &events);
        animator->setCurrentAnimation(0);  // the dispatcher takes the callback
        animator->getTimeline()->setLooping(looping);
        root->addAnimator(animator.get());
        scene::ISceneNode* cube = root->getSceneNodeFromUID("cube").get();
        ASSERT_NE(cube, nullptr);

        // The steps add up to 0, 500, 999.9, 1000 and 1500 ms. Landing exactly on 1000 does not
        // wrap even when looping; only the last step does, to 500, while the clamped timeline
        // stays at 1000.
        const struct {
            float step;
            float time;  // where the timeline is after the step
        } steps[] = {
            {0.0f, 0.0f}, {500.0f, 500.0f}, {499.9f, 999.9f}, {0.1f, 1000.0f}, {500.0f, looping ? 500.0f : 1000.0f}};
        for (const auto& s : steps) {
            animator->animateNode(root.get(), s.step);
            // The pose is compared at the timeline's actual time, so rounding in the sum of steps
            // cannot pick a different key than the reference does.
            const float now = animator->getTimeline()->getTime();
            EXPECT_NEAR(now, s.time, 1e-3) << s.step;
            const SExpectedPose pose = expectedAt(now);
            const core::vector3df position = cube->getPosition();
            EXPECT_NEAR(position.X, pose.position[0], 1e-5) << now;
            EXPECT_NEAR(position.Y, pose.position[1], 1e-5) << now;
            EXPECT_NEAR(position.Z, pose.position[2], 1e-5) << now;
            const core::quaternion rotation = cube->getRotation();
            EXPECT_NEAR(rotation.X, pose.rotation[0], 1e-5) << now;
            EXPECT_NEAR(rotation.Y, pose.rotation[1], 1e-5) << now;
            EXPECT_NEAR(rotation.Z, pose.rotation[2], 1e-5) << now;
            EXPECT_NEAR(rotation.W, pose.rotation[3], 1e-5) << now;
            EXPECT_EQ(cube->isVisible(), pose.visible) << now;
        }
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].first, "half");
        // The step ends at 500 ms, the time of the event, so there is no lateness to report.
        EXPECT_NEAR(events[0].second, 0.0f, 1e-3) << "reached on its key";
        if (looping) {
            // The wrapped step passes from 1000 round to 500 and reaches the event a second time.
            // The clamped timeline does not move and so adds none.
            ASSERT_EQ(events.size(), 2u) << "again after the wrap";
            EXPECT_NEAR(events[1].second, 0.0f, 1e-3);
        } else {
            EXPECT_EQ(events.size(), 1u);
        }
        root->removeAnimator(animator.get());
    }
}

// Translation keys the writer stores as 16-bit or 8-bit integers with their
// scale and bias: the animator moves the node to the written positions, each
// within half a stored step, between keys as well as on them.
TEST_F(ColladaAnimatorTest, QuantizedTranslationKeysMoveTheNodeAsWritten)
{
    // The stride is three components of 2 bytes or of 1 byte, giving 6 and 3.
    const struct {
        const char* what;
        int32_t encoding;
        int32_t componentType;
        uint16_t stride;
    } cases[] = {
        {"16-bit keys", 1, 2, 6},
        {"8-bit keys", 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdae::Scene scene = movingCube();
        bdae::Animation& animation = scene.animation;
        const bdae::QuantizedKeys keys = bdae::quantizeKeyValues(kPositions, 3, c.encoding, 0, c.stride);
        // Three keys at one stride each: 18 bytes for the 16-bit case and 9 for the 8-bit case.
        ASSERT_EQ(keys.bytes.size(), 3u * c.stride);
        // Cut down to the position track, since the key buffers below replace those that rotation
        // and visibility would read.
        animation.channels = {"cube"};
        animation.targets = {{1, 0, ""}};
        animation.events.clear();
        animation.keyBuffers = {bdae::encodeKeyTimes(3, kFrames), keys.bytes};
        animation.samplers = {{1, 3, 0, 0, c.componentType, 3, 1, 0, c.stride}};
        animation.quantizations = {keys.quantization};
        // Each encoding gets a file name of its own, so the second case cannot pick up the first
        // one's data.
        const std::string name = "quantized" + std::to_string(c.encoding) + ".bdae";
        auto root = load(name, scene);
        ASSERT_TRUE(root);
        boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(setOf(name)));
        ASSERT_EQ(animator->getAnimationSet()->getTrackCount(), 1);
        animator->setCurrentAnimation(0);
        animator->getTimeline()->setLooping(false);
        root->addAnimator(animator.get());
        scene::ISceneNode* cube = root->getSceneNodeFromUID("cube").get();
        ASSERT_NE(cube, nullptr);
        // Visits 0, 250, 500, 750 and 1000 ms, which alternates between keys and the midpoints
        // between them.
        for (const float step : {0.0f, 250.0f, 250.0f, 250.0f, 250.0f}) {
            animator->animateNode(root.get(), step);
            const float now = animator->getTimeline()->getTime();
            const SExpectedPose pose = expectedAt(now);
            const core::vector3df position = cube->getPosition();
            const float* expected = pose.position;
            const float got[3] = {position.X, position.Y, position.Z};
            for (int i = 0; i < 3; ++i) {
                // Rounding to the nearest stored value is off by at most half a step, and a linear
                // blend of two such values is off by no more. Each component has its own scale,
                // and 1e-5 allows for float arithmetic.
                EXPECT_NEAR(got[i], expected[i], keys.quantization.scale[static_cast<size_t>(i)] / 2 + 1e-5f)
                    << "component " << i << " at " << now << " ms";
            }
        }
        root->removeAnimator(animator.get());
    }
}

TEST_F(ColladaAnimatorTest, AnAnimationWithoutClipsPlaysItsRange)
{
    bdae::Scene scene = movingCube();
    // Narrower than the keys, which span 0 to 1000 ms, so that the range cannot be mistaken for
    // the key times.
    scene.animation.range = {200, 900};
    auto root = load("range.bdae", scene);
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(setOf("range.bdae")));
    collada::ITimeline* timeline = animator->getTimeline().get();
    EXPECT_FLOAT_EQ(timeline->getRangeStart(), 200.0f);
    EXPECT_FLOAT_EQ(timeline->getRangeEnd(), 900.0f);
    // The timeline starts at the beginning of its range, not at zero.
    EXPECT_FLOAT_EQ(timeline->getTime(), 200.0f);
    EXPECT_FLOAT_EQ(animator->getAnimationDuration(), 700.0f);

    // An empty timeline becomes a scene clock over the same range.
    animator->setTimeline(nullptr);
    // The replacement must be this class and not just any timeline; the cast gives null for
    // another type.
    auto* clock = dynamic_cast<collada::CSceneClockTimeline*>(animator->getTimeline().get());
    ASSERT_NE(clock, nullptr);
    EXPECT_FLOAT_EQ(clock->getRangeStart(), 200.0f);
    EXPECT_FLOAT_EQ(clock->getRangeEnd(), 900.0f);

    // An index outside the set is refused; the animation stays.
    animator->setCurrentAnimation(3);
    animator->setCurrentAnimation(-1);
    // The set has one animation, so 0 is the only valid index. Both 3 and -1 are rejected without
    // disturbing it.
    EXPECT_EQ(animator->getCurrentAnimation(), 0);
    EXPECT_TRUE(logged("animation 3 is outside the 1 of its set"));
}

TEST_F(ColladaAnimatorTest, NothingToPlayDoesNotEvenMoveTheTimeline)
{
    // Has a time range but no channels, so the animator has a duration and nothing to evaluate.
    bdae::Scene scene;
    scene.animation.range = {0, 1000};
    writeScene("empty.bdae", scene);
    boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(setOf("empty.bdae")));
    // The empty file has no node to animate, so a separate scene provides the root that the
    // animator is attached to.
    auto root = load("host.bdae", movingCube());
    ASSERT_TRUE(root);
    root->addAnimator(animator.get());
    animator->animateNode(root.get(), 300.0f);
    // An advancing timeline would read 300 here.
    EXPECT_FLOAT_EQ(animator->getTimeline()->getTime(), 0.0f);
    root->removeAnimator(animator.get());
}

// With shared key times the first track's search serves the others through
// the search cache; block data of the shared format (two buffers) is
// searched once on the first channel.
TEST_F(ColladaAnimatorTest, SharedKeyTimesAreSearchedOncePerEvaluation)
{
    for (const EKeyLayout layout : {EKeyLayout::SharedTimes, EKeyLayout::SharedFormat}) {
        const std::string name = layout == EKeyLayout::SharedTimes ? "times.bdae" : "format.bdae";
        SCOPED_TRACE(name);
        auto root = load(name, movingCube(layout));
        ASSERT_TRUE(root);
        boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(setOf(name)));
        ASSERT_EQ(animator->getAnimationSet()->getTrackCount(), 2);
        root->addAnimator(animator.get());
        scene::ISceneNode* cube = root->getSceneNodeFromUID("cube").get();
        // The steps land on 250 and 750 ms, one in each half, so the second evaluation needs a
        // different key than the first.
        for (const float step : {250.0f, 500.0f}) {
            // The counter is shared by all tracks and keeps running, so only the difference across
            // one animateNode() call is meaningful.
            const u64 before = collada::CAnimationTrack::getKeySearchCount();
            animator->animateNode(root.get(), step);
            EXPECT_EQ(collada::CAnimationTrack::getKeySearchCount() - before, 1u) << "one search serves both tracks";
            const SExpectedPose pose = expectedAt(animator->getTimeline()->getTime());
            EXPECT_NEAR(cube->getPosition().X, pose.position[0], 1e-5);
            EXPECT_NEAR(cube->getPosition().Y, pose.position[1], 1e-5);
            EXPECT_NEAR(cube->getRotation().Y, pose.rotation[1], 1e-5);
            EXPECT_NEAR(cube->getRotation().W, pose.rotation[3], 1e-5);
        }
        // 750 ms is frame 22.5, between the keys at 15 and 30, so the earlier key has index 1.
        EXPECT_EQ(animator->getKeyIndexCache()[0], 1) << "the key found at 750 ms";
        root->removeAnimator(animator.get());
    }
}

// Works without attaching the animator to a scene: the sampled value goes to the caller's buffer,
// and the time is passed in rather than taken from the timeline.
TEST_F(ColladaAnimatorTest, EvaluatingOneTrackLeavesTheTimeline)
{
    auto root = load("one.bdae", movingCube());
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(setOf("one.bdae")));
    // Must have room for the whole value of the track, three floats for a position. The start
    // value of -1 is not a result the keys can give.
    float position[3] = {-1, -1, -1};
    animator->evaluateTrack(0, 250.0f, position);
    EXPECT_NEAR(position[0], expectedAt(250.0f).position[0], 1e-5);
    EXPECT_NEAR(position[1], expectedAt(250.0f).position[1], 1e-5);
    EXPECT_FLOAT_EQ(animator->getTimeline()->getTime(), 0.0f);
    float untouched = 7.0f;
    // The set has only tracks 0 to 2, so index 9 must write nothing.
    animator->evaluateTrack(9, 250.0f, &untouched);
    EXPECT_EQ(untouched, 7.0f);
}

// The binding keeps its targets: a node removed from the tree and released
// by everyone else is still written, never after its release.
TEST_F(ColladaAnimatorTest, ARemovedNodeIsWrittenWhileBound)
{
    auto root = load("removed.bdae", movingCube());
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(setOf("removed.bdae")));
    root->addAnimator(animator.get());
    // A raw pointer that holds no reference. After remove() the binding's own reference is what
    // keeps it valid for the check below.
    scene::ISceneNode* cube = root->getSceneNodeFromUID("cube").get();
    ASSERT_NE(cube, nullptr);
    cube->remove();
    animator->animateNode(root.get(), 500.0f);
    EXPECT_NEAR(cube->getPosition().X, expectedAt(500.0f).position[0], 1e-5);
    root->removeAnimator(animator.get());
    // Dropped after the root has let go of it, which releases the binding and its targets. The
    // cube pointer must not be used from here on.
    animator = nullptr;
}

// Notes what the split's callbacks receive.
struct SMotionCalls {
    // Parallel to modes: entry i of both comes from the same callback.
    std::vector<std::vector<float>> values;
    std::vector<u8> modes;
};

void noteMotion(const collada::CAnimationTrackHandlerBase* handler, void* /*target*/,
                const collada::SAnimationTrackBinding* /*extra*/, u8 mode, const void* value, void* user)
{
    auto* calls = static_cast<SMotionCalls*>(user);
    const auto* floats = static_cast<const float*>(value);
    // getValueSize() is in bytes, so dividing by 4 gives the number of floats: three for a
    // position and one for a visibility. They are copied because the test reads them after
    // animateNode() has returned.
    calls->values.emplace_back(floats, floats + handler->getValueSize() / 4);
    calls->modes.push_back(mode);
}

TEST_F(ColladaAnimatorTest, TheMotionPassCombinesSamplesAroundTheUpdate)
{
    auto root = load("motion.bdae", movingCube());
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(setOf("motion.bdae")));
    root->addAnimator(animator.get());
    CAnimationTargetBinding& binding = *animator->getBinding();
    // Track 0 (position) is the motion track, with mode byte 1 (the
    // difference of the samples); track 2 (visibility) has a callback and
    // mode byte 0, so it only reaches its callback.
    SMotionCalls calls;
    boost::intrusive_ptr<collada::SAnimationTrackSplit> split(new collada::SAnimationTrackSplit);
    // With tracks 1 and 2 cleared, only the position track is left in the mask.
    split->Mask = new collada::CAnimationTrackMask(3);
    split->Mask->clear(1);
    split->Mask->clear(2);
    // Callbacks and modes have one entry for each track, in track order. Track 1, the rotation,
    // has no callback.
    split->Callbacks = {&noteMotion, nullptr, &noteMotion};
    split->Modes = {0x15, 0, 0};
    // Handed back to noteMotion as its user argument; calls is declared before the split so that
    // the pointer stays good.
    split->UserValue = &calls;
    binding.setSplit(split);
    scene::ISceneNode* cube = root->getSceneNodeFromUID("cube").get();
    // Hidden and placed at 9, values that the animation does not give at 250 ms. If either track
    // were written to the node, the checks below would see it.
    cube->setVisible(false);
    cube->setPosition(core::vector3df(9, 9, 9));

    animator->animateNode(root.get(), 250.0f);  // 0 -> 250: no wrap, two samples
    ASSERT_EQ(calls.values.size(), 2u);
    const SExpectedPose now = expectedAt(250.0f);
    // The position moves from (0, 0, 0) to (1, 0.5, 0), so the callback should receive about 1 and
    // 0.5.
    EXPECT_NEAR(calls.values[0][0], now.position[0] - 0.0f, 1e-5) << "now minus before";
    EXPECT_NEAR(calls.values[0][1], now.position[1] - 0.0f, 1e-5);
    EXPECT_EQ(calls.modes[0], 0x15);
    EXPECT_FLOAT_EQ(cube->getPosition().X, 9.0f) << "a motion track is not written";
    EXPECT_FALSE(cube->isVisible()) << "a callback track is not written";
    EXPECT_EQ(calls.values[1].size(), 1u) << "the visibility value";
    // The pass uses another list mode while it runs. If it were left set, later use of the binding
    // would see the wrong one.
    EXPECT_EQ(binding.getListMode(), 0) << "restored";

    calls.values.clear();
    // The time 1250 wraps back to 250. A plain difference of the two poses would be zero, although
    // a full cycle was travelled.
    animator->animateNode(root.get(), 1000.0f);  // 250 -> 1250: wraps, four samples
    ASSERT_EQ(calls.values.size(), 2u);
    const SExpectedPose end = expectedAt(1000.0f);
    const SExpectedPose before = expectedAt(250.0f);
    const SExpectedPose after = expectedAt(250.0f);
    // In x the parts are (4 - 1) up to the end and (1 - 0) from the start, so the motion is 4, the
    // whole length of the path.
    const SExpectedPose start = expectedAt(0.0f);
    // (boundary - previous) + (now - re-entry).
    EXPECT_NEAR(calls.values[0][0], (end.position[0] - before.position[0]) + (after.position[0] - start.position[0]),
                1e-5);

    // Between two given times, into a buffer, the timeline untouched.
    calls.values.clear();
    // Kept so that the check at the end can show that computeBlendedValues() works from its own
    // two times.
    const float timeline = animator->getTimeline()->getTime();
    collada::CAnimationValueBuffer buffer(&binding, 1);
    animator->computeBlendedValues(100.0f, 400.0f, &binding, &buffer, 0);
    EXPECT_TRUE(calls.values.empty()) << "no callbacks into buffers";
    const auto* motion = reinterpret_cast<const float*>(buffer.getValue(0, 0));
    // At 100 ms x is 0.4 and at 400 ms it is 1.6, so the motion is 1.2.
    EXPECT_NEAR(motion[0], expectedAt(400.0f).position[0] - expectedAt(100.0f).position[0], 1e-5);
    EXPECT_FLOAT_EQ(animator->getTimeline()->getTime(), timeline);
    root->removeAnimator(animator.get());
}

}  // namespace
