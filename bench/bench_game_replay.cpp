// The replay recorder's per-frame call, ReplayRecorder::Record, beside its
// peer: a bare sociallib::CDynamicMemoryStream write of the very bytes the
// recorder writes for that call (none, a 5-byte input record or a 57-byte
// key record), taken from a recording made before the timing. Two inputs:
// one that changes every 16 ms frame (a record every call) and a steering
// pattern that holds each input for eight frames. Both sides drop their
// records every 4096 calls, so memory stays flat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Game/Racing/Car.h"
#include "Game/Racing/ReplayRecorder.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CDynamicMemoryStream.h"

namespace bench_game_replay {

namespace {

constexpr float kFrame = 16.0f;
constexpr size_t kCalls = 4096;

// The input byte of call `i`, held for `hold` calls.
uint8_t InputOf(size_t i, size_t hold)
{
    return static_cast<uint8_t>(1 + (i / hold) % 4);
}

// What the recorder writes for each of kCalls calls: the bytes and where
// each call's start.
struct Recorded {
    std::string bytes;
    std::vector<uint32_t> starts;  // kCalls + 1 entries
};

Recorded Record(size_t hold, Car& car)
{
    ReplayRecorder recorder;
    recorder.SetRecording(true);
    Recorded out;
    for (size_t i = 0; i < kCalls; ++i) {
        out.starts.push_back(recorder.GetRecords().GetLength());
        recorder.Record(kFrame, InputOf(i, hold), &car);
    }
    out.starts.push_back(recorder.GetRecords().GetLength());
    out.bytes.assign(reinterpret_cast<const char*>(recorder.GetRecords().GetBuffer()),
                     recorder.GetRecords().GetLength());
    return out;
}

void RunRecorder(benchmark::State& state, size_t hold)
{
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    {
        Car car(0, 12, 0.5f);
        car.SetSimPosition(tessel::core::vector3df(100.0f, 0.0f, 2000.0f));
        car.SetSpeed(900.0f);
        ReplayRecorder recorder;
        recorder.SetRecording(true);
        size_t i = 0;
        for (auto _ : state) {
            recorder.Record(kFrame, InputOf(i, hold), &car);
            if (++i == kCalls) {
                i = 0;
                recorder.Restart();
            }
        }
        benchmark::DoNotOptimize(recorder.GetRecords().GetLength());
    }
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
}

void RunStream(benchmark::State& state, size_t hold)
{
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    Recorded recorded;
    {
        Car car(0, 12, 0.5f);
        car.SetSimPosition(tessel::core::vector3df(100.0f, 0.0f, 2000.0f));
        car.SetSpeed(900.0f);
        recorded = Record(hold, car);
    }
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    sociallib::CDynamicMemoryStream stream;
    const char* bytes = recorded.bytes.data();
    size_t i = 0;
    for (auto _ : state) {
        const uint32_t size = recorded.starts[i + 1] - recorded.starts[i];
        if (size != 0) {
            stream.Write(bytes + recorded.starts[i], size);
        }
        if (++i == kCalls) {
            i = 0;
            stream.Clear();
        }
    }
    benchmark::DoNotOptimize(stream.GetLength());
}

void BM_ReplayRecordEveryFrame(benchmark::State& state)
{
    RunRecorder(state, 1);
    state.SetLabel("peer: BM_ReplayStreamWriteEveryFrame");
}
BENCHMARK(BM_ReplayRecordEveryFrame);

void BM_ReplayStreamWriteEveryFrame(benchmark::State& state)
{
    RunStream(state, 1);
}
BENCHMARK(BM_ReplayStreamWriteEveryFrame);

void BM_ReplayRecordSteering(benchmark::State& state)
{
    RunRecorder(state, 8);
    state.SetLabel("peer: BM_ReplayStreamWriteSteering");
}
BENCHMARK(BM_ReplayRecordSteering);

void BM_ReplayStreamWriteSteering(benchmark::State& state)
{
    RunStream(state, 8);
}
BENCHMARK(BM_ReplayStreamWriteSteering);

}  // namespace

}  // namespace bench_game_replay
