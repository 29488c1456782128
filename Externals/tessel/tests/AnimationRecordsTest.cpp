// Animation records made by our writer and read back by the engine: key
// encodings with packed values, the clip table and the event track, whose
// names stay 32-bit stored references however wide a pointer is.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "bdae/AnimationRecords.h"
#include "bdae/Writer.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/collada/animation/SAnimationChannel.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CMemoryReadFile.h"

namespace {

using namespace tessel;
namespace lay = tessel::collada::res::layout;

// Finishes a writer's file and loads it at once, so that a test can reach a record in the loaded
// image by the position the writer gave it. Check loaded before using at or root, since a failed
// load is noted there and not thrown.
struct WrittenImage {
    explicit WrittenImage(bdae::Writer& writer) : file(writer.finish()), relocations(writer.relocationCount())
    {
        auto reader = io::createMemoryReadFile(file.data(), static_cast<s32>(file.size()), "a.bdae", false);
        // load answers true when it failed.
        loaded = !image.load(reader.get(), nullptr);
    }
    // The address of a writer body position in the loaded image.
    u8* at(const bdae::Writer& writer, u32 position) const
    {
        // An image position lies 4 bytes per relocation before its file offset: with 3
        // relocations, file offset 200 is image byte 188.
        return image.Image.get() + writer.fileOffset(position) - 4 * relocations;
    }
    // The header stores the root as an offset, which resolve turns into an address for RootSize
    // bytes. The result can be null, so callers test it first.
    u8* root() const { return image.resolve(image.readU32(lay::HeaderRoot), lay::RootSize); }

    // Members are initialised in the order declared here, so finish() has run by the time
    // relocationCount() is asked.
    std::vector<u8> file;
    u32 relocations;
    collada::SResFileImage image;
    bool loaded = false;
};

// One float channel (target type 93) of three keys, its values packed four
// bytes into 12-byte key records, at each key encoding.
TEST(AnimationRecords, KeyEncodingsAndPackedValues)
{
    struct EncodingCase {
        // Encodings 1 and 3 count in thirtieths of a second, so 3 units are 100 ms and 6 are 200
        // ms; encoding 4 counts milliseconds.
        s32 encoding;
        std::vector<s32> times;                     // 0, 100 and 200 ms in the encoding's unit
        // Left empty when binding must refuse the encoding.
        std::vector<std::pair<f32, f32>> expected;  // (time, value)
    };
    // The keys hold 1, 3 and 7 at 0, 100 and 200 ms. Time 50 is halfway from 1 to 3 and gives 2,
    // and 150 is halfway from 3 to 7 and gives 5. Times outside the keys hold the nearest one: 250
    // gives 7 and -5 gives 1.
    const std::vector<std::pair<f32, f32>> searched = {{0, 1}, {50, 2}, {100, 3}, {150, 5}, {250, 7}, {-5, 1}};
    const EncodingCase cases[] = {
        {1, {0, 3, 6}, searched},
        {3, {0, 3, 6}, searched},
        {4, {0, 100, 200}, searched},
        // Key times the search does not read are turned away when the
        // channel is bound, so such a channel is never evaluated.
        {2, {0, 100, 200}, {}},
        {5, {0, 100, 200}, {}},
    };
    for (const EncodingCase& c : cases) {
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        const u32 channel = writer.allocateArray(bdae::Writer::Root + lay::RootChannels, 1, lay::ChannelSize);
        bdae::AnimationSampler sampler;
        sampler.timeEncoding = c.encoding;
        // Value i lies at byte 4 + 12 * i of its buffer, so the three floats are at 4, 16 and 28.
        // The packKeyValues call below must use the same offset and stride.
        sampler.valueOffset = 4;
        sampler.valueStride = 12;
        bdae::putSamplers(writer, channel, {sampler});
        // The channel refers to its target record by a self-relative reference at byte 16, and the
        // target type lies at byte 4 of that record.
        const u32 target = writer.allocate(12);
        writer.putSelfRelative(channel + 16, target);
        writer.putS32(target + 4, 93);
        const WrittenImage written(writer);
        ASSERT_TRUE(written.loaded) << c.encoding;
        // The order of the buffers matters, because samplers name them by index: key times first,
        // then values.
        const std::vector<u8> block =
            bdae::keyDataBlock({bdae::encodeKeyTimes(c.encoding, c.times), bdae::packKeyValues({1, 3, 7}, 1, 4, 12)});

        u8* record = written.at(writer, channel);
        const auto kind = collada::bindTrackHandler(record, written.image.Image.get(), written.image.LoadedSize);
        if (c.expected.empty()) {
            EXPECT_EQ(kind, collada::ETrackHandler::None) << c.encoding;
            continue;
        }
        ASSERT_EQ(kind, collada::ETrackHandler::AnimatedFloat) << c.encoding;
        // The track's constructor is handed the record but not the kind, so the bound kind is
        // stored at byte 20 of the record first. Four bytes are copied, which relies on the enum
        // being that wide.
        std::memcpy(record + 20, &kind, 4);
        const collada::CAnimationTrack track(record, block.data(), static_cast<u32>(block.size()));
        ASSERT_TRUE(track.isValid()) << c.encoding;
        for (const auto& [time, value] : c.expected) {
            // No case expects -1, so a call that leaves the output unwritten fails the comparison.
            f32 out = -1;
            track.getValueAtTime(time, &out, nullptr, true);
            EXPECT_FLOAT_EQ(out, value) << c.encoding << " at " << time;
        }
    }
}

TEST(AnimationRecords, ClipsEventsAndSharedKeyTimes)
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    // Each clip is a name, a start, an end and an auxiliary time. The clips are deliberately out
    // of start order, so that the index list differs from the order written.
    bdae::putClips(writer, {{"run", 1000, 2000, 1100}, {"idle", 0, 1000, 10}, {"jump", 500, 800, 0}});
    bdae::putEventTrack(writer, 4, {{100, {"step"}}, {1500, {"step", "dust"}}});
    bdae::putSharedKeyTimes(writer, true);
    const WrittenImage written(writer);
    ASSERT_TRUE(written.loaded);
    const u8* root = written.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(collada::animation::load<u32>(root + lay::RootSharedKeyTimes), 1u);

