// Evaluating a channel at a time: the key search over its key times, the
// checks of its key-data block, and a rotation channel of a file made by our
// writer beside a plain reference.
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationFixtures.h"
#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Writer.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/animation/SAnimationChannel.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/quaternion.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using namespace tessel;
using tessel::collada::CAnimationTrack;
using tessel::collada::ETrackHandler;
using tesseltest::asBytes;
using tesseltest::ChannelFixture;
using tesseltest::ChannelSpec;
namespace lay = tessel::collada::res::layout;

// A float channel whose key k holds 10 x k.
ChannelSpec timedFloatKeys(s32 timeType, std::vector<s32> times, s32 interpolation = 1)
{
    ChannelSpec spec;
    spec.type = 14;
    spec.timeType = timeType;
    // Defaults to 1, which interpolates between keys. The step sampler cases pass 0.
    spec.interpolation = interpolation;
    std::vector<f32> keys;
    for (size_t k = 0; k < times.size(); ++k) {
        // The value gives away the key: 20 can only come from key 2, and 15 lies halfway between
        // keys 1 and 2.
        keys.push_back(10.0f * static_cast<f32>(k));
    }
    // Moved only after the loop, which still needs the number of times.
    spec.times = std::move(times);
    spec.keys = asBytes(keys);
    return spec;
}

TEST(AnimationTrack, KeyTimes)
{
    struct TimeCase {
        s32 timeType;
        std::vector<s32> stored;
        std::vector<s32> milliseconds;
    };
    // Encodings 1 and 3 store frame numbers at 30 per second, rounded to whole milliseconds: frame
    // 1 is 33.3 and becomes 33, frame 2 is 66.7 and becomes 67. Their last entries, 255 and 65535,
    // are the largest numbers that 8 and 16 bits hold. Encoding 4 stores milliseconds as they are,
    // negative ones included.
    const TimeCase cases[] = {
        {1, {0, 1, 2, 30, 255}, {0, 33, 67, 1000, 8500}},
        {3, {0, 1, 2, 3, 65535}, {0, 33, 67, 100, 2184500}},
        {4, {-5, 0, 16, 1000000}, {-5, 0, 16, 1000000}},
    };
    for (const TimeCase& c : cases) {
        ChannelFixture fixture(timedFloatKeys(c.timeType, c.stored));
        const CAnimationTrack& track = fixture.track();
        ASSERT_TRUE(track.isValid());
        ASSERT_EQ(track.getKeyCount(), static_cast<s32>(c.stored.size()));
        for (size_t k = 0; k < c.stored.size(); ++k) {
            EXPECT_EQ(track.getKeyTime(static_cast<s32>(k)), c.milliseconds[k]) << c.timeType << " key " << k;
        }
    }
}

TEST(AnimationTrack, ValuesAtTimes)
{
    struct AtCase {
        const char* name;
        ChannelSpec spec;
        f32 time;
        bool interpolate;
        f32 expected;
    };
    const std::vector<s32> frames = {0, 1, 2};  // 0, 33, 67 ms
    // Between the keys at 33 and 67 ms, time 50 is 17 of 34 ms along, so the value is 15. Without
    // interpolation, or with a step sampler, the earlier key's 10 stands until the next key.
    // Outside the keys the nearest end key holds. At 0.75 ms the result is still exactly key 0 and
    // not 0.075, because a time within a key's own millisecond counts as on the key. Of two keys
    // at 50 ms the later one is read.
    const AtCase cases[] = {
        {"at a key", timedFloatKeys(1, frames), 33.0f, true, 10.0f},
        {"between keys", timedFloatKeys(1, frames), 50.0f, true, 10.0f + 10.0f * 17.0f / 34.0f},
        {"before the first key", timedFloatKeys(4, {100, 200}), 50.0f, true, 0.0f},
        {"at the last key", timedFloatKeys(4, {100, 200}), 200.0f, true, 10.0f},
        {"after the last key", timedFloatKeys(4, {100, 200}), 5000.0f, true, 10.0f},
        {"not asked to interpolate", timedFloatKeys(3, frames), 50.0f, false, 10.0f},
        {"a step sampler", timedFloatKeys(3, frames, 0), 66.0f, true, 10.0f},
        {"within the key's millisecond", timedFloatKeys(4, {0, 100}), 0.75f, true, 0.0f},
        {"one key", timedFloatKeys(4, {40}), 70.0f, true, 0.0f},
        {"equal key times", timedFloatKeys(4, {0, 50, 50, 100}), 50.0f, true, 20.0f},
    };
    for (const AtCase& c : cases) {
        ChannelFixture fixture(c.spec);
        const CAnimationTrack& track = fixture.track();
        ASSERT_TRUE(track.isValid()) << c.name;
        // No key holds -1, so a call that leaves the output untouched cannot pass by chance.
        f32 value = -1.0f;
        track.getValueAtTime(c.time, &value, nullptr, c.interpolate);
        EXPECT_NEAR(value, c.expected, 1e-5f) << c.name;
        value = -1.0f;
        // The handler's own entry point has to give the same value as the track's, here without
        // any hint.
        track.getHandler()->getValueAtTime(track, c.time, &value, c.interpolate);
        EXPECT_NEAR(value, c.expected, 1e-5f) << c.name;
    }
}

