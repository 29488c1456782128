// Built-ins shared by both script versions, each beside a peer:
// - sort(NUMERIC) of 100,000 numbers beside std::stable_sort of the same
//   doubles;
// - sort with a script compare function beside the interpreter calling an
//   empty script function as many times (the calls are counted first);
// - the same sort with a script compare in Duktape (the fair peer, the
//   nearest kin of the script languages) and in Lua 5.4 (information):
//   the same numbers sorted by a script compare function, the copy of the
//   2,000 numbers that each call sorts taken inside the timing;
// - RandomGenerator::next beside std::mt19937.
// Items are elements sorted, compare calls made and numbers drawn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "As2Assembler.h"
#include "ScriptPeers.h"
#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/SpriteStandIn.h"

namespace bench_swfcore_builtins {

namespace {

constexpr int kNumbers = 100000;
constexpr int kScriptSorted = 2000;

std::vector<double> shuffled(int count)
{
    std::vector<double> values(size_t(count), 0.0);
    std::mt19937 generator(42);
    std::uniform_real_distribution<double> distribution(-1e6, 1e6);
    for (double& value : values) {
        value = distribution(generator);
    }
    return values;
}

// A Player with its globals and a root whose environment runs code and
// holds the script functions.
struct BuiltinsStage {
    BuiltinsStage()
    {
        player.initGlobals();
        root = swfcore::StrongRef<swfcore::SpriteStandIn>(new (swfcore::swf_new(sizeof(swfcore::SpriteStandIn)))
                                                              swfcore::SpriteStandIn(&player, 1));
        player.setRoot(root.get());
        array = swfcore::createArray(&player);
    }
    ~BuiltinsStage()
    {
        array = nullptr;
        root = nullptr;
    }
    swfcore::ASEnvironment& env() { return *root->getEnvironment(); }
    void fill(const std::vector<double>& values)
    {
        swfcore::Array<swfcore::ASValue>& elements = swfcore::as_array(array.get())->values();
        elements.resize(int32_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i) {
            elements[int32_t(i)].setNumber(values[i]);
        }
    }
    // array.sort(argument), the argument pushed as a script would.
    void sort(const swfcore::ASValue& argument)
    {
        swfcore::ASEnvironment& e = env();
        e.push(argument);
        swfcore::ASValue result;
        swfcore::FunctionCall call;
        call.result = &result;
        call.thisObject = array.get();
        call.env = &e;
        call.nargs = 1;
        call.firstArgIndex = e.stackSize() - 1;
        swfcore::as_array_sort(call);
        e.stack().resize(e.stackSize() - 1);
    }
    // The value of a function the script defines.
    swfcore::ASValue function(const std::string& source, const char* name)
    {
        as2asm::As2Assembler assembler;
        std::vector<uint8_t> bytes;
        assembler.assemble(source, bytes);
        swfcore::ActionBuffer buffer;
        buffer.bytes().resize(int32_t(bytes.size()));
        for (size_t i = 0; i < bytes.size(); ++i) {
            buffer.bytes()[int32_t(i)] = bytes[i];
        }
        buffer.executeActions(env());
        swfcore::ASValue value;
        root->getMemberByName(swfcore::String(name), value);
        return value;
    }

