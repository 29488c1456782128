// The tweakables' documents and the visualizer's frame beside their floors:
// ToXml of 100 variables (int, float, bool and string in turn) against
// snprintf of the same values into one buffer, and ParseXml of that document
// against strtod of the same numbers; a visualizer frame of 1,000 objects
// (head, a string and a colour property each) against plain PacketWriter
// writes of the same bytes (ids, parents and depths of the same widths).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zkf/debugger/Packet.h"
#include "zkf/debugger/Tweakable.h"
#include "zkf/debugger/VisualizerModule.h"

namespace bench_tweakables {

namespace {

// A multiple of four, so choosing the type by i % 4 gives 25 variables of each type.
constexpr int kVariables = 100;
constexpr int kObjects = 1000;

// Backing store for Hundred, which passes out the addresses of single elements, so the object has
// to stay in place while the tweakable is used. Every array has full length, but index i is used
// in only one of them: ints[4] is a variable, ints[5] is not.
struct Values {
    int32_t ints[kVariables];
    float floats[kVariables];
    bool bools[kVariables];
    std::string strings[kVariables];
    Values()
    {
        for (int i = 0; i < kVariables; ++i) {
            // The entries in use (i a multiple of 4) run from -500 to 96 * 37 - 500 = 3052, so
            // negative and positive numbers of two to four digits get formatted.
            ints[i] = i * 37 - 500;
            // Quarters are exact in binary, so i = 5 gives exactly 1.25 and no rounding enters the
            // texts.
            floats[i] = float(i) * 0.25f;
            bools[i] = i % 2 == 0;
            strings[i] = "text " + std::to_string(i);
        }
    }
};

// 100 variables, a quarter of each type.
struct Hundred : zkf::debugger::Tweakable {
    explicit Hundred(Values& v)
    {
        SetClassName("Bench Hundred");
        for (int i = 0; i < kVariables; ++i) {
            const std::string name = "v" + std::to_string(i);
            // The remainder fixes the type, so v6 is a bool (6 % 4 = 2) and v7 a string.
            // BM_SnprintfOf100Values repeats the same choice and has to change with this one.
            switch (i % 4) {
            case 0:
                AddVariable(name.c_str(), &v.ints[i]);
                break;
            case 1:
                AddVariable(name.c_str(), &v.floats[i]);
                break;
            case 2:
                AddVariable(name.c_str(), &v.bools[i]);
                break;
            default:
                AddVariable(name.c_str(), &v.strings[i]);
                break;
            }
        }
    }
};

void BM_TweakableToXml100(benchmark::State& state)
{
    Values values;
    Hundred tweakable(values);
    // One string serves all iterations, so storage it has already grown can be used again.
    std::string out;
    for (auto _ : state) {
        tweakable.ToXml(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVariables);
}
BENCHMARK(BM_TweakableToXml100);

// The floor for writing: the same values in the same order, with no names, markup or lookups. The
// texts are packed end to end, as each call starts on the terminator of the one before.
void BM_SnprintfOf100Values(benchmark::State& state)
{
    Values v;
    // Ample room: four consecutive values take at most 4 + 9 + 4 + 7 = 24 characters, so the 100
    // values need no more than 600. The return value of snprintf therefore never passes the space
    // left, and the subtraction for left cannot wrap.
    char buffer[8192];
    for (auto _ : state) {
        int at = 0;
        for (int i = 0; i < kVariables; ++i) {
            const size_t left = sizeof(buffer) - size_t(at);
            switch (i % 4) {
            case 0:
                at += std::snprintf(buffer + at, left, "%d", v.ints[i]);
                break;
            case 1:
                at += std::snprintf(buffer + at, left, "%f", double(v.floats[i]));
                break;
            case 2:
                at += std::snprintf(buffer + at, left, "%s", v.bools[i] ? "true" : "false");
                break;
            default:
                at += std::snprintf(buffer + at, left, "%s", v.strings[i].c_str());
                break;
            }
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * kVariables);
}
BENCHMARK(BM_SnprintfOf100Values);

void BM_TweakableParseXml100(benchmark::State& state)
{
    Values values;
    Hundred tweakable(values);
    std::string document;
    // The document is written from the same values it is parsed back into, so each iteration
    // handles identical input.
    tweakable.ToXml(document);
    for (auto _ : state) {
        tweakable.ParseXml(document.c_str());
        benchmark::DoNotOptimize(values.ints);
    }
    state.SetItemsProcessed(state.iterations() * kVariables);
}
BENCHMARK(BM_TweakableParseXml100);

void BM_StrtodOf100Values(benchmark::State& state)
{
    // Formatted before timing starts, so the loop measures the conversion alone. i = 3 gives
    // "0.750000". All 100 texts are numbers here, while the XML document has bools and strings
    // among its variables.
    std::vector<std::string> texts;
    for (int i = 0; i < kVariables; ++i)
        texts.push_back(std::to_string(float(i) * 0.25f));
    // Summing gives every strtod result a use, which keeps the calls from being optimized away.
    double sum = 0;
    for (auto _ : state) {
        for (const std::string& text : texts)
            sum += std::strtod(text.c_str(), nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kVariables);
}
BENCHMARK(BM_StrtodOf100Values);

struct Box : zkf::debugger::Visualizable {
    explicit Box(int i) : name("box " + std::to_string(i)) {}
    // Points into the box's own string, so it is valid only while the box lives.
    const char* GetName() override { return name.c_str(); }
    void Describe(zkf::debugger::VisualizerWriter& writer) override
    {
        writer.WriteString("Kind", "box");
        writer.WriteColor("Color", 0xFF00FF00u);
    }
    std::string name;
};

void BM_VisualizerFrame1000(benchmark::State& state)
{
    zkf::debugger::VisualizerModule* visualizer = zkf::debugger::VisualizerModule::GetInstance();
    // Held by pointer so that a box keeps its address when the vector grows.
    std::vector<std::unique_ptr<Box>> boxes;
    for (int i = 0; i < kObjects; ++i)
        boxes.push_back(std::make_unique<Box>(i));
    for (auto _ : state) {
        // The step begins the next frame (nothing is sent without a tool);
        // the frame is then built as a watching tool would get it.
        visualizer->Update();
        benchmark::DoNotOptimize(visualizer->BuildFrame().GetData());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_VisualizerFrame1000)->Unit(benchmark::kMicrosecond);

void BM_PacketWriterSameBytes1000(benchmark::State& state)
{
    zkf::debugger::PacketWriter packet;
    std::vector<std::string> names;
    for (int i = 0; i < kObjects; ++i)
        names.push_back("box " + std::to_string(i));
    // The bytes of Box's colour 0xFF00FF00, lowest byte first.
    const uint8_t color[4] = {0x00, 0xFF, 0x00, 0xFF};
    for (auto _ : state) {
        packet.Begin(3).WriteInt64(0);
        for (int i = 0; i < kObjects; ++i) {
            // Ids run from 1 to 1000; the other two numbers are constants, since only their width
            // matters to the cost. The names were built beforehand, as Box builds its own in its
            // constructor, so neither side times that formatting.
            packet.WriteUInt32(uint32_t(i + 1)).WriteUInt32(7u).WriteUInt32(2u).WriteString(names[size_t(i)]);
            packet.WriteString("Kind").WriteInt8(3).WriteString("box");
            packet.WriteString("Color").WriteInt8(5).WriteBytes(color, 4);
            packet.WriteUInt8(0);
        }
        benchmark::DoNotOptimize(packet.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PacketWriterSameBytes1000)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_tweakables
