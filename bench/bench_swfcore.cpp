// The Flash player core beside its standard peers: unit-heap allocations
// against malloc, the player hash table against std::unordered_map, the
// string's cached hash against std::hash, and building player strings
// against std::string.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StringPool.h"

namespace bench_swfcore {

namespace {

using swfcore::String;

constexpr int kKeys = 10000;

// The unit heaps for one run: they are one per process, and the library's
// shutdown in the program's other files closes them.
struct HeapsRun {
    HeapsRun() { swfcore::init_unit_heaps(); }
    ~HeapsRun() { swfcore::close_unit_heaps(); }
    HeapsRun(const HeapsRun&) = delete;
    HeapsRun& operator=(const HeapsRun&) = delete;
};

// Names shaped like script members: short ones inline, long ones beyond the
// inline 14 bytes and the small-string buffer of std::string.
const std::vector<std::string>& names()
{
    static const std::vector<std::string> sNames = [] {
        std::vector<std::string> out;
        out.reserve(kKeys);
        char buffer[64];
        for (int i = 0; i < kKeys; ++i) {
            snprintf(buffer, sizeof buffer, i % 2 ? "m%d" : "onEnterFrameHandler_%d", i);
            out.emplace_back(buffer);
        }
        return out;
    }();
    return sNames;
}

// The same names as player strings, in the unit heaps of the run.
std::vector<String> playerNames()
{
    std::vector<String> out;
    out.reserve(kKeys);
    for (const std::string& name : names()) {
        out.emplace_back(name.c_str());
    }
    return out;
}

// Sizes of the player's small records, cycled through.
constexpr size_t kSizes[] = {4, 8, 12, 16, 20, 24, 32, 8};
constexpr int kLive = 256;

void BM_UnitHeapAllocFree(benchmark::State& state)
{
    const HeapsRun heaps;
    void* live[kLive];
    for (auto _ : state) {
        for (int i = 0; i < kLive; ++i) {
            live[i] = swfcore::swf_malloc(kSizes[i & 7]);
        }
        for (int i = 0; i < kLive; ++i) {
            swfcore::swf_free(live[i], kSizes[i & 7]);
        }
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_UnitHeapAllocFree);

void BM_MallocFree(benchmark::State& state)
{
    void* live[kLive];
    for (auto _ : state) {
        for (int i = 0; i < kLive; ++i) {
            live[i] = malloc(kSizes[i & 7]);
        }
        for (int i = 0; i < kLive; ++i) {
            free(live[i]);
        }
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_MallocFree);

// Filling a table with 10,000 names and finding each once.
void BM_SwfHashInsertFind(benchmark::State& state)
{
    const HeapsRun heaps;
    const std::vector<String> keys = playerNames();
    for (auto _ : state) {
        swfcore::Hash<String, int32_t, swfcore::StringHashNocase, swfcore::StringEqualNocase> table;
        for (int i = 0; i < kKeys; ++i) {
            table.add(keys[size_t(i)], i);
        }
        int64_t sum = 0;
        for (const String& key : keys) {
            sum += table.entryAt(table.find(key)).value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SwfHashInsertFind);

void BM_UnorderedMapInsertFind(benchmark::State& state)
{
    const std::vector<std::string>& keys = names();
    for (auto _ : state) {
        std::unordered_map<std::string, int32_t> table;
        for (int i = 0; i < kKeys; ++i) {
            table.emplace(keys[size_t(i)], i);
        }
        int64_t sum = 0;
        for (const std::string& key : keys) {
            sum += table.find(key)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_UnorderedMapInsertFind);

// Member lookups: the table is keyed by interned names whose hash is cached,
// as every script object's members are.
using MemberTable = swfcore::Hash<const String*, int32_t, swfcore::InternedNameHash, swfcore::InternedEqualNocase>;

struct InternedTable {
    InternedTable()
    {
        for (const String& name : playerNames()) {
            const String* interned = pool.intern(name);
            interned->getHash();
            keys.push_back(interned);
            table.add(interned, int32_t(keys.size()));
        }
    }
    swfcore::StringPool pool;
    std::vector<const String*> keys;
    MemberTable table;
};

void BM_SwfHashFindInterned(benchmark::State& state)
{
    const HeapsRun heaps;
    InternedTable interned;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(interned.table.find(interned.keys[i]));
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(BM_SwfHashFindInterned);

void BM_UnorderedMapFind(benchmark::State& state)
{
    static const std::unordered_map<std::string, int32_t> sTable = [] {
        std::unordered_map<std::string, int32_t> table;
        for (const std::string& name : names()) {
            table.emplace(name, int32_t(table.size()));
        }
        return table;
    }();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sTable.find(names()[i]));
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(BM_UnorderedMapFind);

// Hashing a name afresh each time (the cache forgotten), against std::hash.
void BM_SwfStringHash(benchmark::State& state)
{
    const HeapsRun heaps;
    const std::vector<String> all = playerNames();
    std::vector<String> keys(all.begin(), all.begin() + 1000);
    size_t i = 0;
    for (auto _ : state) {
        keys[i].invalidateHash();
        benchmark::DoNotOptimize(keys[i].getHash());
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_SwfStringHash);

void BM_StdStringHash(benchmark::State& state)
{
    const std::vector<std::string>& keys = names();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::hash<std::string>()(keys[i]));
        i = (i + 1) % 1000;
    }
}
BENCHMARK(BM_StdStringHash);

const char* textOfLength(int length)
{
    static const std::string sText(64, 'n');
    static char sBuffer[65];
    snprintf(sBuffer, sizeof sBuffer, "%.*s", length, sText.c_str());
    return sBuffer;
}

// Building (and destroying) a 14- or 40-character string.
void BM_SwfStringBuild(benchmark::State& state)
{
    const HeapsRun heaps;
    const char* text = textOfLength(int(state.range(0)));
    for (auto _ : state) {
        String s(text);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_SwfStringBuild)->Arg(14)->Arg(40);

void BM_StdStringBuild(benchmark::State& state)
{
    const char* text = textOfLength(int(state.range(0)));
    for (auto _ : state) {
        std::string s(text);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_StdStringBuild)->Arg(14)->Arg(40);

}  // namespace

}  // namespace bench_swfcore
