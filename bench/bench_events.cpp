// Events posted and dispatched through the event manager with five receivers,
// beside the same calls made through a plain vector of callbacks. Both sides
// hand each event to the five handlers; items per second read as events.
#include "zkf/event/AppEvents.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace bench_events {

namespace {

constexpr int kReceivers = 5;
constexpr int kEventsPerFrame = 256;

struct CountingReceiver : zkf::EventReceiver {
    int64_t sum = 0;
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        sum += static_cast<const zkf::SystemEvent&>(event).mState;
        return false;
    }
};

void BM_EventManagerPostAndDispatch(benchmark::State& state)
{
    zkf::EventManager manager;
    CountingReceiver receivers[kReceivers];
    for (int i = 0; i < kReceivers; ++i)
        manager.AddEventReceiver(&receivers[i], 100 + i);
    zkf::SystemEvent event;
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerFrame; ++i) {
            event.mState = i;
            manager.PostEvent(event);
        }
        manager.DispatchEvents();
    }
    benchmark::DoNotOptimize(receivers[0].sum);
    state.SetItemsProcessed(state.iterations() * kEventsPerFrame);
}
BENCHMARK(BM_EventManagerPostAndDispatch);

void BM_EventManagerSend(benchmark::State& state)
{
    zkf::EventManager manager;
    CountingReceiver receivers[kReceivers];
    for (int i = 0; i < kReceivers; ++i)
        manager.AddEventReceiver(&receivers[i], 100 + i);
    zkf::SystemEvent event;
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerFrame; ++i) {
            event.mState = i;
            manager.SendEvent(event);
        }
    }
    benchmark::DoNotOptimize(receivers[0].sum);
    state.SetItemsProcessed(state.iterations() * kEventsPerFrame);
}
BENCHMARK(BM_EventManagerSend);

// The peer: events queued in a std::vector and handed to a std::vector of
// std::function callbacks.
void BM_VectorOfCallbacks(benchmark::State& state)
{
    CountingReceiver receivers[kReceivers];
    std::vector<std::function<bool(const zkf::CoreEvent&)>> callbacks;
    for (int i = 0; i < kReceivers; ++i)
        callbacks.emplace_back([&receiver = receivers[i]](const zkf::CoreEvent& e) { return receiver.OnEvent(e); });
    std::vector<zkf::SystemEvent> queue;
    queue.reserve(kEventsPerFrame);
    zkf::SystemEvent event;
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerFrame; ++i) {
            event.mState = i;
            queue.push_back(event);
        }
        for (const zkf::SystemEvent& queued : queue) {
            for (auto& callback : callbacks) {
                if (callback(queued))
                    break;
            }
        }
        queue.clear();
    }
    benchmark::DoNotOptimize(receivers[0].sum);
    state.SetItemsProcessed(state.iterations() * kEventsPerFrame);
}
BENCHMARK(BM_VectorOfCallbacks);

}  // namespace

}  // namespace bench_events
