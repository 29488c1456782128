// The HTTP client library's core beside plain peers doing the same work:
// - hand-off latency from queueing a task to the task running, with the
//   group updated in a tight loop, against notifying a std::condition_variable
//   that a waiting thread sleeps on;
// - resolving handle identifiers in the handle table against finding keys in
//   a std::unordered_map under a std::mutex.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "HandleTable.h"
#include "RefCounted.h"
#include "TaskGroup.h"

namespace bench_zkwebtools_core {

namespace {

// The release store pairs with the acquire load in the measuring loops. Both hand-off benchmarks
// run this same function, so they differ only in how it gets started.
void SetFlag(void* flag, int32_t /*argument*/)
{
    static_cast<std::atomic<bool>*>(flag)->store(true, std::memory_order_release);
}

void BM_TaskGroupHandOff(benchmark::State& state)
{
    zkwebtools::TaskGroup group;
    group.Configure({1, 1, 2, 0, 1000});
    std::atomic<bool> ran{false};
    // Let the worker reach its loop before measuring.
    uint32_t identifier = 0;
    group.Enqueue(&identifier, &SetFlag, &ran, 0, 0);
    while (!ran.load()) {
        group.Update(0);
    }
    for (auto _ : state) {
        // Has to come before Enqueue: a reset afterwards could wipe out the store of a task that
        // had already run, and the loop below would never end.
        ran.store(false);
        group.Enqueue(&identifier, &SetFlag, &ran, 0, 0);
        // Seeing the flag also ensures that no task still holds the address of ran on return,
        // where ran is destroyed before group.
        while (!ran.load(std::memory_order_acquire)) {
            group.Update(0);
        }
    }
}
BENCHMARK(BM_TaskGroupHandOff)->UseRealTime();

void BM_ConditionVariableHandOff(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    bool stop = false;
    std::atomic<bool> ran{false};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            // The predicate covers a notification sent before this thread sleeps, as well as
            // spurious wake-ups: the state is checked under the mutex before each wait.
            wake.wait(lock, [&] { return pending || stop; });
            if (stop) {
                return;
            }
            pending = false;
            // Runs with the mutex held, so the next round's lock may have to wait until this
            // thread is back in wait.
            SetFlag(&ran, 0);
        }
    });
    for (auto _ : state) {
        ran.store(false);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            pending = true;
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex.
        wake.notify_one();
        while (!ran.load(std::memory_order_acquire)) {}
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so the change cannot fall between the waiter's check and its sleep
        // and be missed.
        stop = true;
    }
    wake.notify_one();
    waiter.join();
}
BENCHMARK(BM_ConditionVariableHandOff)->UseRealTime();

// AddRef and Release give fixed answers and count nothing, as the vectors below own the objects.
class Plain : public zkwebtools::RefCounted {
public:
    bool CanBeDestroyed() override { return true; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 0; }
};

constexpr int kObjects = 1000;

void BM_HandleTableResolve(benchmark::State& state)
{
    zkwebtools::HandleTable table;
    // Sized once and never grown, so the addresses given to the table stay valid during the loop.
    std::vector<Plain> objects(kObjects);
    std::vector<uint32_t> identifiers(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        table.Add(1, static_cast<uint32_t>(i + 1), &objects[i], &identifiers[i]);
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Resolve(identifiers[next]));
        // Walks the identifiers in a circle, 999 being followed by 0, without a division. Every
        // lookup is a hit.
        next = next + 1 == identifiers.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_HandleTableResolve);

void BM_LockedMapFind(benchmark::State& state)
{
    std::mutex mutex;
    std::unordered_map<uint32_t, zkwebtools::RefCounted*> map;
    std::vector<Plain> objects(kObjects);
    std::vector<uint32_t> identifiers(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        // For i = 2 this is 1 + 256 + 25165824 = 25166081. From i = 511 on, the last shift loses
        // high bits, but the index from bit 7 up still keeps all keys distinct.
        identifiers[i] = 1u | (static_cast<uint32_t>(i) << 7) | (static_cast<uint32_t>(i + 1) << 23);
        map.emplace(identifiers[i], &objects[i]);
    }
    size_t next = 0;
    for (auto _ : state) {
        {
            // Nobody else takes this mutex, so the figure includes an uncontended lock and unlock.
            const std::lock_guard<std::mutex> lock(mutex);
            auto it = map.find(identifiers[next]);
            benchmark::DoNotOptimize(it != map.end() ? it->second : nullptr);
        }
        next = next + 1 == identifiers.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_LockedMapFind);

}  // namespace

}  // namespace bench_zkwebtools_core
