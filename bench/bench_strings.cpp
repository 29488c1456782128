// Interned names against the standard peer: looking up an existing name,
// copying a handle, comparing two names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/SSharedString.h"

namespace bench_strings {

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

// Keeps every name interned while a run lasts; the heap is one per process,
// so it goes with the run (Setup and Teardown, once for all of a run's
// threads).
struct InternedNames {
    InternedNames()
    {
        CSharedStringHeap::create();
        for (const std::string& name : names()) {
            handles.emplace_back(name.c_str());
        }
    }
    ~InternedNames()
    {
        handles.clear();
        CSharedStringHeap::destroy();
    }
    std::vector<SSharedString> handles;
};

InternedNames* sInterned = nullptr;

void internNames(const benchmark::State&)
{
    sInterned = new InternedNames;
}

void releaseNames(const benchmark::State&)
{
    delete sInterned;
    sInterned = nullptr;
}

const InternedNames& interned()
{
    return *sInterned;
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
BENCHMARK(BM_SharedStringLookup)->Threads(1)->Threads(2)->Threads(4)->Setup(internNames)->Teardown(releaseNames);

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
BENCHMARK(BM_SharedStringCopy)->Setup(internNames)->Teardown(releaseNames);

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
BENCHMARK(BM_SharedStringEquality)->Setup(internNames)->Teardown(releaseNames);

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

}  // namespace bench_strings
