// Interned names against the standard peer: looking up an existing name,
// copying a handle, comparing two names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/SSharedString.h"

namespace {

using tessel::core::CSharedStringHeap;
using tessel::core::SSharedString;

constexpr int kNames = 1000;

// Names shaped like material parameters and scene nodes, most beyond the
// small-string buffer of std::string.
std::vector<std::string> makeNames()
{
    std::vector<std::string> names;
    names.reserve(kNames);
    char buffer[64];
    for (int i = 0; i < kNames; ++i) {
        snprintf(buffer, sizeof buffer, "material/param/diffuseTexture_%04d", i);
        names.emplace_back(buffer);
    }
    return names;
}

const std::vector<std::string>& names()
{
    static const std::vector<std::string> sNames = makeNames();
    return sNames;
}

// Keeps every name interned for the whole run.
struct InternedNames {
    InternedNames()
    {
        CSharedStringHeap::create();
        for (const std::string& name : names()) {
            handles.emplace_back(name.c_str());
        }
    }
    std::vector<SSharedString> handles;
};

const InternedNames& interned()
{
    static const InternedNames sInterned;
    return sInterned;
}

// Lookups from several threads at once (loading tasks intern names): each
// thread starts at its own place in the list.
void BM_SharedStringLookup(benchmark::State& state)
{
    interned();
    size_t i = size_t(state.thread_index()) * 97 % kNames;
    for (auto _ : state) {
        SSharedString found(names()[i].c_str(), false);
        benchmark::DoNotOptimize(found.getEntry());
        i = (i + 1) % kNames;
    }
}
BENCHMARK(BM_SharedStringLookup)->Threads(1)->Threads(2)->Threads(4);

void BM_UnorderedSetFind(benchmark::State& state)
{
    static const std::unordered_set<std::string> set(names().begin(), names().end());
    size_t i = size_t(state.thread_index()) * 97 % kNames;
    for (auto _ : state) {
        auto found = set.find(names()[i]);
        benchmark::DoNotOptimize(found);
        i = (i + 1) % kNames;
    }
}
BENCHMARK(BM_UnorderedSetFind)->Threads(1)->Threads(2)->Threads(4);

void BM_SharedStringCopy(benchmark::State& state)
{
    const SSharedString& source = interned().handles[7];
    for (auto _ : state) {
        SSharedString copy(source);
        benchmark::DoNotOptimize(copy.getEntry());
    }
}
BENCHMARK(BM_SharedStringCopy);

void BM_StdStringCopy(benchmark::State& state)
{
    const std::string& source = names()[7];
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStringCopy);

void BM_SharedStringEquality(benchmark::State& state)
{
    const SSharedString a = interned().handles[7];
    const SSharedString b = interned().handles[7];
    for (auto _ : state) {
        bool equal = a == b;
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_SharedStringEquality);

void BM_StdStringEquality(benchmark::State& state)
{
    const std::string a = names()[7];
    const std::string b = names()[7];
    for (auto _ : state) {
        bool equal = a == b;
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_StdStringEquality);

}  // namespace

BENCHMARK_MAIN();
