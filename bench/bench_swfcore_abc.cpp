// The bytecode readers beside plain code: the SWF input stream's
// variable-length integers (through the player's file object, one byte read
// at a time) against a loop decoding the same bytes straight from an array;
// and a block of 2,000 classes that are all defined already, read in the
// standard layout against the optimized one, which passes over their method
// infos and bodies by length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "AbcEncoder.h"
#include "AbcModel.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"

namespace bench_swfcore_abc {

namespace {

// Times two kinds of reading: a million variable-length integers, and a bytecode block of many
// classes. The integers are encoded once and decoded by both the player's stream and a plain loop,
// so the two sums come from the same bytes. The class block is built by classBlock in either
// layout and handed to readDefinedClasses, which reads it once untimed and then repeatedly against
// the same Player.
constexpr int kValues = 1000000;

// A million values of every encoded length, as counts and indices mix them.
const std::vector<uint8_t>& encoded()
{
    static const std::vector<uint8_t> sBytes = [] {
        std::vector<uint8_t> out;
        // The fixed seed gives the same bytes on every run.
        std::mt19937 random(72);
        for (int i = 0; i < kValues; ++i) {
            // Shifting by 0 to 31 bits spreads the magnitudes, so encodings from one to five bytes
            // all occur.
            uint32_t v = random() >> (random() % 32);
            // Seven bits go out at a time, lowest first, with the top bit set while more follow:
            // 300 becomes 0xAC 0x02. Testing at the end lets 0 still produce one byte.
            do {
                const uint8_t low = v & 0x7F;
                v >>= 7;
                out.push_back(v != 0 ? (low | 0x80) : low);
            } while (v != 0);
        }
        return out;
    }();
    return sBytes;
}

void BM_StreamReadVarU32(benchmark::State& state)
{
    std::vector<uint8_t> bytes = encoded();
    for (auto _ : state) {
        // File and stream are made anew each iteration so that reading starts again at the first
        // byte; the cost is spread over a million values.
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        swfcore::Stream stream(&file, 0);
        uint32_t sum = 0;
        for (int i = 0; i < kValues; ++i) {
            sum += stream.readVarU32();
        }
        benchmark::DoNotOptimize(sum);
        file.close();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_StreamReadVarU32);

void BM_PlainVarU32(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = encoded();
    for (auto _ : state) {
        const uint8_t* p = bytes.data();
        uint32_t sum = 0;
        for (int i = 0; i < kValues; ++i) {
            uint32_t value = 0;
            // Shifts run 0, 7, 14, 21, 28, so at most five bytes are taken. 0xAC 0x02 gives 0x2C |
            // (2 << 7) = 300.
            for (int shift = 0; shift < 35; shift += 7) {
                const uint32_t b = *p++;
                value |= (b & 0x7F) << shift;
                if ((b & 0x80) == 0) {
                    break;
                }
            }
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainVarU32);

constexpr int kClasses = 2000;

// 2,000 classes in package "bench", each with an instance initialiser, a
// static one and three methods, all with bodies.
std::vector<uint8_t> classBlock(bool optimized)
{
    abcasm::AbcFile f;
    // References into these pools count from 1, so 1 is "bench" and 2 is "Object". Reordering the
    // entries would break the literal indices used below.
    f.strings = {"bench", "Object", ""};
    f.namespaces = {{0x16, 1}, {0x16, 3}};
    f.multinames.push_back({0x07, 2, 2, 0, {}});  // Object
    for (int i = 0; i < kClasses; ++i) {
        f.strings.push_back("Class" + std::to_string(i));
        f.strings.push_back("method" + std::to_string(i));
        // With indices counted from 1, size() - 1 is the entry before the last, the class name;
        // className + 1 is the method name. For class 0 these are 4 and 5. The multinames below
        // follow the same pattern.
        const uint32_t className = uint32_t(f.strings.size() - 1);
        f.multinames.push_back({0x07, 1, className, 0, {}});
        f.multinames.push_back({0x07, 1, className + 1, 0, {}});
        const uint32_t classMultiname = uint32_t(f.multinames.size() - 1);
        // Method indices count from 0, unlike the pools. Class i owns methods 5 * i to 5 * i + 4:
        // instance initialiser, static initialiser, then three methods.
        const uint32_t first = uint32_t(f.methods.size());
        abcasm::InstanceInfo instance;
        instance.name = classMultiname;
        instance.superName = 1;
        instance.iinit = first;
        abcasm::InitTraits statics;
        statics.init = first + 1;
        for (uint32_t m = 0; m < 5; ++m) {
            abcasm::MethodInfo info;
            info.paramCount = 1;
            info.paramTypes = {1};
            f.methods.push_back(info);
            abcasm::MethodBody body;
            body.method = first + m;
            body.maxStack = 2;
            // One local for the receiver and one for the single parameter.
            body.localCount = 2;
            body.code.assign(24, 0x02);  // nop
            body.code.push_back(0x47);   // returnvoid
            f.bodies.push_back(body);
            // The first two methods are reached through iinit and init, so only the other three
            // become traits.
            if (m >= 2) {
                abcasm::Trait t;
                t.name = classMultiname + 1;
                t.kind = 1;
                t.index = first + m;
                instance.traits.push_back(t);
            }
        }
        f.instances.push_back(instance);
        f.classes.push_back(statics);
    }
    abcasm::InitTraits script;
    script.init = 0;
    f.scripts.push_back(script);
    return abcasm::AbcEncoder::encode(f, {optimized, 0});
}

// One Player serves all reads, which is what makes the classes already defined by the time the
// loop runs.
void readDefinedClasses(benchmark::State& state, bool optimized)
{
    swfcore::Player player;
    const std::vector<uint8_t> block = classBlock(optimized);
    auto read = [&] {
        // The object is constructed in memory from the player's own allocator, and the reference
        // drops it when the lambda returns, so each read starts with a fresh abc_def.
        swfcore::StrongRef<swfcore::abc_def> abc(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                                     swfcore::abc_def(&player, "bench"));
        const bool ok = abc->readBlock(block.data(), int32_t(block.size()), optimized);
        abc->releaseScriptInits();
        return ok;
    };
    // This untimed read defines the classes and also shows that the block is accepted; without it
    // the first timed pass would include defining them.
    if (!read()) {
        state.SkipWithError("the block was refused");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(read());
    }
    state.SetItemsProcessed(state.iterations() * kClasses);
}

void BM_ReadDefinedClassesStandard(benchmark::State& state)
{
    readDefinedClasses(state, false);
}
BENCHMARK(BM_ReadDefinedClassesStandard);

void BM_ReadDefinedClassesOptimized(benchmark::State& state)
{
    readDefinedClasses(state, true);
}
BENCHMARK(BM_ReadDefinedClassesOptimized);

}  // namespace

}  // namespace bench_swfcore_abc