// The hint keeps the key the last search settled on; searches from any
// hint give the same values.
TEST(AnimationTrack, HintsFollowTheTime)
{
    // Keys come every 10 ms and key k holds 10 x k, so the interpolated value equals the time
    // itself, up to 70 at the last key.
    ChannelFixture fixture(timedFloatKeys(4, {0, 10, 20, 30, 40, 50, 60, 70}));
    const CAnimationTrack& track = fixture.track();
    ASSERT_TRUE(track.isValid());
    const f32 times[] = {0, 5, 12, 25, 26, 69, 75, 3, 44};
    // The key at or before each time: 12 gives 1, 69 gives 6, and 75 lies past the end and gives
    // 7. The drop from 75 to 3 makes the search go backward from a hint that is far too high.
    const s32 keys[] = {0, 0, 1, 2, 2, 6, 7, 0, 4};
    // Carried from one time to the next, as a playing animation would do. Each call reads it as a
    // starting point and writes back the key it found.
    s32 hint = 0;
    for (size_t i = 0; i < std::size(times); ++i) {
        f32 hinted = -1.0f;
        f32 plain = -1.0f;
        track.getValueAtTime(times[i], &hinted, &hint, true);
        track.getValueAtTime(times[i], &plain, nullptr, true);
        EXPECT_EQ(hint, keys[i]) << times[i];
        // Exact equality: a hint may change where the search begins, but not a single bit of the
        // result.
        EXPECT_EQ(hinted, plain) << times[i];
        EXPECT_NEAR(plain, std::min(times[i], 70.0f), 1e-4f) << times[i];
    }
    // One hint below the keys, one past all eight of them and one close by. Each is accepted, and
    // each is replaced by key 4.
    for (s32 wild : {-7, 100, 3}) {
        hint = wild;
        EXPECT_EQ(track.findKey(44.0f, &hint, true).Key, 4);
        EXPECT_EQ(hint, 4);
    }
}