    // The index list orders the clips by start.
    const u8* indices = collada::animation::selfRelative(root + lay::RootClips + 12);
    // The clip count is at byte 8 of the table and the reference to the index list at byte 12.
    // Sorted by start, idle (0), jump (500) and run (1000) give the indices 1, 2, 0.
    ASSERT_EQ(collada::animation::load<s32>(root + lay::RootClips + 8), 3);
    EXPECT_EQ(collada::animation::load<u16>(indices), 1);
    EXPECT_EQ(collada::animation::load<u16>(indices + 2), 2);
    EXPECT_EQ(collada::animation::load<u16>(indices + 4), 0);

    boost::intrusive_ptr<collada::CTimeline> timeline(new collada::CTimeline);
    timeline->setClips(root + lay::RootClips, &written.image);
    ASSERT_EQ(timeline->getClipCount(), 3);
    // Clip numbers follow the order written, not the sorted index list, so clip 2 is "jump".
    EXPECT_STREQ(timeline->getClipName(2), "jump");
    EXPECT_EQ(timeline->getRangeEnd(), 2000) << "clip 0 selected";
    EXPECT_EQ(timeline->getCurrentClipAuxTime(), 1100);
    // Names match without regard to case. This also moves the timeline off clip 0, which is why
    // clip 0 is selected again before the update below.
    EXPECT_EQ(timeline->setClip("IDLE"), 1);

    const u8* track = collada::animation::selfRelative(root + lay::RootEventTrack);
    boost::intrusive_ptr<collada::CAnimationEventDispatcher> events(new collada::CAnimationEventDispatcher(
        track, written.image.Image.get(), written.image.LoadedSize, &written.image));
    ASSERT_TRUE(events->hasTrack());
    std::vector<std::string> names;
    // The name is copied into a string during the callback, so the list does not depend on the
    // event afterwards.
    events->setCallback([](const collada::SAnimationEvent* event,
                           void* out) { static_cast<std::vector<std::string>*>(out)->emplace_back(event->Name); },
                        &names);
    timeline->setListener(events);
    timeline->setClipIndex(0);
    // Clip 0 runs from 1000 to 2000, so the update carries it over the event at 1500, which
    // reports both its names in order. The event at 100 lies outside the clip and stays silent.
    timeline->update(600);
    EXPECT_EQ(names, (std::vector<std::string>{"step", "dust"}));
    // Both events carry "step", at 100 and at 1500; the later time is the one expected here.
    EXPECT_EQ(events->findEventTime("step"), 1500);
}

