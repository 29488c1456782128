// The audio engine's emitters. One emitter-thread tick over 256 playing
// emitters (looping memory sources whose driver sources are full, so a tick
// does the bookkeeping and no decoding), per emitter, beside the same
// bookkeeping written plainly: under the map's read lock, each emitter's
// lock once (its gain, play/stop and pitch fades advanced, the finished
// check) and its voice's lock once (interval, gain and pitch handed over,
// state and free write buffer read), the playing count taken on the way;
// and beside a floor that only takes the map lock and each emitter's mutex
// and reads a few fields. PlayEmitter through a full bank that steals its oldest emitter
// each time, beside the same call through a bank that always has room.
// The whole engine on one core: N looping emitters of a WAV file in memory,
// decoded buffer by buffer into their rings, one emitter tick and one mixed
// 1024-frame block per iteration (stereo on the direct path, mono placed
// around the listener on the panned path). "rt_voices" is the number of such
// voices one core plays in real time (N voices for 1024 frames per 23.2 ms);
// the mixer's plain add-and-saturate loop of bench_aulo_mixer.cpp is the
// peer.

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
#include "aulo/engine/LinearFade.h"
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

    // A 16-bit WAV file of `frames` frames, held here.
    aulo::DataHandle LoadWav(int channels, int frames)
    {
        const auto dataBytes = static_cast<uint32_t>(frames * channels * 2);
        auto put = [this](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                mWav.push_back(static_cast<uint8_t>(value >> (8 * i)));
            }
        };
        auto tag = [this](const char* text) {
            for (; *text; ++text) {
                mWav.push_back(static_cast<uint8_t>(*text));
            }
        };
        mWav.clear();
        tag("RIFF");
        put(36 + dataBytes, 4);
        tag("WAVEfmt ");
        put(16, 4);
        put(1, 2);
        put(static_cast<uint32_t>(channels), 2);
        put(44100, 4);
        put(static_cast<uint32_t>(44100 * channels * 2), 4);
        put(static_cast<uint32_t>(channels * 2), 2);
        put(16, 2);
        tag("data");
        put(dataBytes, 4);
        for (int i = 0; i < frames * channels; ++i) {
            put(static_cast<uint16_t>((i * 7919) % 20000 - 10000), 2);
        }
        mWavDesc.data = mWav.data();
        mWavDesc.size = static_cast<int32_t>(mWav.size());
        aulo::DataSourceParams params;
        params.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
        params.streamArgument = &mWavDesc;
        params.decoderType = aulo::AuloEngine::kDecoderMSWav;
        return engine->LoadDataSource(params);
    }

    // One block of the mix, as the output thread asks for it.
    void Mix(int16_t* out) { mDriver.FillBuffer(out, 1024); }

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
    std::vector<uint8_t> mWav;
    aulo::MemoryBufferDesc mWavDesc;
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

// The plain tick's emitter and the voice the output thread shares with it.
struct PlainVoice {
    aulo::Mutex mutex;
    int32_t interval = 0;
    int32_t gain = 16384;
    int32_t targetPitch = 16384;
    int32_t state = 1;
    bool writeBufferFree = false;
};

struct PlainTickEmitter {
    aulo::Mutex mutex;
    int32_t group = 0;
    int32_t state = 1;
    int32_t requested = 1;
    float groupGain = 1.0f;
    float groupPitch = 1.0f;
    aulo::LinearFade gainFade;
    aulo::LinearFade playStopFade;
    aulo::LinearFade pitchFade;
    PlainVoice* voice = nullptr;
};

