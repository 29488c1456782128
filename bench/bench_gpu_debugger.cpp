// The engine debugger's costs on the frame. An engine scope with no tool
// connected, and with a tool recording the trace, against constructing and
// destroying an empty object: the first must stay near the floor, since
// every draw, clear and map opens scopes. The per-frame statistics of the
// null driver against 21 plain counter updates with constant values: what
// reading the driver's counters adds.

#include <benchmark/benchmark.h>

#include <string>

#include "DbgClient.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/PerfCounters.h"

namespace bench_gpu_debugger {

namespace {

using tessel::debugger::CGPUDebugger;
using tessel::debugger::CScopedProfileEvent;

// Scopes per pass of the recording loop: the trace is emptied after each,
// as the frame step does.
constexpr int kScopesPerFrame = 256;

struct SEmpty {
    ~SEmpty() { benchmark::ClobberMemory(); }
};

void EmptyObject(benchmark::State& state)
{
    for (auto _ : state) {
        SEmpty empty;
        benchmark::DoNotOptimize(&empty);
    }
}
BENCHMARK(EmptyObject);

void ScopeWithoutTool(benchmark::State& state)
{
    CGPUDebugger debugger;
    debugger.setDevice(nullptr);
    for (auto _ : state) {
        CScopedProfileEvent scope(tessel::debugger::EPS_DRAW);
        benchmark::DoNotOptimize(&scope);
    }
}
BENCHMARK(ScopeWithoutTool);

// A tool on loopback that switched recording on.
void ScopeRecording(benchmark::State& state)
{
    zkf::debugger::Debugger* host = zkf::debugger::Debugger::GetInstance();
    if (!host->IsNetworkStarted()) {
        host->SetPort(0);
        host->Start(0);
    }
    CGPUDebugger debugger;
    debugger.setDevice(nullptr);
    dbgclient::Connection tool;
    std::string error;
    if (!tool.Connect("127.0.0.1", host->GetPort(), 5000, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    tool.Send(
        {"TESSEL", CGPUDebugger::EIM_RECORDING, dbgclient::PayloadWriter().Int32(1).Int32(0).Int32(1).Int32(1).Data()});
    for (int i = 0; i < 100000 && !debugger.isRecording(); ++i) {
        host->PumpNetwork();
    }
    if (!debugger.isRecording()) {
        state.SkipWithError("the tool's settings did not arrive");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kScopesPerFrame; ++i) {
            CScopedProfileEvent scope(tessel::debugger::EPS_DRAW);
            benchmark::DoNotOptimize(&scope);
        }
        debugger.Update();
    }
    state.SetItemsProcessed(state.iterations() * kScopesPerFrame);
    tool.Close();
    for (int i = 0; i < 100000 && host->IsConnected(); ++i) {
        host->PumpNetwork();
    }
}
BENCHMARK(ScopeRecording);

void FrameStatistics(benchmark::State& state)
{
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    for (auto _ : state) {
        CGPUDebugger::publishStatistics(driver.get(), nullptr);
    }
}
BENCHMARK(FrameStatistics);

void PlainCounters(benchmark::State& state)
{
    static const char* const kNames[] = {
        "FPS",
        "Primitives",
        "DrawCalls.2D_SOL",
        "DrawCalls.2D_TRP",
        "DrawCalls.3D_SOL",
        "DrawCalls.3D_TRP",
        "TextureBindings",
        "VRAM.Buffer.Actual",
        "VRAM.Texture.Actual",
        "VRAM.Texture.Requested",
        "VRAM.Renderbuffer.Actual",
        "VRAM.Renderbuffer.Requested",
        "VRAM.Renderbuffer.MSAA.Actual",
        "VRAM.Renderbuffer.MSAA.Requested",
        "VRAM.Total.Actual",
        "VRAM.Total.Requested",
        "VRAM.Total.Debug",
        "Culling Test",
        "Culled Nodes",
        "Traversed Nodes",
        "ParticleSystem.BufferResize",
    };
    for (auto _ : state) {
        for (const char* name : kNames) {
            zkf::debugger::SetPerfCounter(name, 7);
        }
    }
}
BENCHMARK(PlainCounters);

}  // namespace

}  // namespace bench_gpu_debugger