// Where a time falls among the keys of each key-time encoding: the key read,
// whether the value lies between it and the next, and at which factor.
TEST(AnimationTrack, KeySearch)
{
    struct SearchCase {
        const char* name;
        ChannelSpec spec;
        f32 time;
        // When empty, the case passes a null hint pointer, which is a different path from passing
        // a hint of 0.
        std::optional<s32> hint;
        s32 key;
        bool between;
        f32 factor;
    };
    const std::vector<s32> frames = {3, 6, 9, 12};  // 100, 200, 300, 400 ms
    const std::vector<s32> milliseconds = {100, 200, 300, 400};
    // Each encoding is tried before, between and after its keys. Time 250 between 200 and 300
    // gives factor 0.5, and 325 between 300 and 400 gives 0.25. Past the last key, and before the
    // first, a single key is read with no neighbour. The last three rows start from hints outside
    // the key range, which have to be brought back in before they are used.
    const SearchCase cases[] = {
        {"8-bit, before the first key", timedFloatKeys(1, frames), 20.0f, {}, 0, false, 0.0f},
        {"16-bit, before the first key", timedFloatKeys(3, frames), -5.0f, {}, 0, false, 0.0f},
        {"32-bit, before the first key", timedFloatKeys(4, milliseconds), 99.0f, {}, 0, false, 0.0f},
        {"8-bit, after the last key", timedFloatKeys(1, frames), 450.0f, {}, 3, false, 0.0f},
        {"32-bit, after the last key", timedFloatKeys(4, milliseconds), 1e9f, {}, 3, false, 0.0f},
        {"8-bit, between", timedFloatKeys(1, frames), 250.0f, {}, 1, true, 0.5f},
        {"32-bit, between", timedFloatKeys(4, milliseconds), 325.0f, {}, 2, true, 0.25f},
        // Frame 1 is 33 ms: the time is still before the frame, at factor 1.
        {"on the rounded time, before its frame", timedFloatKeys(1, {0, 1}), 33.0f, {}, 1, false, 1.0f},
        {"within the key's millisecond", timedFloatKeys(3, {0, 1, 2}), 33.9f, {}, 1, false, 0.0f},
        {"32-bit, on a key", timedFloatKeys(4, milliseconds), 200.0f, {}, 1, false, 0.0f},
        {"equal key times", timedFloatKeys(4, {0, 50, 50, 100}), 50.5f, {}, 2, false, 0.0f},
        {"before equal key times", timedFloatKeys(4, {0, 50, 50, 100}), 25.0f, {}, 0, true, 0.5f},
        {"equal frames", timedFloatKeys(1, {0, 3, 3, 6}), 100.5f, {}, 2, false, 0.0f},
        {"16-bit frame 30", timedFloatKeys(3, {0, 30, 60}), 1000.0f, {}, 1, false, 0.0f},
        {"just before 16-bit frame 30", timedFloatKeys(3, {0, 30, 60}), 999.9f, {}, 0, true, 0.9999f},
        {"encoding 2", timedFloatKeys(2, milliseconds), 250.0f, {}, 0, false, 0.0f},
        {"encoding 5", timedFloatKeys(5, milliseconds), 250.0f, {}, 0, false, 0.0f},
        {"a step sampler", timedFloatKeys(4, milliseconds, 0), 250.0f, {}, 1, false, 0.0f},
        {"a hint past the keys", timedFloatKeys(4, milliseconds), 450.0f, 99, 3, false, 0.0f},
        {"a hint past the keys, early time", timedFloatKeys(4, milliseconds), 150.0f, 99, 0, true, 0.5f},
        {"a negative hint", timedFloatKeys(1, frames), 250.0f, -4, 1, true, 0.5f},
    };
    for (const SearchCase& c : cases) {
        // The binding turns other key-time encodings away; a track made over
        // one all the same reads key 0.
        const bool unsearched = c.spec.timeType != 1 && c.spec.timeType != 3 && c.spec.timeType != 4;
        // A copy, because the cases are constant and an unsupported encoding has to be swapped for
        // 4 while the fixture is built.
        ChannelSpec spec = c.spec;
        spec.timeType = unsearched ? 4 : spec.timeType;
        ChannelFixture fixture(spec);
        fixture.track();
        if (unsearched) {
            // The channel record links to its sampler at 8, and the sampler keeps the key-time
            // encoding at 4.
            const u8* sampler = collada::animation::selfRelative(fixture.record() + 8);
            // put takes an offset into the image, so the sampler's address is turned into one by
            // subtracting the start of the image.
            fixture.image.put<s32>(static_cast<u32>(sampler - fixture.image.at(0)) + 4, c.spec.timeType);
            // The track from the call above was made while the record still said 4. It is made
            // again here so that it is built over the patched encoding.
            fixture.made =
                std::make_unique<CAnimationTrack>(fixture.record(), fixture.block.at(0), fixture.block.size());
        }
        const CAnimationTrack& track = *fixture.made;
        ASSERT_TRUE(track.isValid()) << c.name;
        s32 hint = c.hint.value_or(0);
        // The hint's address is passed only when the case has one; otherwise the search runs
        // without any starting point.
        const collada::SAnimationKeySearch found = track.findKey(c.time, c.hint ? &hint : nullptr, true);
        EXPECT_EQ(found.Key, c.key) << c.name;
        EXPECT_EQ(found.Between, c.between) << c.name;
        // The factor has a meaning only when the value lies between two keys.
        if (c.between) {
            EXPECT_NEAR(found.Factor, c.factor, 1e-4f) << c.name;
        }
        if (c.hint) {
            // Even a hint of 99 or -4 has to come back as the key that was found.
            EXPECT_EQ(hint, c.key) << c.name;
        }
        // Not asked to interpolate: the same key, read alone.
        const collada::SAnimationKeySearch alone = track.findKey(c.time, nullptr, false);
        EXPECT_EQ(alone.Key, c.key) << c.name;
        EXPECT_FALSE(alone.Between) << c.name;
        f32 value = -1.0f;
        track.getValueAtTime(c.time, &value, nullptr, true);
        // Key 2 at factor 0.25 should give 10 x 2.25 = 22.5, while a key read alone gives 10 x its
        // index.
        const f32 expected = c.between ? 10.0f * (static_cast<f32>(c.key) + c.factor) : 10.0f * c.key;
        EXPECT_NEAR(value, expected, 1e-3f) << c.name;
    }
}

