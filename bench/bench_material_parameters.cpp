// The per-frame work of the global material parameters: find a parameter by
// name and set its four floats, beside a std::unordered_map<std::string, ...>
// that builds a key string for every lookup. The manager looks names up
// through string views of its interned names, so a lookup allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/vector4d.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace bench_material_parameters {

namespace {

constexpr int kParameters = 64;
constexpr int kOperations = 10000;

// Long enough to leave the small-string buffer, as real names do.
std::vector<std::string> makeNames()
{
    std::vector<std::string> names;
    char buffer[48];
    for (int i = 0; i < kParameters; ++i) {
        std::snprintf(buffer, sizeof buffer, "GlobalShaderParameter%03d", i);
        names.emplace_back(buffer);
    }
    return names;
}

const std::vector<std::string>& names()
{
    static const std::vector<std::string> sNames = makeNames();
    return sNames;
}

const char* pick(int operation)
{
    return names()[static_cast<std::size_t>((static_cast<unsigned>(operation) * 31u) % kParameters)].c_str();
}

void BM_GlobalParameterSetByName(benchmark::State& state)
{
    tessel::core::CSharedStringHeap::create();
    {
        tessel::video::CGlobalMaterialParameterManager manager;
        for (const std::string& name : names()) {
            manager.addParameter(name.c_str(), tessel::video::ESPS_CONSTANT, tessel::video::ESPT_FLOAT4, 1);
        }
        for (auto _ : state) {
            int stored = 0;
            for (int op = 0; op < kOperations; ++op) {
                const float f = static_cast<float>(op);
                stored += manager.setParameter(manager.getParameterID(pick(op)), tessel::core::vector4df(f, f, f, f));
            }
            benchmark::DoNotOptimize(stored);
        }
    }
    tessel::core::CSharedStringHeap::destroy();
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_GlobalParameterSetByName);

void BM_StdUnorderedMapSetByName(benchmark::State& state)
{
    std::unordered_map<std::string, tessel::core::vector4df> values;
    for (const std::string& name : names()) {
        values.emplace(name, tessel::core::vector4df());
    }
    for (auto _ : state) {
        int stored = 0;
        for (int op = 0; op < kOperations; ++op) {
            const float f = static_cast<float>(op);
            const auto found = values.find(std::string(pick(op)));
            if (found != values.end()) {
                found->second = tessel::core::vector4df(f, f, f, f);
                ++stored;
            }
        }
        benchmark::DoNotOptimize(stored);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_StdUnorderedMapSetByName);

}  // namespace

}  // namespace bench_material_parameters