void BM_PlainEmitterTick(benchmark::State& state)
{
    std::map<int64_t, PlainTickEmitter*> map;
    std::vector<PlainTickEmitter> emitters(kEmitters);
    std::vector<PlainVoice> voices(kEmitters);
    for (int i = 0; i < kEmitters; ++i) {
        PlainTickEmitter& emitter = emitters[static_cast<size_t>(i)];
        emitter.voice = &voices[static_cast<size_t>(i)];
        emitter.gainFade.Set(1.0f);
        emitter.playStopFade.Set(1.0f);
        emitter.pitchFade.Set(1.0f);
        map[i + 1] = &emitter;
    }
    aulo::RWLock lock;
    std::vector<int64_t> finished;
    const float dt = 0.01f;
    for (auto _ : state) {
        finished.clear();
        int32_t playing = 0;
        lock.LockRead();
        for (auto& [id, emitter] : map) {
            aulo::ScopedLock own(emitter->mutex);
            emitter->gainFade.Advance(dt);
            emitter->playStopFade.Advance(dt);
            emitter->pitchFade.Advance(dt);
            const float gain = emitter->playStopFade.GetValue() * emitter->gainFade.GetValue() * emitter->groupGain;
            const float pitch = emitter->pitchFade.GetValue() * emitter->groupPitch;
            PlainVoice& voice = *emitter->voice;
            bool refill = false;
            {
                aulo::ScopedLock shared(voice.mutex);
                voice.interval += (static_cast<int32_t>(dt * 16384) - voice.interval) >> 3;
                voice.gain = static_cast<int32_t>(gain * 16384);
                voice.targetPitch = static_cast<int32_t>(pitch * 16384);
                emitter->state = voice.state;
                refill = voice.writeBufferFree;
            }
            benchmark::DoNotOptimize(refill);
            playing += emitter->state == 1 ? 1 : 0;
            if (emitter->state != 1 && emitter->requested != 1) {
                finished.push_back(id);
            }
        }
        lock.UnlockRead();
        benchmark::DoNotOptimize(playing);
        benchmark::DoNotOptimize(finished.data());
    }
    state.SetItemsProcessed(state.iterations() * kEmitters);
}
BENCHMARK(BM_PlainEmitterTick);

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

void PlayVoices(benchmark::State& state, int channels)
{
    const int voices = static_cast<int>(state.range(0));
    EmitterFixture fixture;
    aulo::PriorityBankParams unbounded;
    unbounded.label = "default";
    fixture.engine->SetPriorityBank(0, unbounded);
    // Two seconds, so that the rings keep decoding and wrap now and then.
    const aulo::DataHandle wav = fixture.LoadWav(channels, 88200);
    fixture.internal->UpdateSources();
    aulo::EmitterParams params;
    params.loop = true;
    params.gain = 0.25f;
    std::vector<aulo::EmitterHandle> playing;
    for (int i = 0; i < voices; ++i) {
        playing.push_back(fixture.engine->CreateEmitter(wav, params));
        // Around the listener, a different angle per voice (mono only).
        fixture.engine->SetPosition(playing.back(), 3.0f + static_cast<float>(i % 5), 0.5f, -4.0f);
        fixture.engine->Play(playing.back());
    }
    constexpr float kTick = 1024.0f / 44100.0f;
    std::vector<int16_t> out(2 * 1024);
    for (int i = 0; i < 4; ++i) {
        fixture.internal->UpdateEmitters(kTick);
        fixture.Mix(out.data());
    }
    int64_t heard = 0;
    for (auto _ : state) {
        fixture.internal->UpdateEmitters(kTick);
        fixture.Mix(out.data());
        heard += out[0] != 0 || out[1] != 0 ? 1 : 0;
        benchmark::DoNotOptimize(out.data());
    }
    if (heard == 0 || !fixture.engine->IsPlaying(playing.back())) {
        state.SkipWithError("the voices were not heard");
    }
    state.counters["rt_voices"] =
        benchmark::Counter(voices * 1024.0 / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
    playing.clear();
}

void BM_EnginePlaysStereoVoices(benchmark::State& state)
{
    PlayVoices(state, 2);
}
BENCHMARK(BM_EnginePlaysStereoVoices)->Arg(8)->Arg(32)->Arg(128);

void BM_EnginePlaysMonoVoices(benchmark::State& state)
{
    PlayVoices(state, 1);
}
BENCHMARK(BM_EnginePlaysMonoVoices)->Arg(8)->Arg(32)->Arg(128);

}  // namespace

}  // namespace bench_aulo_emitters
