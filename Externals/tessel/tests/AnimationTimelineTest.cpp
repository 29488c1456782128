// The animation clock: elapsed-time play with loop and clamp, clips from the
// animation's clip table, its listener and end callback, the scene-clock
// and forwarding timelines, and the older names of all of them.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationFixtures.h"
#include "RecordingLogger.h"
#include "tessel/CEngineObjectFactory.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/CForwardingTimeline.h"
#include "tessel/collada/animation/CSceneClockTimeline.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/scene/CTimeline.h"
#include "tessel/scene/IAnimationTimeline.h"

namespace {

using namespace tessel;
using tessel::collada::CAnimationEventDispatcher;
using tessel::collada::CForwardingTimeline;
using tessel::collada::CSceneClockTimeline;
using tessel::collada::CTimeline;
using tessel::collada::ITimeline;

// Drives the timelines through setters and update, and checks the time they reach, the notices
// their listener hears and the calls to their end callback. ClipTableImage lays out a clip table
// in memory for CTimeline::setClips, RecordingListener keeps every notice, and countEnd counts
// range ends in the Harness passed as its user data. In the Update test each case starts from a
// fresh Harness at 900 in the range 0 to 1000, then compares notices, callback count, time and the
// crossing flag. The remaining tests cover willCross, clip selection, the scene-clock and
// forwarding timelines, and the older interface names on the same objects.
struct Clip {
    const char* name;
    s32 start, end, aux;
};

// An animation's clip table in a resource image of its own.
struct ClipTableImage {
    explicit ClipTableImage(const std::vector<Clip>& clips)
    {
        tesseltest::ByteImage& d = res.data;
        const auto count = static_cast<u32>(clips.size());
        // The header is 16 bytes: clip count at 0, link to the records at 4, the count again at 8
        // and a link to an index array at 12. allocate returns positions, not pointers, so they
        // stay usable while the image grows.
        table = d.allocate(16);
        const u32 records = d.allocate(16 * count);
        d.put<s32>(table, static_cast<s32>(count));
        d.link(table + 4, records);
        std::vector<u16> order;
        for (u32 i = 0; i < count; ++i) {
            // A record is 16 bytes: name at 0, then start, end and aux at 4, 8 and 12. Clip i
            // therefore starts at records + 16 * i.
            d.put<u32>(records + 16 * i, res.string(clips[i].name));
            d.put<s32>(records + 16 * i + 4, clips[i].start);
            d.put<s32>(records + 16 * i + 8, clips[i].end);
            d.put<s32>(records + 16 * i + 12, clips[i].aux);
            // The index array lists the clips in their own order; for two clips it holds 0, 1.
            order.push_back(static_cast<u16>(i));
        }
        d.put<s32>(table + 8, static_cast<s32>(count));
        d.link(table + 12, d.array(order));
        // Loading comes last, after the table is completely written; install then passes res.image
        // to the timeline together with the table's address.
        res.load();
    }
    void install(CTimeline& timeline) const { timeline.setClips(res.bytesAt(table), &res.image); }

    tesseltest::ResImageBuilder res;
    u32 table = 0;
};

struct Notice {
    f32 previous, current, start, end;
    // Compares the floats exactly. The cases use whole milliseconds, which these small sums
    // represent without rounding.
    bool operator==(const Notice&) const = default;
};

// Lets gtest print a notice as four numbers when a comparison fails, where it would otherwise dump
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Notice& n)
{
    return out << "(" << n.previous << ", " << n.current << ", " << n.start << ", " << n.end << ")";
}

// A listener that records what the timeline tells it and may act on it.
class RecordingListener : public CAnimationEventDispatcher {
public:
    void fire(f32 previous, f32 current, f32 loopStart, f32 loopEnd) override
    {
        // Recorded before onFire runs, so the notice is kept even when the action changes the time
        // or removes this listener.
        notices.push_back({previous, current, loopStart, loopEnd});
        if (onFire) {
            onFire();
        }
    }
    void reset() override { ++resets; }

    std::vector<Notice> notices;
    s32 resets = 0;
    // Left empty, the listener just records. When set, it runs in the middle of the timeline's
    // update, which is how the cases test changes made from inside a notice.
    std::function<void()> onFire;
};

// Its address is the end callback's user data, so it has to stay in place and alive for as long as
// the timeline may call back.
struct Harness {
    boost::intrusive_ptr<CTimeline> timeline;
    boost::intrusive_ptr<RecordingListener> listener{new RecordingListener};
    s32 ends = 0;
    std::function<void(CTimeline&)> onEnd;
};

