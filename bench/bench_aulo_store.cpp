// The audio engine's object store. Handle resolution on the cached fast path
// (the cache slot's generation unchanged) beside a std::map lookup of the
// same ids; one source tick over 1,000 idle sources that each wait in the
// load queue (released copies put them there) beside a plain loop that takes
// the same locks in the same order and reads the same 1,000 records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "aulo/core/Mutex.h"
#include "aulo/core/RWLock.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataObj.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/TrackParams.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace bench_aulo_store {

namespace {

// Measures handle resolution and the source tick against plain counterparts, on a store filled
// with this many sources. A fixture brings the engine up, loads the sources and runs one tick
// before timing starts, then tears everything down when the benchmark function returns. The engine
// is reached through static calls and the tick mode is set the same way, so setup and teardown
// order matters and one fixture should live at a time. Rates are per source, not per pass over the
// set.
constexpr int kSources = 1000;

// An engine in manual-tick mode holding kSources ready raw sources.
class StoreFixture {
public:
    StoreFixture()
    {
        // Set before the engine is obtained and initialized; from here on the ticks come from the
        // explicit UpdateSources calls.
        aulo::AuloEngine::SetManualTicks(true);
        mEngine = aulo::AuloEngine::GetAuloEngine();
        mEngine->Initialize();
        mInternal = aulo::AuloEngineInternal::GetInstance();
        mFormat.channels = 1;
        mFormat.sampleRate = 8000;
        mFormat.bitsPerSample = 16;
        mFormat.frames = 64;
        // The 64 mono 16-bit frames declared above need 128 bytes, which is the size of mPcm.
        // Member initializers have already run, so the buffer exists by now.
        mDesc.data = mPcm.data();
        mDesc.size = static_cast<int32_t>(mPcm.size());
        mDesc.copy = true;
        aulo::DataSourceParams params;
        params.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
        // The parameters carry addresses of members, not of constructor locals, so the
        // description, format and samples stay valid for the fixture's whole life. All the loads
        // share them.
        params.streamArgument = &mDesc;
        params.decoderType = aulo::AuloEngine::kDecoderRaw;
        params.decoderArgument = &mFormat;
        for (int i = 0; i < kSources; ++i) {
            handles.push_back(mEngine->LoadDataSource(params));
        }
        // One tick after the loads, so that this first pass over the new sources stays out of the
        // measurements.
        mInternal->UpdateSources();
    }
    ~StoreFixture()
    {
        // Members are destroyed only after this body ends, so without the clear the handles would
        // be released after the engine was gone.
        handles.clear();
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
    }
    // A copy would destroy the engine a second time, and its mDesc would still point into the
    // first fixture's mPcm.
    StoreFixture(const StoreFixture&) = delete;
    StoreFixture& operator=(const StoreFixture&) = delete;

    aulo::AuloEngineInternal* Internal() { return mInternal; }

    std::vector<aulo::DataHandle> handles;

private:
    aulo::AuloEngine* mEngine = nullptr;
    aulo::AuloEngineInternal* mInternal = nullptr;
    std::string mPcm = std::string(128, '\0');
    aulo::TrackParams mFormat;
    aulo::MemoryBufferDesc mDesc;
};

void BM_ResolveCachedHandles(benchmark::State& state)
{
    StoreFixture store;
    aulo::AuloEngineInternal* internal = store.Internal();
    for (auto _ : state) {
        for (const aulo::DataHandle& handle : store.handles) {
            benchmark::DoNotOptimize(internal->FindDataObj(handle));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_ResolveCachedHandles);

void BM_StdMapLookup(benchmark::State& state)
{
    StoreFixture store;
    std::map<int64_t, void*> map;
    for (const aulo::DataHandle& handle : store.handles) {
        // The keys come from the very handles looked up below, so find always succeeds and its
        // result can be dereferenced without an end check.
        map.emplace(handle.GetId(), handle.GetObject());
    }
    for (auto _ : state) {
        for (const aulo::DataHandle& handle : store.handles) {
            benchmark::DoNotOptimize(map.find(handle.GetId())->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_StdMapLookup);

void BM_SourceTickOverIdleSources(benchmark::State& state)
{
    StoreFixture store;
    aulo::AuloEngineInternal* internal = store.Internal();
    for (auto _ : state) {
        state.PauseTiming();
        for (const aulo::DataHandle& handle : store.handles) {
            // The copy dies at the end of each pass, and that release is what queues the source
            // again; the fixture's own handle keeps it in use. Without this untimed step, later
            // ticks would find no queued sources.
            const aulo::DataHandle dropped = handle;
        }
        state.ResumeTiming();
        internal->UpdateSources();
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_SourceTickOverIdleSources);

// The same locks per record, around a plain read of the record.
struct PlainRecord {
    aulo::Mutex mutex;
    // One handle and no emitters describe a source that is idle but still held, so the check in
    // the loop comes out false for every record.
    int32_t handles = 1;
    int32_t emitters = 0;
    int32_t state = 0;
    bool queued = true;
};

void BM_PlainLoopWithTheSameLocks(benchmark::State& state)
{
    aulo::RWLock dataLock;
    aulo::RWLock newDataLock;
    aulo::Mutex queueMutex;
    // Sized once and never resized, so the pointers put in the queue stay valid.
    std::vector<PlainRecord> records(kSources);
    std::vector<PlainRecord*> queue;
    for (auto _ : state) {
        state.PauseTiming();
        queue.clear();
        for (PlainRecord& record : records) {
            queue.push_back(&record);
        }
        state.ResumeTiming();
        // Taken once per pass, nested and released in reverse order, with no work in between: only
        // the cost of the locks counts.
        dataLock.LockWrite();
        newDataLock.LockWrite();
        newDataLock.UnlockWrite();
        dataLock.UnlockWrite();
        for (PlainRecord* record : queue) {
            // Held across the three short mutex sections, then released before the read lock is
            // taken. Each record costs one write lock, one read lock and three mutex locks, so a
            // pass makes 5002 acquisitions, including the two before the loop.
            dataLock.LockWrite();
            {
                aulo::ScopedLock lock(queueMutex);
                benchmark::DoNotOptimize(record);
            }
            bool unused;
            {
                aulo::ScopedLock lock(record->mutex);
                unused = record->handles == 0 && record->emitters == 0;
            }
            // Nothing branches on the result, so this keeps the compiler from dropping the reads
            // under the record's mutex.
            benchmark::DoNotOptimize(unused);
            {
                aulo::ScopedLock lock(queueMutex);
                record->queued = false;
            }
            dataLock.UnlockWrite();
            dataLock.LockRead();
            benchmark::DoNotOptimize(record->state);
            dataLock.UnlockRead();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_PlainLoopWithTheSameLocks);

}  // namespace

}  // namespace bench_aulo_store
