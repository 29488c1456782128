// The audio engine's emitters. One emitter-thread tick over 256 playing
// emitters (looping memory sources whose driver sources are full, so a tick
// does the bookkeeping and no decoding), per emitter, beside a plain loop
// that only takes the same map lock and each emitter's mutex and reads a few
// fields. PlayEmitter through a full bank that steals its oldest emitter
// each time, beside the same call through a bank that always has room.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "aulo/core/Mutex.h"
#include "aulo/core/RWLock.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/engine/PriorityBank.h"
#include "aulo/engine/PriorityBankParams.h"
#include "aulo/engine/TrackParams.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace bench_aulo_emitters {

namespace {

constexpr int kEmitters = 256;

// The mixer with no device; nobody asks it for blocks here.
class BenchDriver : public aulo::DriverCallbackInterface {
public:
    void Init(const void* param) override
    {
        DriverCallbackInterface::Init(param);
        SetMixRate(44100);
        SetBlockDuration(1024.0f / 44100.0f);
        mInitialized = true;
    }
    void Shutdown() override { mInitialized = false; }
};

// An engine in manual-tick mode with one looping mono raw source.
class EmitterFixture {
public:
    EmitterFixture()
    {
        aulo::AuloEngine::SetManualTicks(true);
        engine = aulo::AuloEngine::GetAuloEngine();
        engine->Initialize();
        internal = aulo::AuloEngineInternal::GetInstance();
        mDriver.Init(nullptr);
        internal->SetDriver(&mDriver);
        mFormat.channels = 1;
        mFormat.sampleRate = 44100;
        mFormat.bitsPerSample = 16;
        mFormat.frames = static_cast<int32_t>(mPcm.size());
        mDesc.data = mPcm.data();
        mDesc.size = static_cast<int32_t>(mPcm.size() * 2);
        aulo::DataSourceParams params;
        params.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
        params.streamArgument = &mDesc;
        params.decoderType = aulo::AuloEngine::kDecoderRaw;
        params.decoderArgument = &mFormat;
        data = engine->LoadDataSource(params);
    }
    ~EmitterFixture()
    {
        emitters.clear();
        data = aulo::DataHandle();
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
        mDriver.Shutdown();
    }
    EmitterFixture(const EmitterFixture&) = delete;
    EmitterFixture& operator=(const EmitterFixture&) = delete;

    void Add(int count, int bank)
    {
        aulo::EmitterParams params;
        params.loop = true;
        params.priorityBankId = bank;
        for (int i = 0; i < count; ++i) {
            emitters.push_back(engine->CreateEmitter(data, params));
        }
    }

    aulo::AuloEngine* engine = nullptr;
    aulo::AuloEngineInternal* internal = nullptr;
    aulo::DataHandle data;
    std::vector<aulo::EmitterHandle> emitters;

private:
    BenchDriver mDriver;
    std::vector<int16_t> mPcm = std::vector<int16_t>(4410, 1000);
    aulo::TrackParams mFormat;
    aulo::MemoryBufferDesc mDesc;
};

void BM_EmitterTick(benchmark::State& state)
{
    EmitterFixture fixture;
    aulo::PriorityBankParams unbounded;
    unbounded.label = "default";
    fixture.engine->SetPriorityBank(0, unbounded);
    fixture.Add(kEmitters, 0);
    for (const aulo::EmitterHandle& emitter : fixture.emitters) {
        fixture.engine->Play(emitter);
    }
    fixture.internal->UpdateEmitters(0.01);
    fixture.internal->UpdateEmitters(0.01);
    for (auto _ : state) {
        fixture.internal->UpdateEmitters(0.01);
    }
    state.SetItemsProcessed(state.iterations() * kEmitters);
}
BENCHMARK(BM_EmitterTick);

// The peer: what a tick cannot do without, a read lock over the map and
// each emitter's mutex around reading its state.
struct PlainEmitter {
    aulo::Mutex mutex;
    int32_t state = 1;
    int32_t requested = 1;
    float gain = 1.0f;
};

void BM_LockAndReadEmitters(benchmark::State& state)
{
    std::map<int64_t, PlainEmitter*> map;
    std::vector<PlainEmitter> emitters(kEmitters);
    for (int i = 0; i < kEmitters; ++i) {
        map[i + 1] = &emitters[static_cast<size_t>(i)];
    }
    aulo::RWLock lock;
    for (auto _ : state) {
        lock.LockRead();
        int64_t sum = 0;
        for (auto& [id, emitter] : map) {
            aulo::ScopedLock own(emitter->mutex);
            sum += emitter->state + emitter->requested + static_cast<int64_t>(emitter->gain);
        }
        lock.UnlockRead();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEmitters);
}
BENCHMARK(BM_LockAndReadEmitters);

// Plays emitters in turn through bank 1; `size` places, 32 emitters.
void PlayThroughBank(benchmark::State& state, int size)
{
    EmitterFixture fixture;
    aulo::PriorityBankParams params;
    params.label = "bench";
    params.maxPlaybacks = size;
    params.behaviour = aulo::PriorityBank::kStealOldest;
    const int bank = fixture.engine->AddPriorityBank(params);
    fixture.Add(32, bank);
    for (const aulo::EmitterHandle& emitter : fixture.emitters) {
        fixture.engine->Play(emitter);
    }
    size_t next = 0;
    for (auto _ : state) {
        fixture.engine->Play(fixture.emitters[next]);
        next = (next + 1) % fixture.emitters.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlayThroughStealingBank(benchmark::State& state)
{
    PlayThroughBank(state, 8);
}
BENCHMARK(BM_PlayThroughStealingBank);

void BM_PlayThroughAdmittingBank(benchmark::State& state)
{
    PlayThroughBank(state, 32);
}
BENCHMARK(BM_PlayThroughAdmittingBank);

}  // namespace

}  // namespace bench_aulo_emitters