// A texture transform whose rotation and scale u have samplers of their own,
// with their own key times; the other components keep the channel's
// defaults. A component interpolates only while every sampler before it was
// found between two keys.
TEST(AnimationRecords, TextureTransformOverComponentSamplers)
{
    struct SamplerCase {
        const char* name;
        // The target type of each sampler, which picks the float it drives: 117 the third
        // (rotation), 118 the fourth (scale u).
        std::vector<s32> tags;
        bool bound;
    };
    const SamplerCase binds[] = {
        {"rotation and scale u", {117, 118}, true},
        {"one component twice", {117, 117}, false},
        {"not a texture transform component", {117, 120}, false},
    };
    for (const SamplerCase& c : binds) {
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        const u32 channel = writer.allocateArray(bdae::Writer::Root + lay::RootChannels, 1, lay::ChannelSize);
        std::vector<bdae::AnimationSampler> samplers(2);
        for (size_t i = 0; i < 2; ++i) {
            samplers[i].targetType = c.tags[i];
            // Sampler 0 reads buffers 0 and 1, sampler 1 buffers 2 and 3, in step with the order
            // passed to keyDataBlock below.
            samplers[i].timeBuffer = static_cast<s32>(2 * i);
            samplers[i].valueBuffer = static_cast<s32>(2 * i + 1);
        }
        bdae::putSamplers(writer, channel, samplers);
        const u32 target = writer.allocate(12);
        writer.putSelfRelative(channel + 16, target);
        writer.putS32(target + 4, 117);
        // The defaults are reached in two steps: byte 24 of the channel refers to the parameter
        // record, and byte 8 of that record to the five floats.
        const u32 params = writer.allocate(12);
        writer.putSelfRelative(channel + 24, params);
        const u32 defaults = writer.allocate(20);
        const f32 five[5] = {0.25f, 0.5f, 0, 1, 1};
        writer.putBytes(defaults, five, 20);
        writer.putSelfRelative(params + 8, defaults);
        const WrittenImage written(writer);
        ASSERT_TRUE(written.loaded) << c.name;
        u8* record = written.at(writer, channel);
        const auto kind = collada::bindTrackHandler(record, written.image.Image.get(), written.image.LoadedSize);
        if (!c.bound) {
            EXPECT_EQ(kind, collada::ETrackHandler::None) << c.name;
            continue;
        }
        ASSERT_EQ(kind, collada::ETrackHandler::AnimatedFloat5);
        std::memcpy(record + 20, &kind, 4);
        const std::vector<u8> block =
            bdae::keyDataBlock({bdae::encodeKeyTimes(4, {0, 100}), bdae::packKeyValues({0, 90}, 1, 0, 4),
                                bdae::encodeKeyTimes(4, {0, 200}), bdae::packKeyValues({1, 3}, 1, 0, 4)});
        const collada::CAnimationTrack track(record, block.data(), static_cast<u32>(block.size()));
        ASSERT_TRUE(track.isValid());
        ASSERT_EQ(track.getComponentSamplerCount(), 2);
        struct ValueCase {
            f32 time;
            bool interpolate;
            std::array<f32, 5> value;
        };
        // At 50, rotation is halfway to 90 and scale u a quarter of the way from 1 to 3, giving 45
        // and 1.5; without interpolation both keep their first key. At 150, rotation is past its
        // last key at 100, so scale u stays at its key value 1 instead of reaching 2.5. At 250
        // both hold their last key.
        const ValueCase values[] = {
            {50, true, {0.25f, 0.5f, 45, 1.5f, 1}},
            {50, false, {0.25f, 0.5f, 0, 1, 1}},
            {150, true, {0.25f, 0.5f, 90, 1, 1}},
            {250, true, {0.25f, 0.5f, 90, 3, 1}},
        };
        for (const ValueCase& v : values) {
            std::array<f32, 5> out{};
            track.getValueAtTime(v.time, out.data(), nullptr, v.interpolate);
            EXPECT_EQ(out, v.value) << v.time << (v.interpolate ? "" : " alone");
        }
        std::array<f32, 5> key{};
        // Key 1 is taken from each sampler by index, whatever its time: 90 belongs to 100 ms and 3
        // to 200 ms. Components without a sampler still come from the defaults.
        track.getHandler()->getKeyValue(track, 1, key.data());
        EXPECT_EQ(key, (std::array<f32, 5>{0.25f, 0.5f, 90, 3, 1}));
    }
}

}  // namespace
