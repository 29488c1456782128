// The debugger host's per-frame and per-packet costs beside their floors:
// 10^6 PacketWriter::WriteInt32 calls against memcpy of the same values into
// a reserved std::vector, and Debugger::Update with nine registered modules
// and no tool (listening, and with the network not started) against nine
// empty virtual calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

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

}  // namespace

}  // namespace bench_debugger
