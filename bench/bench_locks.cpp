// The locks beside their peers: zkf::SpinLock against std::mutex,
// zkf::Mutex (re-entrant) against std::recursive_mutex, and
// zkf::ReadWriteSpinLock (read and write) against std::shared_mutex (pthread_rwlock underneath). Each runs
// with 1 thread (uncontended) and 2 threads sharing one lock; an iteration
// takes and releases the lock once around a one-word update.
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>

#include "zkf/core/Mutex.h"
#include "zkf/core/ReadWriteSpinLock.h"
#include "zkf/core/SpinLock.h"

namespace bench_locks {

namespace {

// Shared by the threads of one benchmark; written only under the lock.
struct Shared {
    zkf::SpinLock spinLock;
    std::mutex stdMutex;
    std::recursive_mutex stdRecursiveMutex;
    zkf::Mutex zkfMutex;
    zkf::ReadWriteSpinLock rwSpinLock;
    // std::shared_mutex is the C library's readers-writer lock on this platform.
    std::shared_mutex rwLock;
    long counter = 0;
};

Shared& GetShared()
{
    static Shared* shared = new Shared;
    return *shared;
}

void BM_SpinLock(benchmark::State& state)
{
    Shared& shared = GetShared();
    for (auto _ : state) {
        zkf::SpinLock::ScopedLock lock(shared.spinLock);
        benchmark::DoNotOptimize(++shared.counter);
    }
}
BENCHMARK(BM_SpinLock)->Threads(1)->Threads(2)->UseRealTime();

void BM_StdMutex(benchmark::State& state)
{
    Shared& shared = GetShared();
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(shared.stdMutex);
        benchmark::DoNotOptimize(++shared.counter);
    }
}
BENCHMARK(BM_StdMutex)->Threads(1)->Threads(2)->UseRealTime();

// The framework mutex is always re-entrant, so its fair peer is the
// standard recursive mutex.
void BM_StdRecursiveMutex(benchmark::State& state)
{
    Shared& shared = GetShared();
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(shared.stdRecursiveMutex);
        benchmark::DoNotOptimize(++shared.counter);
    }
}
BENCHMARK(BM_StdRecursiveMutex)->Threads(1)->Threads(2)->UseRealTime();

// The blocking framework mutex (with its switched-off profiler check).
void BM_ZkfMutex(benchmark::State& state)
{
    Shared& shared = GetShared();
    for (auto _ : state) {
        zkf::Mutex::ScopedLock lock(shared.zkfMutex);
        benchmark::DoNotOptimize(++shared.counter);
    }
}
BENCHMARK(BM_ZkfMutex)->Threads(1)->Threads(2)->UseRealTime();

void BM_ReadWriteSpinLock_Read(benchmark::State& state)
{
    Shared& shared = GetShared();
    for (auto _ : state) {
        shared.rwSpinLock.LockRead();
        benchmark::DoNotOptimize(shared.counter);
        shared.rwSpinLock.UnlockRead();
    }
}
BENCHMARK(BM_ReadWriteSpinLock_Read)->Threads(1)->Threads(2)->UseRealTime();

void BM_StdSharedMutex_Read(benchmark::State& state)
{
    Shared& shared = GetShared();
    for (auto _ : state) {
        shared.rwLock.lock_shared();
        benchmark::DoNotOptimize(shared.counter);
        shared.rwLock.unlock_shared();
    }
}
BENCHMARK(BM_StdSharedMutex_Read)->Threads(1)->Threads(2)->UseRealTime();

void BM_ReadWriteSpinLock_Write(benchmark::State& state)
{
    Shared& shared = GetShared();
    for (auto _ : state) {
        shared.rwSpinLock.LockWrite();
        benchmark::DoNotOptimize(++shared.counter);
        shared.rwSpinLock.UnlockWrite();
    }
}
BENCHMARK(BM_ReadWriteSpinLock_Write)->Threads(1)->Threads(2)->UseRealTime();

void BM_StdSharedMutex_Write(benchmark::State& state)
{
    Shared& shared = GetShared();
    for (auto _ : state) {
        shared.rwLock.lock();
        benchmark::DoNotOptimize(++shared.counter);
        shared.rwLock.unlock();
    }
}
BENCHMARK(BM_StdSharedMutex_Write)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace

}  // namespace bench_locks
