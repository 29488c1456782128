// The named events of an animation's event track, reported as a timeline
// passes their times.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationFixtures.h"
#include "RecordingLogger.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"

namespace {

using namespace tessel;
using tessel::collada::CAnimationEventDispatcher;
using tessel::collada::SAnimationEvent;

struct EventKey {
    s32 time;  // in the track's unit
    std::vector<const char*> names;
};

// One event track in a resource image of its own.
struct EventTrackImage {
    // The record is 24 bytes: key encoding at 0, key count at 8, link to the times at 12, list
    // count at 16, link to the name lists at 20. Both counts come from `keys`, so a fresh image is
    // consistent and a test breaks it by patching one field.
    EventTrackImage(s32 type, const std::vector<EventKey>& keys)
    {
        tesseltest::ByteImage& d = res.data;
        const auto count = static_cast<s32>(keys.size());
        track = d.allocate(24);
        d.put<s32>(track, type);
        d.put<s32>(track + 8, count);
        d.put<s32>(track + 16, count);
        // Encoding 1 stores a time in one byte and 3 in two; the rest, including the unsupported 2
        // and 5, get four.
        const u32 size = type == 1 ? 1 : type == 3 ? 2 : 4;
        const u32 times = d.allocate(size * static_cast<u32>(count));
        for (s32 k = 0; k < count; ++k) {
            for (u32 i = 0; i < size; ++i) {
                // Writes the low byte first, so 3000 (0x0BB8) in encoding 3 becomes B8, 0B.
                d.put<u8>(times + size * k + i, static_cast<u8>(static_cast<u32>(keys[k].time) >> (8 * i)));
            }
        }
        d.link(track + 12, times);
        // Each key has an 8-byte list: a name count, then a self-relative offset to an array of
        // string references.
        const u32 lists = d.allocate(8 * static_cast<u32>(count));
        d.link(track + 20, lists);
        for (s32 k = 0; k < count; ++k) {
            std::vector<u32> refs;
            for (const char* name : keys[k].names) {
                refs.push_back(res.string(name));
            }
            d.put<u32>(lists + 8 * k, static_cast<u32>(refs.size()));
            if (!refs.empty()) {
                d.link(lists + 8 * k + 4, d.array(refs));
            }
        }
    }

    boost::intrusive_ptr<CAnimationEventDispatcher> dispatcher()
    {
        // `load` copies the bytes, so patches to `res.data` count only when made before this call.
        // A second call replaces the buffer whose addresses the first dispatcher was given.
        res.load();
        return new CAnimationEventDispatcher(res.bytesAt(track), res.bytesAt(0), res.image.LoadedSize, &res.image);
    }