// From any hint the search answers what the search without one answers,
// equal key times included.
TEST(AnimationTrack, HintSearchAgreesWithTheFullSearch)
{
    // A fixed seed, so every run tests the same times and a failure can be repeated. The generator
    // runs on across the three encodings, so each gets its own key times.
    std::mt19937 random(53);
    for (s32 timeType : {1, 3, 4}) {
        std::vector<s32> times;
        s32 at = 2;
        for (int k = 0; k < 200; ++k) {
            times.push_back(at);
            // Steps of 0, 1 or 2 average 1, which puts the last of the 200 keys around 200 on
            // average; an 8-bit frame number ends at 255.
            at += static_cast<s32>(random() % 3);  // 0: two keys at one time
        }
        ChannelFixture fixture(timedFloatKeys(timeType, times));
        const CAnimationTrack& track = fixture.track();
        ASSERT_TRUE(track.isValid());
        const s32 last = track.getKeyCount() - 1;
        // Reaches 50 ms past both ends, so times before the first key and after the last one are
        // drawn as well.
        std::uniform_real_distribution<f32> spread(-50.0f, static_cast<f32>(track.getKeyTime(last)) + 50.0f);
        for (int i = 0; i < 10000; ++i) {
            // Every fourth time falls exactly on a key, where equal key times and rounding matter
            // most. Random floats would rarely land there.
            const f32 time =
                i % 4 == 0 ? static_cast<f32>(track.getKeyTime(static_cast<s32>(random() % 200))) : spread(random);
            const bool interpolate = i % 3 != 0;
            const collada::SAnimationKeySearch full = track.findKey(time, nullptr, interpolate);
            // The right key, its neighbours on both sides, one far ahead, and starts outside the
            // array. Near the ends the neighbours fall outside too: for key 0, the hints -1 and -2
            // are tried.
            const s32 hints[] = {full.Key,     full.Key + 1,  full.Key + 2, full.Key - 1,
                                 full.Key - 2, full.Key + 60, -1,           last + 7};
            for (s32 start : hints) {
                s32 hint = start;
                const collada::SAnimationKeySearch found = track.findKey(time, &hint, interpolate);
                // These stop at the first mismatch, since the loops make 80,000 hinted searches
                // per encoding and each could otherwise report.
                ASSERT_EQ(found.Key, full.Key) << timeType << " at " << time << " from " << start;
                ASSERT_EQ(found.Between, full.Between) << timeType << " at " << time << " from " << start;
                ASSERT_EQ(found.Factor, full.Factor) << timeType << " at " << time << " from " << start;
                ASSERT_EQ(hint, full.Key);
            }
        }
    }
}

// Tracks sharing one key-time array share one search per evaluation: with
// the cache on, a second track at the same time answers the first one's key
// without looking at its own keys (which here differ, to show it).
TEST(AnimationTrack, SharedKeyTimesSearchOnce)
{
    ChannelFixture first(timedFloatKeys(4, {0, 100, 200, 300}));
    ChannelFixture second(timedFloatKeys(4, {0, 1000, 2000, 3000}));
    // track() is called for its effect here: it fills made, which the two references below need
    // because setSearchCache changes the track.
    first.track();
    second.track();
    CAnimationTrack& a = *first.made;
    CAnimationTrack& b = *second.made;
    collada::SKeySearchCache cache;
    // Both tracks get the same cache object, and this shared pointer is what links them. The cache
    // has to live as long as they are evaluated.
    a.setSearchCache(&cache);
    b.setSearchCache(&cache);
    struct CacheCase {
        bool enabled;
        f32 time;
        s32 secondKey;
        f32 secondValue;
    };
    // At 250 the first track is halfway from key 2 to key 3, and the second takes that over as 25,
    // although its own keys would give 2.5. At 1500 the first is past its last key, so the second
    // reads key 3. With the cache off the second searches for itself: 1500 is halfway from key 1
    // to key 2, so 15.
    const CacheCase cases[] = {
        {true, 250.0f, 2, 25.0f},    // a's search: key 2 at 0.5
        {true, 250.0f, 2, 25.0f},    // the same time again: nothing searched
        {true, 1500.0f, 3, 30.0f},   // a new time: a searches again
        {false, 1500.0f, 1, 15.0f},  // off: every track searches its own keys
    };
    for (const CacheCase& c : cases) {
        cache.Enabled = c.enabled;
        f32 value = -1.0f;
        // The first track has to go first: its search is the one that the second track picks up.
        a.getValueAtTime(c.time, &value, nullptr, true);
        // Starts at 0 for every case, so the key checked below was written by this evaluation.
        s32 hint = 0;
        b.getValueAtTime(c.time, &value, &hint, true);
        EXPECT_EQ(hint, c.secondKey) << c.time;
        EXPECT_NEAR(value, c.secondValue, 1e-4f) << c.time;
    }
    // The last time searched with the cache on; the final case, with it off, uses the same 1500.
    EXPECT_EQ(cache.LastTime, 1500.0f);
}

