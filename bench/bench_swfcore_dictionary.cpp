// flash.utils.Dictionary with object keys beside its peer:
// - 100,000 writes and reads through the Dictionary's by-value member
//   operations, each key a live object turned into its "0x%x" text;
// - the same writes and reads in a std::unordered_map<std::string, double>
//   keyed by the same texts, made in advance.
// Items are operations (a write and a read per key).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "SwfcoreLibraryRun.h"
#include "swfcore/builtins/ASDictionary.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace bench_swfcore_dictionary {

namespace {

constexpr int kDictionaryKeys = 100000;

template <class T>
swfcore::StrongRef<T> dictionary_make(swfcore::Player* player)
{
    return swfcore::StrongRef<T>(new (swfcore::swf_new(sizeof(T))) T(player));
}

// A Player holding the key objects, each given its identity number, made for
// each run with the library.
struct DictionaryKeys {
    DictionaryKeys()
    {
        for (int i = 0; i < kDictionaryKeys; ++i) {
            keys.push_back(dictionary_make<swfcore::ASObject>(&player));
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(keys.back()->getIdentityNumber()));
            texts.emplace_back(text);
        }
    }
    ~DictionaryKeys()
    {
        keys.clear();
        player.collectAll();
    }

    swfbench::LibraryRun library;
    swfcore::Player player;
    std::vector<swfcore::StrongRef<swfcore::ASObject>> keys;
    std::vector<std::string> texts;
};

void BM_DictionaryObjectKeys(benchmark::State& state)
{
    DictionaryKeys keys;
    double sum = 0.0;
    for (auto _ : state) {
        auto dictionary = dictionary_make<swfcore::ASDictionary>(&keys.player);
        for (int i = 0; i < kDictionaryKeys; ++i) {
            dictionary->setMemberByValue(swfcore::ASValue(keys.keys[size_t(i)].get()), swfcore::ASValue(double(i)));
        }
        swfcore::ASValue value;
        for (int i = 0; i < kDictionaryKeys; ++i) {
            dictionary->getMemberByValue(swfcore::ASValue(keys.keys[size_t(i)].get()), value);
            sum += value.toNumber();
        }
        keys.player.removeHeapObject(dictionary.get());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDictionaryKeys * 2);
}
BENCHMARK(BM_DictionaryObjectKeys)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMapSameTexts(benchmark::State& state)
{
    DictionaryKeys keys;
    double sum = 0.0;
    for (auto _ : state) {
        std::unordered_map<std::string, double> map;
        for (int i = 0; i < kDictionaryKeys; ++i) {
            map[keys.texts[size_t(i)]] = double(i);
        }
        for (int i = 0; i < kDictionaryKeys; ++i) {
            sum += map.find(keys.texts[size_t(i)])->second;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDictionaryKeys * 2);
}
BENCHMARK(BM_StdUnorderedMapSameTexts)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_swfcore_dictionary
