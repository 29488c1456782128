// The sound pack's event lookup, which every sound the game plays goes
// through: GetSoundIndexFromEvent on a pack of 400 events (each a one-sound
// playlist, so the pick itself is trivial), for labels in mixed case, beside
// a std::unordered_map<std::string, int> found by the lower-cased label.

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "aulo/engine/AuloSoundPackXML.h"

namespace bench_aulo_soundpack {

namespace {

constexpr int kEvents = 400;

std::string LabelOf(int i)
{
    return "ev_sfx_Bench_Label_" + std::to_string(i);
}

// The descriptor: one sound and one playlist event per label.
std::string Descriptor()
{
    std::string text =
        "<soundpack><config/><groups size=\"1\"><group name=\"master\"/></groups>"
        "<banks size=\"0\"></banks><sounds size=\"" +
        std::to_string(kEvents) + "\">";
    for (int i = 0; i < kEvents; ++i) {
        text += "<sound label=\"s" + std::to_string(i) + "\" format=\"pcm\"/>";
    }
    text += "</sounds><events size=\"" + std::to_string(kEvents) + "\">";
    for (int i = 0; i < kEvents; ++i) {
        text += "<event label=\"" + LabelOf(i) + "\" type=\"playlist\" value=\"s" + std::to_string(i) + "\"/>";
    }
    return text + "</events></soundpack>";
}

// What the game asks with: the labels as its code writes them.
std::vector<std::string> Queries()
{
    std::vector<std::string> queries;
    for (int i = 0; i < kEvents; ++i) {
        std::string label = LabelOf((i * 7919) % kEvents);
        label[0] = 'E';
        queries.push_back(label);
    }
    return queries;
}

void BM_SoundPackEventLookup(benchmark::State& state)
{
    aulo::AuloSoundPackXML pack;
    if (!pack.LoadXMLText(Descriptor().c_str())) {
        state.SkipWithError("the descriptor did not load");
        return;
    }
    const std::vector<std::string> queries = Queries();
    size_t next = 0;
    for (auto _ : state) {
        int32_t sound = -1;
        pack.GetSoundIndexFromEvent(queries[next].c_str(), sound);
        benchmark::DoNotOptimize(sound);
        next = next + 1 == queries.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoundPackEventLookup);

void BM_PlainMapLookup(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kEvents; ++i) {
        std::string label = LabelOf(i);
        for (char& c : label) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        map.emplace(label, i);
    }
    const std::vector<std::string> queries = Queries();
    std::string lower;
    size_t next = 0;
    for (auto _ : state) {
        lower = queries[next];
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto found = map.find(lower);
        int sound = found == map.end() ? -1 : found->second;
        benchmark::DoNotOptimize(sound);
        next = next + 1 == queries.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainMapLookup);

}  // namespace

}  // namespace bench_aulo_soundpack