// A key-data block that does not hold what the channel names makes a track
// that is logged and evaluates to nothing.
TEST(AnimationTrack, KeyDataBlocksAreChecked)
{
    struct BlockCase {
        const char* name;
        // A byte offset: 0 is the buffer count, 8 and 12 are the size and link of the key times,
        // and 16 is the size of the values.
        u32 field;  // of the block, overwritten with `value`
        u32 value;
        u16 stride;
        const char* why;  // null: valid
    };
    // The first row writes the value that is already there and shows that the unpatched block
    // passes. The last row leaves the block alone and widens the stride: at 8 bytes apart the
    // third float would end at byte 20, but the three values take only 12.
    const BlockCase cases[] = {
        {"as built", 0, 2, 4, nullptr},
        {"one buffer", 0, 1, 4, "a key buffer outside its block"},
        {"buffer count past the block", 0, 1000, 4, "a key buffer outside its block"},
        {"times beyond the block", 12, 4096, 4, "a key buffer outside its block"},
        {"values larger than the block", 16, 4096, 4, "a key buffer outside its block"},
        {"no key times", 8, 0, 4, "no keys"},
        {"keys running past their buffer", 0, 2, 8, "keys running past their buffer"},
    };
    for (const BlockCase& c : cases) {
        ChannelSpec spec = timedFloatKeys(4, {0, 10, 20});
        spec.stride = c.stride;
        ChannelFixture fixture(spec);
        // Patched before track() is called, because the checks run when the track is made and not
        // when it is evaluated.
        fixture.block.put<u32>(c.field, c.value);
        tesseltest::RecordingLogger logger;
        const CAnimationTrack& track = fixture.track();
        EXPECT_EQ(track.isValid(), c.why == nullptr) << c.name;
        // The valid case ends here, since the rest expects a log message and a track that does
        // nothing.
        if (c.why == nullptr) {
            continue;
        }
        ASSERT_EQ(logger.messages.size(), 1u) << c.name;
        // Looks for the reason inside the message, so the wording around it may change.
        EXPECT_NE(logger.messages[0].text.find(c.why), std::string::npos) << logger.messages[0].text;
        f32 value = -1.0f;
        track.getValueAtTime(5.0f, &value, nullptr, true);
        // Evaluating an invalid track must be harmless and must leave the caller's value as it
        // was.
        EXPECT_EQ(value, -1.0f) << c.name;
    }
    // A channel without a handler makes no track, without a log line.
    ChannelFixture noHandler(timedFloatKeys(4, {0}));
    tesseltest::RecordingLogger logger;
    // Built straight from the record, without the fixture's track() call. The result is invalid
    // like the tracks above, but it is not reported as an error.
    EXPECT_FALSE(CAnimationTrack(noHandler.record(), noHandler.block.at(0), noHandler.block.size()).isValid());
    EXPECT_TRUE(logger.messages.empty());
}

