// The animation clock and its events beside plain loops doing the same work:
// - timeline updates over a looping range of 1,000 ms, 16.7 ms a frame,
//   beside an add and an fmod;
// - the same with the event dispatcher of a 100-event track as listener,
//   beside a plain scan of the sorted event times;
// - fire over a track of 100 events, a frame at a time with wrap, beside the
//   same plain scan.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/CTimeline.h"

namespace bench_animation_timeline {

namespace {

using namespace tessel;
using tessel::collada::CAnimationEventDispatcher;
using tessel::collada::CTimeline;
using tessel::collada::SAnimationEvent;

constexpr f32 kFrame = 16.7f;
constexpr f32 kLoop = 1000.0f;
constexpr s32 kEvents = 100;

// A resource image (no relocations, base 0) holding one event track of
// `kEvents` keys spread over the loop, one name each.
struct SEventImage {
    SEventImage()
    {
        std::vector<u8> bytes(44 + 24 + 4 * kEvents + 8 * kEvents + 4 * kEvents + 8, 0);
        const auto put = [&](u32 at, u32 value) { std::memcpy(bytes.data() + at, &value, 4); };
        put(8, 44);
        const u32 track = 44;
        const u32 times = track + 24;
        const u32 lists = times + 4 * kEvents;
        const u32 names = lists + 8 * kEvents;
        const u32 text = names + 4 * kEvents;
        std::memcpy(bytes.data() + text, "step", 5);
        put(track, 4);
        put(track + 8, kEvents);
        put(track + 12, times - (track + 12));
        put(track + 16, kEvents);
        put(track + 20, lists - (track + 20));
        for (u32 k = 0; k < static_cast<u32>(kEvents); ++k) {
            put(times + 4 * k, k * 10 + 5);
            put(lists + 8 * k, 1);
            put(lists + 8 * k + 4, names + 4 * k - (lists + 8 * k + 4));
            put(names + 4 * k, text);
        }
        image.Image = std::make_unique<u8[]>(bytes.size());
        std::memcpy(image.Image.get(), bytes.data(), bytes.size());
        image.LoadedSize = image.TotalSize = static_cast<u32>(bytes.size());
        image.Valid = true;
        dispatcher = new CAnimationEventDispatcher(image.Image.get() + track, image.Image.get(),
                                                   static_cast<u32>(bytes.size()), &image);
        dispatcher->setCallback([](const SAnimationEvent*, void* count) { ++*static_cast<u64*>(count); }, &count);
        for (u32 k = 0; k < static_cast<u32>(kEvents); ++k) {
            plainTimes.push_back(static_cast<f32>(k * 10 + 5));
        }
    }

    collada::SResFileImage image;
    boost::intrusive_ptr<CAnimationEventDispatcher> dispatcher;
    std::vector<f32> plainTimes;
    u64 count = 0;
};

// The plain report of the events in [from, to], both included.
void plainReport(const std::vector<f32>& times, f32 from, f32 to, u64& count)
{
    for (f32 t : times) {
        count += t >= from && t <= to ? 1 : 0;
    }
}

void BM_TimelineUpdate(benchmark::State& state)
{
    boost::intrusive_ptr<CTimeline> timeline(new CTimeline);
    timeline->setRange(0, kLoop, true);
    for (auto _ : state) {
        timeline->update(kFrame);
        benchmark::DoNotOptimize(timeline->getTime());
    }
}
BENCHMARK(BM_TimelineUpdate);

void BM_TimelineUpdate_PeerAddAndFmod(benchmark::State& state)
{
    f32 time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(time = std::fmod(time + kFrame, kLoop));
    }
}
BENCHMARK(BM_TimelineUpdate_PeerAddAndFmod);

void BM_TimelineUpdateWithEvents(benchmark::State& state)
{
    SEventImage events;
    boost::intrusive_ptr<CTimeline> timeline(new CTimeline);
    timeline->setRange(0, kLoop, true);
    timeline->setListener(events.dispatcher);
    for (auto _ : state) {
        timeline->update(kFrame);
        benchmark::DoNotOptimize(timeline->getTime());
    }
    benchmark::DoNotOptimize(events.count);
}
BENCHMARK(BM_TimelineUpdateWithEvents);

void BM_TimelineUpdateWithEvents_PeerPlainScan(benchmark::State& state)
{
    SEventImage events;
    f32 time = 0;
    for (auto _ : state) {
        const f32 next = time + kFrame;
        if (next > kLoop) {
            plainReport(events.plainTimes, time, kLoop, events.count);
            time = std::fmod(next, kLoop);
            plainReport(events.plainTimes, 0, time, events.count);
        } else {
            plainReport(events.plainTimes, time, next, events.count);
            time = next;
        }
        benchmark::DoNotOptimize(time);
    }
    benchmark::DoNotOptimize(events.count);
}
BENCHMARK(BM_TimelineUpdateWithEvents_PeerPlainScan);

void BM_EventFire(benchmark::State& state)
{
    SEventImage events;
    f32 time = 0;
    for (auto _ : state) {
        const f32 next = std::fmod(time + kFrame, kLoop);
        events.dispatcher->fire(time, next, 0, kLoop);
        time = next;
    }
    benchmark::DoNotOptimize(events.count);
}
BENCHMARK(BM_EventFire);

void BM_EventFire_PeerPlainScan(benchmark::State& state)
{
    SEventImage events;
    f32 time = 0;
    for (auto _ : state) {
        const f32 next = std::fmod(time + kFrame, kLoop);
        if (next < time) {
            plainReport(events.plainTimes, time, kLoop, events.count);
            plainReport(events.plainTimes, 0, next, events.count);
        } else {
            plainReport(events.plainTimes, time, next, events.count);
        }
        time = next;
    }
    benchmark::DoNotOptimize(events.count);
}
BENCHMARK(BM_EventFire_PeerPlainScan);

}  // namespace

}  // namespace bench_animation_timeline