void countEnd(ITimeline* timeline, void* userData)
{
    // This cast is valid only when the callback was installed with a Harness as user data, as the
    // Update test does.
    auto* harness = static_cast<Harness*>(userData);
    // Counted before onEnd runs, so a callback that picks another clip is still counted once for
    // the end it was told about.
    ++harness->ends;
    if (harness->onEnd) {
        harness->onEnd(*static_cast<CTimeline*>(timeline));
    }
}

const ClipTableImage& twoClips()
{
    // Built on first use and kept until the program ends, so it outlives every timeline that
    // installs it. The clips meet at 1000, the end of the first and the start of the second.
    static const ClipTableImage table({{"first", 0, 1000, 40}, {"Second", 1000, 2000, 1200}});
    return table;
}

TEST(AnimationTimeline, Update)
{
    struct UpdateCase {
        const char* name;
        std::function<void(Harness&)> play;  // the timeline is over [0, 1000] at 900
        std::vector<Notice> notices;
        s32 ends;
        f32 time;
        bool crossed;
    };
    // The first row shows the pattern: 900 + 250 passes the end at 1000, so the listener hears 900
    // to 1000, the end callback runs, the wrap is told as 0 to 0, and the remaining 150 as 0 to
    // 150.
    const UpdateCase cases[] = {
        {"loop: to the end, wrap, then the rest",
         [](Harness& h) { h.timeline->update(250); },
         {{900, 1000, 0, 1000}, {0, 0, 0, 1000}, {0, 150, 0, 1000}},
         1,
         150,
         true},
        {"loop over many lengths lands at the remainder",
         [](Harness& h) {
             // The timeline goes on looping after false is passed here, so this argument is not
             // the loop switch; setLooping is.
             h.timeline->setRange(0, 100, false);
             h.timeline->setCurrentTime(50);
             // 50 of the 1030 reach the end at 100 and 980 remain. Nine whole loops drop out and
             // leave 80. The passes in between are not told one by one: there are three notices
             // and a single end callback.
             h.timeline->update(1030);
         },
         {{50, 100, 0, 100}, {0, 0, 0, 100}, {0, 80, 0, 100}},
         1,
         80,
         true},
        {"clamp stops at the end once; a further update fires nothing new",
         [](Harness& h) {
             h.timeline->setLooping(false);
             h.timeline->update(250);
             // Checked between the two updates: the clamped time is exactly the end, not 1150. The
             // second update still sends a 1000 to 1000 notice but does not run the end callback
             // again.
             EXPECT_EQ(h.timeline->getTime(), 1000);
             h.timeline->update(16);
         },
         {{900, 1000, 0, 1000}, {1000, 1000, 0, 1000}, {1000, 1000, 0, 1000}},
         1,
         1000,
         true},
        {"clamp: an end callback choosing the next clip plays the rest in it",
         [](Harness& h) {
             twoClips().install(*h.timeline);
             // Set again because installing the table selects its own range; the case has to start
             // from 900 like the others.
             h.timeline->setCurrentTime(900);
             h.timeline->setLooping(false);
             // Choosing clip 1 moves the time to 1000. The update then spends its remaining 150
             // there, giving 1150 within 1000 to 2000.
             h.onEnd = [](CTimeline& t) { t.setClipIndex(1); };
             h.timeline->update(250);
         },
         {{900, 1000, 0, 1000}, {1000, 1150, 1000, 2000}},
         1,
         1150,
         true},
        {"backward through the start",
         [](Harness& h) {
             h.timeline->setCurrentTime(100);
             h.timeline->setSpeed(-1);
             // 100 of the 250 reach the start, and the remaining 150 count back from the end: 1000
             // - 150 = 850. The first notice already names 1000 as its current time, and a
             // listener has to cope with that.
             h.timeline->update(250);
         },
         {{100, 1000, 0, 1000}, {0, 1000, 0, 1000}, {1000, 850, 0, 1000}},
         1,
         850,
         true},
        {"a negative elapsed time carries nothing into a second pass",
         [](Harness& h) {
             h.timeline->setCurrentTime(100);
             // Compare with the case above: the movement is the same 250 backward, but here the
             // sign is in the elapsed time and not in the speed. The timeline wraps to 1000 and
             // stays there, and no third notice follows.
             h.timeline->update(-250);
         },
         {{100, 1000, 0, 1000}, {0, 1000, 0, 1000}},
         1,
         1000,
         true},
        {"landing on the end is no crossing",
         [](Harness& h) { h.timeline->update(100); },
         {{900, 1000, 0, 1000}},
         0,
         1000,
         false},
        {"one millisecond more is",
         [](Harness& h) { h.timeline->update(101); },
         {{900, 1000, 0, 1000}, {0, 0, 0, 1000}, {0, 1, 0, 1000}},
         1,
         1,
         true},
        {"a listener's time stands",
         [](Harness& h) {
             // The notice says 950, yet the time ends at 500: update must not write its own result
             // over a time that the listener has set.
             h.listener->onFire = [&h] { h.timeline->setCurrentTime(500); };
             h.timeline->update(50);
         },
         {{900, 950, 0, 1000}},
         0,
         500,
         false},
        {"speed 0 does not move",
         [](Harness& h) {
             h.timeline->setSpeed(0);
             // A standing timeline still sends its notice, with previous and current both 900.
             h.timeline->update(500);
         },
         {{900, 900, 0, 1000}},
         0,
         900,
         false},
        {"a loop of length 0 stays at its start",
         [](Harness& h) {
             // Start and end are equal, so there is no length to take a remainder by. The time
             // stays at 500, the end counts as reached once, and the rest of the elapsed time is
             // dropped.
             h.timeline->setRange(500, 500, true);
             h.timeline->update(10);
         },
         {{500, 500, 500, 500}, {500, 500, 500, 500}},
         1,
         500,
         true},
        {"a listener removed during the first loop notice hears no second",
         [](Harness& h) {
             // The harness still holds a reference, so the listener stays alive while it is being
             // removed from inside its own notice. The end callback and the move to 150 happen
             // regardless.
             h.listener->onFire = [&h] { h.timeline->setListener(nullptr); };
             h.timeline->update(250);
         },
         {{900, 1000, 0, 1000}},
         1,
         150,
         true},
    };
    for (const UpdateCase& c : cases) {
        // A new harness for each case, so that notices, counts and actions do not leak into the
        // next one.
        Harness h;
        h.timeline = new CTimeline;
        h.timeline->setRange(0, 1000, true);
        h.timeline->setCurrentTime(900);
        // Attached only after the range and time are set, so the setup itself cannot reach the
        // recorded results.
        h.timeline->setListener(h.listener);
        h.timeline->setEndCallback(&countEnd, &h);
        c.play(h);
        EXPECT_EQ(h.listener->notices, c.notices) << c.name;
        EXPECT_EQ(h.ends, c.ends) << c.name;
        EXPECT_EQ(h.timeline->getTime(), c.time) << c.name;
        EXPECT_EQ(h.timeline->hasCrossedBoundary(), c.crossed) << c.name;
    }
}