// ---- a rotation channel in a file ----
constexpr f32 kRotationScale[4] = {1.0f / 32767.0f, 1.0f / 32767.0f, 1.0f / 32767.0f, 1.0f / 32767.0f};
constexpr f32 kRotationBias[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// Divided by 32767, these are unit quaternions: the identity, a quarter turn about y (23170
// becomes 0.7071), and a half turn about the axis (-0.5, 0, 0.866).
constexpr s16 kRotationKeys[3][4] = {{0, 0, 0, 32767}, {0, 23170, 0, 23170}, {-16384, 0, 28378, 0}};
// Frame numbers at 30 per second, so the keys lie at 0, 33 and 67 ms.
constexpr u16 kRotationFrames[3] = {0, 1, 2};

// The numbers kept here are positions in the writer. They have to go through imageOffset before
// they can be used on the loaded image.
struct RotationFile {
    bdae::Writer writer;
    u32 channels = 0;
    u32 blockRecord = 0;

    RotationFile()
    {
        writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        channels = writer.allocateArray(bdae::Writer::Root + lay::RootChannels, 2, lay::ChannelSize);
        const u32 sampler = writer.allocate(32);
        writer.putSelfRelative(channels + 8, sampler);
        writer.putS32(sampler, 1);
        // Encoding 3, 16-bit frame numbers, which has to match the element type of
        // kRotationFrames.
        writer.putS32(sampler + 4, 3);
        writer.putS32(sampler + 12, 0);
        writer.putS32(sampler + 16, 6);
        writer.putS32(sampler + 20, 4);
        writer.putS32(sampler + 24, 1);
        writer.putU16(sampler + 28, 0);
        writer.putU16(sampler + 30, 8);
        const u32 target = writer.allocate(12);
        writer.putSelfRelative(channels + 16, target);
        writer.putString(target, "node");
        writer.putS32(target + 4, 5);
        const u32 quantization = writer.allocate(12);
        // The channel links at 28 to the dequantization data, which in turn links to four scale
        // floats and four bias floats. A stored number becomes number x scale + bias, so with this
        // scale 32767 becomes 1.
        writer.putSelfRelative(channels + 28, quantization);
        writer.putS32(quantization, 1);
        const u32 scale = writer.allocate(16);
        const u32 bias = writer.allocate(16);
        writer.putBytes(scale, kRotationScale, 16);
        writer.putBytes(bias, kRotationBias, 16);
        writer.putSelfRelative(quantization + 4, scale);
        writer.putSelfRelative(quantization + 8, bias);
        // The second channel names a target type without a handler.
        const u32 other = writer.allocate(12);
        writer.putSelfRelative(channels + lay::ChannelSize + 16, other);
        writer.putS32(other + 4, 21);
        // A made-up value in the handler field. The test expects 0 there after loading, so the
        // loader has to overwrite it even when it finds no handler.
        writer.putU32(channels + lay::ChannelSize + 20, 0x1234);

        // The key-data block, inline: two buffers (frame numbers, keys).
        const u32 table = writer.allocate(8);
        writer.putSelfRelative(bdae::Writer::Root + lay::RootBlockTable, table);
        const u32 entries = writer.allocate(lay::BlockTableEntrySize);
        writer.putArray(table, 1, entries);
        // 56 bytes: a count and a link (8), two size-and-link pairs (16), the three frame numbers
        // padded from 6 to 8, and three keys of 8 bytes. That puts the pairs at 8, the frames at
        // 24 and the keys at 32.
        const u32 data = writer.allocate(8 + 16 + 8 + 24);
        writer.putArray(data, 2, data + 8);
        // Sizes are in bytes and leave out the padding: three 16-bit frames make 6, and three keys
        // of four 16-bit numbers make 24.
        writer.putU32(data + 8, 6);
        writer.putSelfRelative(data + 12, data + 24);
        writer.putU32(data + 16, 24);
        writer.putSelfRelative(data + 20, data + 32);
        writer.putBytes(data + 24, kRotationFrames, 6);
        writer.putBytes(data + 32, kRotationKeys, 24);
        // The block's own record begins 8 bytes into the table entry. This is the position that
        // the test later hands to onDemandBlock.
        blockRecord = entries + 8;
        writer.putInlineBlock(blockRecord, data, 56);
    }
    // An offset in the loaded image is the file offset less four bytes for each relocation. The
    // count must be final, so the test calls this only after finish().
    u32 imageOffset(u32 position) const { return writer.fileOffset(position) - 4 * writer.relocationCount(); }
};

class AnimationTrackFileTest : public ::testing::Test {
protected:
    AnimationTrackFileTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())),
          manager(new collada::CColladaResFileManager(fileSystem.get()))
    {
    }
    // Has to stay ahead of the two members below, which are built from it and from each other in
    // this order.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> manager;
};

