// The task queue beside a std::mutex-guarded std::deque, and the ephemeral
// allocator beside malloc/free. Queue benchmarks run with 1, 2 and 4
// threads sharing one queue; each iteration pushes one task and pops one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <mutex>

#include "zkf/mem/EphemeralAllocator.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace bench_tasks {

namespace {

// Only pointers travel through the queues, so one task object serves all.
zkf::Task* DummyTask()
{
    static zkf::Task* task = new zkf::Task(false);
    return task;
}

void BM_TaskManager_PushPop(benchmark::State& state)
{
    static zkf::TaskManager* manager = new zkf::TaskManager;
    zkf::Task* task = DummyTask();
    for (auto _ : state) {
        manager->PushTask(task, false);
        benchmark::DoNotOptimize(manager->PopTask());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TaskManager_PushPop)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

class MutexDequeQueue {
public:
    void Push(zkf::Task* task)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTasks.push_back(task);
    }

    zkf::Task* Pop()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTasks.empty()) {
            return nullptr;
        }
        zkf::Task* task = mTasks.front();
        mTasks.pop_front();
        return task;
    }

private:
    std::mutex mMutex;
    std::deque<zkf::Task*> mTasks;
};

void BM_MutexDeque_PushPop(benchmark::State& state)
{
    static MutexDequeQueue* queue = new MutexDequeQueue;
    zkf::Task* task = DummyTask();
    for (auto _ : state) {
        queue->Push(task);
        benchmark::DoNotOptimize(queue->Pop());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexDeque_PushPop)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// Short-lived objects in batches, as task sources make them: allocate a
// batch, release it in order.
constexpr int kBatch = 32;

void BM_Ephemeral_AllocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* pointers[kBatch];
    for (auto _ : state) {
        for (void*& p : pointers) {
            p = zkf::EphemeralAllocator::Alloc(size);
            benchmark::DoNotOptimize(p);
        }
        for (void* p : pointers) {
            zkf::EphemeralAllocator::Free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Ephemeral_AllocFree)->Arg(32)->Arg(200)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

void BM_Malloc_AllocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* pointers[kBatch];
    for (auto _ : state) {
        for (void*& p : pointers) {
            p = std::malloc(size);
            benchmark::DoNotOptimize(p);
        }
        for (void* p : pointers) {
            std::free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Malloc_AllocFree)->Arg(32)->Arg(200)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace

}  // namespace bench_tasks