TEST(AnimationTimeline, WillCross)
{
    struct CrossCase {
        f32 speed, elapsed;
        bool crosses;
    };
    // From 900, a target of 1150 is past the end and 650 is inside. 1000 is exactly the end and
    // does not count as crossing. Speed and elapsed time are multiplied, so -1 x 901 and 1 x -901
    // both aim at -1, just before the start.
    const CrossCase cases[] = {{1, 250, true}, {-1, 250, false}, {1, 100, false}, {-1, 901, true}, {1, -901, true}};
    CTimeline timeline;
    timeline.setRange(0, 1000, false);
    for (const CrossCase& c : cases) {
        timeline.setCurrentTime(900);
        timeline.setSpeed(c.speed);
        EXPECT_EQ(timeline.willCross(c.elapsed), c.crosses) << c.speed << " x " << c.elapsed;
    }
}

TEST(AnimationTimeline, Clips)
{
    boost::intrusive_ptr<CTimeline> timeline(new CTimeline);
    EXPECT_EQ(timeline->getTime(), 0);
    EXPECT_EQ(timeline->getRangeEnd(), 0);
    boost::intrusive_ptr<RecordingListener> listener(new RecordingListener);
    timeline->setListener(listener);

    // Without a clip table: clip 0 is the range.
    timeline->setRange(100, 300, false);
    timeline->setCurrentTime(250);
    // Without a table any name is accepted as clip 0, and choosing it moves the time from 250 back
    // to the range start. The clip count is still 0, so the count cannot be used to tell whether
    // setClip will succeed.
    EXPECT_EQ(timeline->setClip("anything"), 0);
    EXPECT_EQ(timeline->getTime(), 100);
    EXPECT_EQ(timeline->getRangeEnd(), 300);
    EXPECT_EQ(timeline->getCurrentClipAuxTime(), 100) << "the range start";
    EXPECT_EQ(timeline->getClipCount(), 0);
    EXPECT_STREQ(timeline->getClipName(0), "");

    twoClips().install(*timeline);
    EXPECT_EQ(timeline->getClipCount(), 2);
    // Installing the table replaces the range 100 to 300 with the bounds of the first clip.
    EXPECT_EQ(timeline->getRangeStart(), 0);
    EXPECT_EQ(timeline->getRangeEnd(), 1000);
    EXPECT_EQ(timeline->getCurrentClipAuxTime(), 40);
    EXPECT_EQ(timeline->setClip("second"), 1) << "names ignore case";
    EXPECT_STREQ(timeline->getClipName(1), "Second");
    EXPECT_EQ(timeline->getCurrentClipStart(), 1000);
    EXPECT_EQ(timeline->getCurrentClipDuration(), 1000);
    EXPECT_EQ(timeline->getTime(), 1000);

    // setRange keeps the clip's bounds and moves to its start.
    timeline->setCurrentTime(1500);
    timeline->setRange(0, 500, true);
    EXPECT_EQ(timeline->getRangeStart(), 1000);
    EXPECT_EQ(timeline->getRangeEnd(), 2000);
    EXPECT_EQ(timeline->getTime(), 1000);

    // Remembered before the failing calls, to show later that none of them reset the listener.
    const s32 resets = listener->resets;
    {
        // The block ends this logger's life before the loop below creates its own.
        tesseltest::RecordingLogger log;
        EXPECT_EQ(timeline->setClip("third"), -1);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].text, "Unknown animation clip: third");
        EXPECT_EQ(log.messages[0].level, ELL_ERROR);
    }
    // Clip indices outside the table are logged and ignored; getters answer
    // the range.
    struct OutsideCase {
        const char* name;
        std::function<void()> call;
    };
    const OutsideCase outside[] = {
        {"setClipIndex", [&] { timeline->setClipIndex(2); }},
        {"setClipIndex -1", [&] { timeline->setClipIndex(-1); }},
        {"getClipStart", [&] { EXPECT_EQ(timeline->getClipStart(7), 1000); }},
        {"getClipEnd", [&] { EXPECT_EQ(timeline->getClipEnd(-3), 2000); }},
        {"getClipName", [&] { EXPECT_STREQ(timeline->getClipName(2), ""); }},
    };
    for (const OutsideCase& c : outside) {
        tesseltest::RecordingLogger log;
        c.call();
        EXPECT_EQ(log.messages.size(), 1u) << c.name;
    }
    EXPECT_EQ(timeline->getCurrentClipIndex(), 1);
    EXPECT_EQ(timeline->getTime(), 1000);
    EXPECT_EQ(listener->resets, resets) << "nothing changed";

    // A table that lies outside the image it names is not used.
    tesseltest::RecordingLogger log;
    // The same table as before, now named with no image. It is refused with one message, and the
    // earlier clips do not survive: the count drops to 0 and the range end becomes 1.
    timeline->setClips(twoClips().res.bytesAt(twoClips().table), nullptr);
    EXPECT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(timeline->getClipCount(), 0);
    EXPECT_EQ(timeline->getRangeEnd(), 1);
}