    tesseltest::ResImageBuilder res;
    u32 track = 0;
};

// Where the self-relative offset at `field` points.
u32 target(tesseltest::ByteImage& data, u32 field)
{
    // The distance is signed; the unsigned addition wraps, so a link pointing backwards also gives
    // the right offset.
    s32 distance = 0;
    std::memcpy(&distance, data.at(field), 4);
    return field + static_cast<u32>(distance);
}

struct Reported {
    std::string name;
    f32 lateness;
    // Compares lateness exactly, without a tolerance, so expected values have to be the same
    // floats the dispatcher computes.
    bool operator==(const Reported&) const = default;
};

void recordEvent(const SAnimationEvent* event, void* userData)
{
    static_cast<std::vector<Reported>*>(userData)->push_back({event->Name, event->Lateness});
}

std::ostream& operator<<(std::ostream& out, const Reported& r)
{
    return out << r.name << "@" << r.lateness;
}

const std::vector<EventKey> kMillisecondKeys = {
    {0, {"start"}}, {100, {"a"}}, {500, {"b", "c", "d"}}, {950, {"late"}}, {1000, {"end"}},
};

TEST(AnimationEvents, FireReportsThePassedKeys)
{
    struct Fire {
        f32 previous, current;
    };
    struct FireCase {
        const char* name;
        std::vector<Fire> fires;  // loop 0 to 1000; a negative previous resets first
        std::vector<Reported> expected;
    };
    // In the wrap case 900 to 100 first counts as 900 to 1100: late is 1100 - 950 = 150 and end
    // 1100 - 1000 = 100 behind. Then the loop restarts and start is 100 - 0 = 100 late. In the
    // last case 99.6 and 499.5 round to 100 and 500 for the key search, but lateness uses the
    // unrounded time: 499.5 - 500 = -0.5.
    const FireCase cases[] = {
        {"wrap: to the loop end at the unwrapped time, then from the start",
         {{900, 100}},
         {{"late", 150}, {"end", 100}, {"start", 100}, {"a", 0}}},
        {"two updates ending on a key report it once", {{0, 100}, {100, 200}}, {{"start", 100}, {"a", 0}}},
        {"a reset reports the key at the new time again",
         {{0, 100}, {-1, 0}, {100, 200}},
         {{"start", 100}, {"a", 0}, {"a", 100}}},
        {"three names in their order", {{400, 500}}, {{"b", 0}, {"c", 0}, {"d", 0}}},
        {"equal times report nothing", {{500, 500}}, {}},
        {"between keys nothing", {{510, 940}}, {}},
        {"late events are late", {{90, 960}}, {{"a", 860}, {"b", 460}, {"c", 460}, {"d", 460}, {"late", 10}}},
        {"times round to the millisecond",
         {{99.6f, 499.5f}},
         {{"a", 399.5f}, {"b", -0.5f}, {"c", -0.5f}, {"d", -0.5f}}},
    };
    for (const FireCase& c : cases) {
        // The last fired key is kept between calls, so each case needs a dispatcher of its own.
        EventTrackImage image(4, kMillisecondKeys);
        auto dispatcher = image.dispatcher();
        std::vector<Reported> got;
        dispatcher->setCallback(&recordEvent, &got);
        for (const Fire& f : c.fires) {
            if (f.previous < 0) {
                // Only the sign of `previous` matters here; `current` is ignored. Forgetting the
                // last key is what lets the key at 100 fire again, 200 - 100 = 100 late.
                dispatcher->onTimeReset();
            } else {
                dispatcher->fire(f.previous, f.current, 0, 1000);
            }
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(AnimationEvents, FireRangeAndEventTimes)
{
    EventTrackImage image(4, {{100, {"a"}}, {500, {"b", "a"}}, {900, {"c"}}});
    auto dispatcher = image.dispatcher();
    std::vector<Reported> got;
    dispatcher->setCallback(&recordEvent, &got);
    dispatcher->fire(0, 100, 0, 1000);
    dispatcher->fireRange(100, 900);
    // fire(0, 100) gives the first entry. fireRange includes both ends and does not skip the key
    // already fired: 900 - 100 = 800, 900 - 500 = 400 for two names, 900 - 900 = 0.
    const std::vector<Reported> expected = {{"a", 0}, {"a", 800}, {"b", 400}, {"a", 400}, {"c", 0}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(dispatcher->getLastFiredKey(), 0) << "fireRange leaves the last key alone";

    struct TimeCase {
        const char* name;
        s32 expected;
    };
    // `a` is on the keys at 100 and 500 and the later one is returned. Names are case-sensitive,
    // and -1 means not found.
    const TimeCase times[] = {{"a", 500}, {"b", 500}, {"c", 900}, {"absent", -1}, {"A", -1}};
    for (const TimeCase& t : times) {
        EXPECT_EQ(dispatcher->findEventTime(t.name), t.expected) << t.name;
    }
}

// The three key encodings give the same events; frames are 1/30 s (frame 3
// is 100 ms in single precision). Other encodings are not searched.
TEST(AnimationEvents, KeyEncodings)
{
    struct EncodingCase {
        s32 type;
        std::vector<EventKey> keys;
        s32 eventTime;
        std::vector<Reported> fired;  // fire(0, 100)
    };
    // Frame 200 fits one byte only when read as unsigned, and frame 3000 needs both bytes of
    // encoding 3; both lie beyond the fired range. Encodings 2 and 5 pass as tracks, yet fire
    // nothing and give event time 0 rather than the -1 of an absent name.
    const EncodingCase cases[] = {
        {1, {{0, {"x"}}, {3, {"y"}}, {200, {"z"}}}, 100, {{"x", 100}, {"y", 100 - 3 * 33.333332f}}},
        {3, {{0, {"x"}}, {3, {"y"}}, {3000, {"z"}}}, 100, {{"x", 100}, {"y", 100 - 3 * 33.333332f}}},
        {4, {{0, {"x"}}, {99, {"y"}}, {6000, {"z"}}}, 99, {{"x", 100}, {"y", 1}}},
        {2, {{0, {"x"}}, {99, {"y"}}}, 0, {}},
        {5, {{0, {"x"}}, {99, {"y"}}}, 0, {}},
    };
    for (const EncodingCase& c : cases) {
        EventTrackImage image(c.type, c.keys);
        auto dispatcher = image.dispatcher();
        ASSERT_TRUE(dispatcher->hasTrack()) << c.type;
        std::vector<Reported> got;
        dispatcher->setCallback(&recordEvent, &got);
        EXPECT_EQ(dispatcher->findEventTime("y"), c.eventTime) << c.type;
        dispatcher->fire(0, 100, 0, 1000);
        EXPECT_EQ(got, c.fired) << c.type;
    }
}

// A track whose counts do not fit its block reports nothing and says why.
TEST(AnimationEvents, TracksAreCheckedAgainstTheirBlock)
{
    struct BadCase {
        const char* name;
        u32 field;
        s32 value;
        const char* message;
    };
    // Each case spoils one field of a valid five-key track: 100000 keys would need 400000 bytes,
    // one list cannot serve five keys, and -4000 leads to before the start of the image.
    const BadCase cases[] = {
        {"key count past the block", 8, 100000, "animation events: key times outside the block, none reported"},
        {"negative key count", 8, -1, "animation events: a negative key count, none reported"},
        {"fewer lists than keys", 16, 1, "animation events: fewer event lists than keys, none reported"},
        {"lists outside", 20, -4000, "animation events: event lists outside the block, none reported"},
    };
    for (const BadCase& c : cases) {
        EventTrackImage image(4, kMillisecondKeys);
        image.res.data.put<s32>(image.track + c.field, c.value);
        // Has to exist before the dispatcher is made, or the message about the track would go
        // unrecorded.
        tesseltest::RecordingLogger log;
        auto dispatcher = image.dispatcher();
        EXPECT_FALSE(dispatcher->hasTrack()) << c.name;
        ASSERT_EQ(log.messages.size(), 1u) << c.name;
        EXPECT_EQ(log.messages[0].text, c.message) << c.name;
        std::vector<Reported> got;
        dispatcher->setCallback(&recordEvent, &got);
        // A rejected track still leaves a usable dispatcher: its calls do nothing, although `a` is
        // in the image.
        dispatcher->fire(0, 1000, 0, 1000);
        dispatcher->fireRange(0, 1000);
        EXPECT_TRUE(got.empty()) << c.name;
        EXPECT_EQ(dispatcher->findEventTime("a"), -1) << c.name;
    }

    // A name count past the block, and a name that does not resolve.
    EventTrackImage names(4, {{0, {"x"}}, {100, {"y"}}});
    const u32 lists = target(names.res.data, names.track + 20);
    names.res.data.put<u32>(lists + 8, 100000);
    EXPECT_FALSE(names.dispatcher()->hasTrack());
    // Two lists naming the same 400 bytes of names ask for more names than
    // the block holds.
    EventTrackImage shared(4, {{0, {"x"}}, {100, {"y"}}});
    const u32 sharedLists = target(shared.res.data, shared.track + 20);
    // The image is then 508 bytes, room for 127 four-byte references. One list of 100 would fit,
    // the two together ask for 200.
    const u32 zeros = shared.res.data.allocate(400);
    for (u32 k = 0; k < 2; ++k) {
        shared.res.data.put<u32>(sharedLists + 8 * k, 100);
        shared.res.data.link(sharedLists + 8 * k + 4, zeros);
    }
    {
        tesseltest::RecordingLogger sharedLog;
        EXPECT_FALSE(shared.dispatcher()->hasTrack());
        ASSERT_FALSE(sharedLog.messages.empty());
        EXPECT_EQ(sharedLog.messages[0].text, "animation events: more event names than the block holds, none reported");
    }
    EventTrackImage unresolved(4, {{0, {"x"}}});
    const u32 array = target(unresolved.res.data, target(unresolved.res.data, unresolved.track + 20) + 4);
    // With base 0 a reference is a byte offset, and this one is far beyond the end of the image.
    unresolved.res.data.put<u32>(array, 0xfffff000u);
    tesseltest::RecordingLogger log;
    EXPECT_FALSE(unresolved.dispatcher()->hasTrack());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "animation events: an event name that does not resolve, none reported");
}

TEST(AnimationEvents, UnhandledEventsAreLogged)
{
    EventTrackImage image(4, {{10, {"boom"}}});
    auto dispatcher = image.dispatcher();
    tesseltest::RecordingLogger log;
    dispatcher->fire(0, 20, 0, 100);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0].text, "Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback");
    EXPECT_EQ(log.messages[1].text, "boom");
    EXPECT_EQ(log.messages[1].level, ELL_INFORMATION);
    dispatcher->setCallback(nullptr, nullptr);
    dispatcher->fire(0, 20, 0, 100);
    EXPECT_EQ(log.messages.size(), 2u);
}

// The callback may drop the last reference of the dispatcher's owner: the
// dispatcher finishes its report first.
TEST(AnimationEvents, CallbackMayDropTheLastReference)
{
    EventTrackImage image(4, {{10, {"first", "second"}}, {20, {"third"}}});
    struct Owner {
        boost::intrusive_ptr<CAnimationEventDispatcher> dispatcher;
        std::vector<std::string> names;
    } owner{image.dispatcher(), {}};
    owner.dispatcher->setCallback(
        [](const SAnimationEvent* event, void* userData) {
            auto* o = static_cast<Owner*>(userData);
            o->names.emplace_back(event->Name);
            // The first call drops the only reference while fire is still running; later calls
            // find the pointer already null.
            o->dispatcher.reset();
        },
        &owner);
    // Needed because `owner.dispatcher` becomes null during the call. The pointer must not be used
    // once fire returns.
    CAnimationEventDispatcher* raw = owner.dispatcher.get();
    raw->fire(0, 30, 0, 100);
    // `third` belongs to a later key, so the dispatcher has to outlive the whole walk over the
    // keys, not just one callback.
    EXPECT_EQ(owner.names, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(owner.dispatcher, nullptr);
}

}  // namespace