    swfbench::LibraryRun library;
    swfcore::Player player;
    swfcore::StrongRef<swfcore::SpriteStandIn> root;
    swfcore::StrongRef<swfcore::ASObject> array;
};

void BM_ArraySortNumeric(benchmark::State& state)
{
    BuiltinsStage stage;
    const std::vector<double> values = shuffled(kNumbers);
    for (auto _ : state) {
        state.PauseTiming();
        stage.fill(values);
        state.ResumeTiming();
        stage.sort(swfcore::ASValue(16.0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNumbers);
}
BENCHMARK(BM_ArraySortNumeric)->Unit(benchmark::kMillisecond);

void BM_StdStableSortDoubles(benchmark::State& state)
{
    const std::vector<double> values = shuffled(kNumbers);
    std::vector<double> copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy = values;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNumbers);
}
BENCHMARK(BM_StdStableSortDoubles)->Unit(benchmark::kMillisecond);

const char* const kCompare =
    "definefunction \"compare\" x y -> e\npush \"x\"\ngetvariable\npush \"y\"\ngetvariable\n"
    "subtract\nreturn\ne:";
const char* const kEmpty = "definefunction \"empty\" x y -> e\ne:";

// How many times the sort calls its compare function: a native with the
// script's answers counts them.
int sCompareCalls = 0;
void counting_compare(const swfcore::FunctionCall& call)
{
    ++sCompareCalls;
    call.result->setNumber(call.arg(0).toNumber() - call.arg(1).toNumber());
}

int compareCalls(BuiltinsStage& stage, const std::vector<double>& values)
{
    swfcore::ASValue counter;
    counter.setNativeFunction(counting_compare);
    stage.fill(values);
    sCompareCalls = 0;
    stage.sort(counter);
    return sCompareCalls;
}

void BM_ArraySortScriptCompare(benchmark::State& state)
{
    BuiltinsStage stage;
    const std::vector<double> values = shuffled(kScriptSorted);
    const swfcore::ASValue compare = stage.function(kCompare, "compare");
    const int calls = compareCalls(stage, values);
    for (auto _ : state) {
        state.PauseTiming();
        stage.fill(values);
        state.ResumeTiming();
        stage.sort(compare);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * calls);
}
BENCHMARK(BM_ArraySortScriptCompare)->Unit(benchmark::kMillisecond);

void BM_InterpreterEmptyCalls(benchmark::State& state)
{
    BuiltinsStage stage;
    const std::vector<double> values = shuffled(kScriptSorted);
    const swfcore::ASValue empty = stage.function(kEmpty, "empty");
    const int calls = compareCalls(stage, values);
    swfcore::ASEnvironment& env = stage.env();
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            const int32_t base = env.stackSize();
            env.push(swfcore::ASValue(values[size_t(i % kScriptSorted)]));
            env.push(swfcore::ASValue(1.0));
            swfcore::ASValue result;
            swfcore::call_method(result, empty, &env, empty, 2, base + 1, "???");
            env.stack().resize(base);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * calls);
}
BENCHMARK(BM_InterpreterEmptyCalls)->Unit(benchmark::kMillisecond);

// A script defining `numbers` (the values, in order) and a global function
// `sortCopy` that sorts a copy of them with a compare function.
std::string scriptNumbers(const std::vector<double>& values, const char* open, const char* close)
{
    std::string text = std::string("numbers = ") + open;
    char number[32];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(number, sizeof number, "%.17g", values[i]);
        text += (i == 0 ? "" : ", ");
        text += number;
    }
    return text + close + "\n";
}

void ScriptSortPeer(benchmark::State& state, auto& interpreter, int calls)
{
    for (auto _ : state) {
        if (!interpreter.call(state, "sortCopy")) {
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * calls);
}

void BM_ArraySortScriptComparePeerDuktape(benchmark::State& state)
{
    BuiltinsStage stage;
    const std::vector<double> values = shuffled(kScriptSorted);
    const int calls = compareCalls(stage, values);
    const std::string program = scriptNumbers(values, "[", "];") +
                                "function sortCopy() { var a = numbers.slice(); "
                                "a.sort(function (x, y) { return x - y; }); return a[0]; }\n";
    scriptpeers::Duktape duktape(program.c_str());
    ScriptSortPeer(state, duktape, calls);
}
BENCHMARK(BM_ArraySortScriptComparePeerDuktape)->Unit(benchmark::kMillisecond);

void BM_ArraySortScriptComparePeerLua(benchmark::State& state)
{
    BuiltinsStage stage;
    const std::vector<double> values = shuffled(kScriptSorted);
    const int calls = compareCalls(stage, values);
    const std::string program = scriptNumbers(values, "{", "}") +
                                "function sortCopy() local a = table.move(numbers, 1, #numbers, 1, {}) "
                                "table.sort(a, function (x, y) return x < y end) return a[1] end\n";
    scriptpeers::Lua lua(program.c_str());
    ScriptSortPeer(state, lua, calls);
}
BENCHMARK(BM_ArraySortScriptComparePeerLua)->Unit(benchmark::kMillisecond);

void BM_RandomGeneratorNext(benchmark::State& state)
{
    swfcore::RandomGenerator generator;
    generator.seed(987654321);
    for (auto _ : state) {
        benchmark::DoNotOptimize(generator.next());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RandomGeneratorNext);

void BM_Mt19937Next(benchmark::State& state)
{
    std::mt19937 generator(987654321);
    for (auto _ : state) {
        benchmark::DoNotOptimize(generator());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Mt19937Next);

}  // namespace

}  // namespace bench_swfcore_builtins