TEST(AnimationTimeline, SceneClock)
{
    boost::intrusive_ptr<CSceneClockTimeline> timeline(new CSceneClockTimeline);
    boost::intrusive_ptr<RecordingListener> listener(new RecordingListener);
    timeline->setListener(listener);
    s32 ends = 0;
    timeline->setEndCallback([](ITimeline*, void* ends) { ++*static_cast<s32*>(ends); }, &ends);
    timeline->setRange(100, 300, false);
    // The argument is the clock's absolute time, not a step. The range is 200 long and 450 leaves
    // a remainder of 50; the start of 100 is not added, so the result lies below the range.
    timeline->update(450);
    EXPECT_EQ(timeline->getTime(), 50);
    timeline->setRange(300, 300, false);
    // An empty range gives time 0 where a remainder could not be taken.
    timeline->update(450);
    EXPECT_EQ(timeline->getTime(), 0);
    // This timeline only resets its listener. It sends no notices and does not run the end
    // callback, even though 450 lies past the range end.
    EXPECT_TRUE(listener->notices.empty());
    EXPECT_EQ(listener->resets, 2);
    EXPECT_EQ(ends, 0);
}

TEST(AnimationTimeline, Forwarding)
{
    boost::intrusive_ptr<CTimeline> source(new CTimeline);
    twoClips().install(*source);
    boost::intrusive_ptr<RecordingListener> listener(new RecordingListener);
    source->setListener(listener);
    source->setUserTag(7);
    boost::intrusive_ptr<CForwardingTimeline> forward(new CForwardingTimeline(source));

    // Updating the forwarding timeline leaves the source alone; the source's
    // updates show through every query.
    forward->update(100);
    EXPECT_EQ(source->getTime(), 0);
    source->update(300);
    forward->update(16);
    EXPECT_EQ(forward->getTime(), 300);
    EXPECT_EQ(forward->getCurrentClipEnd(), 1000);
    EXPECT_EQ(forward->getCurrentClipAuxTime(), 40);
    EXPECT_FALSE(forward->willCross(500));
    // The source stands at 300 of 1000, so 500 more stays inside and 701 more reaches 1001. The
    // answer is worked out from the source's time, not from the updates given to the forwarding
    // timeline.
    EXPECT_TRUE(forward->willCross(701));

    // Requests change the source.
    forward->setSpeed(2);
    EXPECT_EQ(source->getSpeed(), 2);
    EXPECT_EQ(forward->setClip("second"), 1);
    EXPECT_EQ(source->getCurrentClipIndex(), 1);
    EXPECT_EQ(forward->getRangeStart(), 1000);
    forward->setLooping(false);
    EXPECT_FALSE(source->isLooping());

    // Its listener and tag stay the source's.
    forward->setListener(new RecordingListener);
    forward->setUserTag(9);
    // Listener and tag are the exception to forwarding: the calls above are accepted but do not
    // replace what the source holds.
    EXPECT_EQ(source->getListener(), listener);
    EXPECT_EQ(source->getUserTag(), 7u);
}