TEST_F(AnimationTrackFileTest, QuantizedRotationMatchesAPlainReference)
{
    zktest::TempFolder work("track");
    // A failing version check means there is no interpreter to run the reference script, so the
    // test is skipped instead of failing on such machines.
    if (zktest::RunProgram({"python3", "--version"}, work.Path()) != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    RotationFile rotation;
    const std::vector<u8> bytes = rotation.writer.finish();
    folder.write("rotation.bdae", std::string(bytes.begin(), bytes.end()));
    boost::intrusive_ptr<collada::CColladaResFile> file = manager->load("rotation.bdae", 0);
    ASSERT_TRUE(file);
    const collada::SResFileImage& image = file->getImage();
    // The preload bound the handlers.
    const u32 channel = rotation.imageOffset(rotation.channels);
    // The file was written without a handler for this channel. Loading fills the field at 20 from
    // the target type and the key format.
    EXPECT_EQ(image.readU32(channel + 20), static_cast<u32>(ETrackHandler::RotationInt16));
    EXPECT_EQ(image.readU32(channel + lay::ChannelSize + 20), 0u);

    const u32 record = rotation.imageOffset(rotation.blockRecord);
    // The key data is reached through its block record, as a running program would do it, and its
    // unpacked size is fetched separately to bound the track's checks.
    const u32* data = collada::res::onDemandBlock::get(*file, record);
    ASSERT_NE(data, nullptr);
    const u32 size = collada::res::onDemandBlock::unpackedSize(file->blockFields(record));
    const CAnimationTrack track(image.at(channel, lay::ChannelSize), reinterpret_cast<const u8*>(data), size);
    ASSERT_TRUE(track.isValid());
    EXPECT_EQ(track.getHandler()->getKind(), 64);

    std::ostringstream input;
    // Nine significant digits are enough to carry a 32-bit float through text without loss, so the
    // reference starts from the same numbers.
    input.precision(9);
    input << "scale " << kRotationScale[0] << ' ' << kRotationScale[1] << ' ' << kRotationScale[2] << ' '
          << kRotationScale[3] << "\n";
    input << "bias " << kRotationBias[0] << ' ' << kRotationBias[1] << ' ' << kRotationBias[2] << ' '
          << kRotationBias[3] << "\n";
    input << "frames " << kRotationFrames[0] << ' ' << kRotationFrames[1] << ' ' << kRotationFrames[2] << "\n";
    for (const auto& key : kRotationKeys) {
        input << "key " << key[0] << ' ' << key[1] << ' ' << key[2] << ' ' << key[3] << "\n";
    }
    // These have to match the "at" line written below, in the same order, because results are
    // paired up by position. They cover two exact keys, 0 and 33 ms, and one time inside each of
    // the two intervals.
    const f32 times[] = {0.0f, 16.0f, 33.0f, 50.0f};
    input << "at 0 16 33 50\n";
    work.Write("input.txt", input.str());
    // The script has to succeed before its output is read; stopping here avoids comparing against
    // a missing or partial file.
    ASSERT_EQ(zktest::RunProgram(
                  {"python3", TESSEL_TESTS_DIR "/track_reference.py", work / "input.txt", work / "reference.txt"},
                  work.Path()),
              0);
    std::istringstream reference(work.Read("reference.txt"));
    boost::intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode);
    // Kept across the loop, so the rising times also run the hinted search on 16-bit frames.
    s32 hint = 0;
    for (f32 time : times) {
        f64 expected[4] = {};
        for (f64& component : expected) {
            // The reference holds four numbers for each time. A failed read means that the output
            // ended early or is not numeric.
            ASSERT_TRUE(reference >> component) << time;
        }
        f32 value[4] = {};
        track.getValueAtTime(time, value, &hint, true);
        for (int i = 0; i < 4; ++i) {
            // The reference is computed in a separate program, so a small difference in rounding
            // is allowed.
            EXPECT_NEAR(value[i], expected[i], 1e-6) << "at " << time << " ms, component " << i;
        }
        track.getHandler()->applyValueAtTime(track, time, node.get(), nullptr, true);
        // Exact this time: applying the channel to a node has to go through the same evaluation as
        // reading it, so both must give the same four floats.
        EXPECT_EQ(node->getRotation(), core::quaternion(value[0], value[1], value[2], value[3])) << time;
    }
}

}  // namespace
