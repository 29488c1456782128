// The debugger host's per-frame and per-packet costs beside their floors:
// 10^6 PacketWriter::WriteInt32 calls against memcpy of the same values into
// a reserved std::vector, and Debugger::Update with nine registered modules
// and no tool (listening, and with the network not started) against nine
// empty virtual calls. COMMON's call stacks: a capture of 32 frames against
// glibc's backtrace alone, and the symbolisation of one address (name, file
// and line) against dladdr alone (the exported name only).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "zkf/debugger/CallStackModule.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"

namespace bench_debugger {

namespace {

constexpr int kValues = 1000000;

void BM_PacketWriteInt32(benchmark::State& state)
{
    zkf::debugger::PacketWriter writer;
    for (auto _ : state) {
        writer.Begin(1);
        for (int i = 0; i < kValues; ++i)
            writer.WriteInt32(i);
        benchmark::DoNotOptimize(writer.GetData());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PacketWriteInt32)->Unit(benchmark::kMillisecond);

void BM_MemcpyInt32IntoReservedVector(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kValues) * 4);
    for (auto _ : state) {
        bytes.clear();
        for (int i = 0; i < kValues; ++i) {
            const size_t at = bytes.size();
            bytes.resize(at + 4);
            std::memcpy(bytes.data() + at, &i, 4);
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_MemcpyInt32IntoReservedVector)->Unit(benchmark::kMillisecond);

class EmptyModule : public zkf::debugger::Module {
public:
    explicit EmptyModule(const char* name) : Module(name, "") {}
    void Update() override { benchmark::ClobberMemory(); }
};

const char* const kNames[9] = {"MEMORYMO", "COMMON",   "CONSOLE",  "PERFCNT", "MACRO",
                               "PROFILER", "TWEAKERS", "VISUALZR", "NETWORK"};

// The nine modules registered for one run, the host as it was afterwards.
class NineModules {
public:
    NineModules()
    {
        for (const char* name : kNames) {
            mModules.push_back(std::make_unique<EmptyModule>(name));
            zkf::debugger::Debugger::GetInstance()->RegisterModule(mModules.back().get());
        }
    }
    ~NineModules()
    {
        for (auto& module : mModules)
            zkf::debugger::Debugger::GetInstance()->UnregisterModule(module.get());
    }
    std::vector<std::unique_ptr<EmptyModule>>& Modules() { return mModules; }

private:
    std::vector<std::unique_ptr<EmptyModule>> mModules;
};

void BM_DebuggerUpdateNineModulesListening(benchmark::State& state)
{
    zkf::debugger::Debugger* host = zkf::debugger::Debugger::GetInstance();
    NineModules modules;
    host->SetPort(0);
    host->StartNetwork();
    for (auto _ : state)
        host->Update();
    host->StopNetwork();
}
BENCHMARK(BM_DebuggerUpdateNineModulesListening);

void BM_DebuggerUpdateNineModulesNoNetwork(benchmark::State& state)
{
    zkf::debugger::Debugger* host = zkf::debugger::Debugger::GetInstance();
    NineModules modules;
    for (auto _ : state)
        host->Update();
}
BENCHMARK(BM_DebuggerUpdateNineModulesNoNetwork);

void BM_NineEmptyVirtualCalls(benchmark::State& state)
{
    NineModules modules;
    std::vector<zkf::debugger::Module*> list;
    for (auto& module : modules.Modules())
        list.push_back(module.get());
    benchmark::DoNotOptimize(list.data());
    for (auto _ : state) {
        for (zkf::debugger::Module* module : list)
            module->Update();
    }
}
BENCHMARK(BM_NineEmptyVirtualCalls);

// Runs `body` at the bottom of `depth` more frames, so that a capture has
// frames to walk.
template <typename Body>
__attribute__((noinline)) int AtDepth(int depth, Body& body)
{
    if (depth == 0) {
        body();
        return 0;
    }
    volatile int result = AtDepth(depth - 1, body) + 1;
    return result;
}

constexpr int kStackFrames = 32;
// Deep enough for the frames both leave out.
constexpr int kStackDepth = 48;

void BM_CaptureCallStack32(benchmark::State& state)
{
    uintptr_t addresses[kStackFrames];
    auto body = [&] {
        for (auto _ : state) {
            const int n = zkf::debugger::CallStackModule::CaptureCallStack(addresses, kStackFrames, nullptr);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(addresses);
        }
    };
    AtDepth(kStackDepth, body);
}
BENCHMARK(BM_CaptureCallStack32);

void BM_GlibcBacktrace32(benchmark::State& state)
{
    // The capture's request: its own skipped and dropped frames besides.
    void* frames[kStackFrames + zkf::debugger::CallStackModule::kSkippedInnerFrames +
                 zkf::debugger::CallStackModule::kDroppedOuterFrames];
    auto body = [&] {
        for (auto _ : state) {
            const int n = backtrace(frames, int(std::size(frames)));
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(frames);
        }
    };
    AtDepth(kStackDepth, body);
}
BENCHMARK(BM_GlibcBacktrace32);

// An exported function of this program (it links with -rdynamic).
const void* ExportedFunction()
{
    return reinterpret_cast<const void*>(&zkf::debugger::Debugger::GetInstance);
}

void BM_SymbolizeOneAddress(benchmark::State& state)
{
    zkf::debugger::CallStackModule* common = zkf::debugger::CallStackModule::GetInstance();
    const auto address = reinterpret_cast<uintptr_t>(ExportedFunction());
    zkf::debugger::CallStackModule::Symbol symbol;
    // The first lookup reads the program's line tables; the loop measures
    // the lookups after it.
    common->Symbolize(address, symbol);
    for (auto _ : state) {
        const bool found = common->Symbolize(address, symbol);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(symbol.function.data());
    }
}
BENCHMARK(BM_SymbolizeOneAddress);

void BM_DladdrOneAddress(benchmark::State& state)
{
    const void* address = ExportedFunction();
    for (auto _ : state) {
        Dl_info info;
        const int found = dladdr(address, &info);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(info.dli_sname);
    }
}
BENCHMARK(BM_DladdrOneAddress);

}  // namespace

}  // namespace bench_debugger