// One object answers to both sets of names.
TEST(AnimationTimeline, OlderNames)
{
    boost::intrusive_ptr<collada::ITimeline> made = CEngineObjectFactory::getInstance().createTimeline();
    ASSERT_NE(dynamic_cast<scene::CTimeline*>(made.get()), nullptr);
    // Both older interfaces are plain pointers to the object that made owns, so they are valid
    // only while made holds it.
    scene::IAnimationTimeline* older = made.get();
    scene::ITimeline* root = made.get();
    older->setRange(0, 1000, true);
    older->setTime(900);
    older->setLoop(false);
    EXPECT_FALSE(made->isLooping());
    // 900 + 200 passes the end at 1000. With looping off, the advance below therefore stops at
    // 1000.
    EXPECT_TRUE(root->wouldLeaveRange(200));
    root->advance(200);
    EXPECT_EQ(made->getTime(), 1000);
    EXPECT_EQ(older->getClipLength(0), 1000);
    EXPECT_EQ(older->getCurrentClipLength(), 1000);
    EXPECT_EQ(older->getCurrentClip(), 0);
    EXPECT_EQ(older->getCurrentClipReferenceTime(), 0);
    EXPECT_FALSE(older->isLoop());
    // Here the clip is chosen by index, and by name through setClipByName. Either way it starts
    // over, which is why the time drops from 1000 to 0.
    older->setClip(0);
    EXPECT_EQ(made->getTime(), 0);
    EXPECT_EQ(older->setClipByName("any"), 0);
    older->setTag(3);
    EXPECT_EQ(static_cast<CTimeline*>(made.get())->getUserTag(), 3u);

    collada::CAbsoluteTimeline absolute;
    absolute.setRange(0, 10, false);
    // Works like the scene clock above: 25 in a range of length 10 leaves 5.
    absolute.advance(25);
    EXPECT_EQ(absolute.getTime(), 5);
    boost::intrusive_ptr<collada::CLinkedTimelineController> linked(new collada::CForwardingTimeline(made));
    EXPECT_EQ(linked->getSource(), made);

    boost::intrusive_ptr<collada::CAnimationEventsDispatcher> events(new collada::CAnimationEventTracker);
    static_cast<CTimeline*>(made.get())->setListener(events);
    // -1 stands for "no key fired yet" on a new tracker.
    EXPECT_EQ(events->getLastFiredKey(), -1);
}

}  // namespace
