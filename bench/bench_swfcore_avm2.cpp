// The AVM2 interpreter beside plain peers: a counted loop of getlocal, add,
// setlocal and iflt (8 instructions an iteration; items are instructions)
// against the same loop in C++; reading a slot by getslot against reading it
// by getproperty with its name id, against a std::unordered_map lookup; and
// callproperty of a small bytecode method against call_method of a native.
// The interpreted rows count loop iterations, each with the five
// instructions of the loop around the measured one.
#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <unordered_map>

#include "AbcAssembler.h"
#include "AbcEncoder.h"
#include "ScriptPeers.h"
#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace bench_swfcore_avm2 {

namespace {

using swfcore::ASValue;
using swfcore::StrongRef;

// One value feeds three places: it is printed into the bytecode text, printed into the Duktape and
// Lua sources, and multiplied into the item counts. A change here therefore keeps all rows doing
// and reporting the same number of passes.
constexpr int kIterations = 10000;

// A block whose method 0 runs `loop` kIterations times (register 2 counts,
// register 1 holds what `setup` left), with a class C whose slot x is 5
// and whose method f returns its argument.
std::string avm2Program(const std::string& setup, const std::string& loop)
{
    // The test sits at the bottom, so the body runs before the first compare: with a limit of 3,
    // register 2 becomes 1 and 2 and jumps back, then 3 falls through, which makes three passes.
    // `loop` must leave register 2 alone and the operand stack as it found it, since the stack is
    // limited to 6 entries. Method $main has to stay first in the text, because run() fetches it
    // by index 0. Pushing register 0 as a scope comes before `setup`, which may look names up.
    return "method $main\nend\nmethod $init\nend\nmethod $cinit\nend\nmethod $f\nend\n"
           "body $init\n returnvoid\nend\nbody $cinit\n returnvoid\nend\n"
           "body $f\n maxstack 1\n locals 1\n pushbyte 1\n returnvalue\nend\n"
           "class $C\n name \"C\"\n super \"Object\"\n iinit $init\n cinit $cinit\n"
           " itrait slot \"x\" type \"int\" value int 5\n itrait method \"f\" method $f\nend\n"
           "body $main\n maxstack 6\n locals 4\n maxscope 2\n getlocal0\n pushscope\n" +
           setup + "\n pushbyte 0\n setlocal2\ntop:\n" + loop + "\n inclocal_i 2\n getlocal2\n pushint " +
           std::to_string(kIterations) + "\n iflt top\n returnvoid\nend\nscript\n init $main\nend\n";
}

// Member order matters: the library is built first and destroyed last, and the player outlives the
// references to the block and the root, which were both made with a pointer to it.
struct Avm2Program {
    swfbench::LibraryRun library;
    swfcore::Player player;
    StrongRef<swfcore::abc_def> abc;
    StrongRef<swfcore::ASObject> root;

    Avm2Program(const std::string& setup, const std::string& loop) : player(nullptr)
    {
        abcasm::AbcFile file;
        std::string error;
        abcasm::AbcAssembler::assemble(avm2Program(setup, loop), file, error);
        const std::vector<uint8_t> bytes = abcasm::AbcEncoder::encode(file, {false, 0});
        // The memory comes from the library's own allocator through placement new, so this can
        // only happen once the `library` member exists.
        abc = StrongRef<swfcore::abc_def>(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                              swfcore::abc_def(&player, "bench"));
        abc->readBlock(bytes.data(), int32_t(bytes.size()), false);
        root =
            StrongRef<swfcore::ASObject>(new (swfcore::swf_new(sizeof(swfcore::ASObject))) swfcore::ASObject(&player));
    }
    // Each call executes `setup` again before the loop, so a row that constructs a C pays for one
    // construction per 10,000 passes. The environment is new each time, so nothing left on its
    // stack carries over to the next run.
    void run()
    {
        swfcore::ASEnvironment env(&player, 8);
        ASValue result;
        swfcore::call_method(result, ASValue(abc->getMethod(0)), &env, ASValue(root.get()), 0, env.stackSize() - 1,
                             "bench");
    }
};

void BM_Avm2AddLoop(benchmark::State& state)
{
    // Register 1 starts at 0 and gathers 0 + 1 + ... + 9999 = 49,995,000.
    Avm2Program program("pushbyte 0\n setlocal1", "getlocal1\n getlocal2\n add\n setlocal1");
    for (auto _ : state) {
        program.run();
    }
    // The 8 is the four instructions given above plus the four that avm2Program appends
    // (inclocal_i, getlocal2, pushint, iflt), so one run counts 80,000 items. Changing either part
    // means changing this factor.
    state.SetItemsProcessed(state.iterations() * kIterations * 8);
}
BENCHMARK(BM_Avm2AddLoop);

void BM_CppAddLoopPeer(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0;
        // Held in memory, as the registers are.
        volatile double i = 0;
        while (i < kIterations) {
            sum = sum + i;
            i = i + 1;
        }
        // Without this use of the sum the compiler could drop the additions and leave only the
        // counter's loads and stores.
        benchmark::DoNotOptimize(sum);
    }
    // Counted as 8 items a pass, like the interpreted loop, so that the two rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kIterations * 8);
}
BENCHMARK(BM_CppAddLoopPeer);

// The fair peers: the same loops in other script interpreters, compiled once,
// with locals for the registers and an object's field for the property. Lua
// adds in floats, as the AVM2 "add" does.
const std::string kScriptIterations = std::to_string(kIterations);
const std::string kDuktapePrograms = "function addLoop() { var s = 0, i = 0; while (i < " + kScriptIterations +
                                     ") { s = s + i; i = i + 1; } return s; }\n"
                                     "function propertyLoop() { var o = { x: 5 }, v, i = 0; while (i < " +
                                     kScriptIterations + ") { v = o.x; i = i + 1; } return v; }\n";
const std::string kLuaPrograms = "function addLoop() local s, i = 0.0, 0.0 while i < " + kScriptIterations +
                                 " do s = s + i i = i + 1.0 end return s end\n"
                                 "function propertyLoop() local o, v, i = { x = 5 }, 0, 0 while i < " +
                                 kScriptIterations + " do v = o.x i = i + 1 end return v end\n";

// Works with any interpreter object whose call(state, name) answers false on failure. Google
// Benchmark allows leaving its loop early only once the state is marked as skipped, so a false
// answer has to come with that.
void Avm2PeerLoop(benchmark::State& state, auto& interpreter, const char* function, int itemsPerIteration)
{
    for (auto _ : state) {
        if (!interpreter.call(state, function)) {
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kIterations * itemsPerIteration);
}

void BM_Avm2AddLoopPeerDuktape(benchmark::State& state)
{
    scriptpeers::Duktape duktape(kDuktapePrograms.c_str());
    Avm2PeerLoop(state, duktape, "addLoop", 8);
}
BENCHMARK(BM_Avm2AddLoopPeerDuktape);

void BM_Avm2AddLoopPeerLua(benchmark::State& state)
{
    scriptpeers::Lua lua(kLuaPrograms.c_str());
    Avm2PeerLoop(state, lua, "addLoop", 8);
}
BENCHMARK(BM_Avm2AddLoopPeerLua);

void BM_Avm2PropertyPeerDuktape(benchmark::State& state)
{
    scriptpeers::Duktape duktape(kDuktapePrograms.c_str());
    // One property read a pass is one item, the same unit as the getslot and getproperty rows.
    Avm2PeerLoop(state, duktape, "propertyLoop", 1);
}
BENCHMARK(BM_Avm2PropertyPeerDuktape);

void BM_Avm2PropertyPeerLua(benchmark::State& state)
{
    scriptpeers::Lua lua(kLuaPrograms.c_str());
    Avm2PeerLoop(state, lua, "propertyLoop", 1);
}
BENCHMARK(BM_Avm2PropertyPeerLua);

// Leaves a new C in register 1, where the loops that use this setup fetch it.
const char* const kNewC = "findpropstrict \"C\"\n constructprop \"C\" 0\n setlocal1";

void BM_Avm2GetSlot(benchmark::State& state)
{
    // The pop balances the value that getslot pushes; without it the stack would grow on every
    // pass.
    Avm2Program program(kNewC, "getlocal1\n getslot 1\n pop");
    for (auto _ : state) {
        program.run();
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_Avm2GetSlot);

void BM_Avm2GetPropertyByNameId(benchmark::State& state)
{
    // Differs from the getslot loop in the access instruction alone, so the gap between the two
    // rows is the cost of finding x by name.
    Avm2Program program(kNewC, "getlocal1\n getproperty \"x\"\n pop");
    for (auto _ : state) {
        program.run();
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_Avm2GetPropertyByNameId);

void BM_UnorderedMapLookupPeer(benchmark::State& state)
{
    std::unordered_map<std::string, ASValue> members;
    members.emplace("x", ASValue(5));
    // Built outside the timing, so a pass pays for hashing and comparing the key but not for
    // constructing it.
    const std::string name = "x";
    for (auto _ : state) {
        for (int i = 0; i < kIterations; ++i) {
            // Dereferencing the result unchecked relies on "x" having been inserted above.
            ASValue value = members.find(name)->second;
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_UnorderedMapLookupPeer);

void BM_Avm2CallProperty(benchmark::State& state)
{
    // Passes no arguments; f pushes 1 and returns it, and the pop discards that result.
    Avm2Program program(kNewC, "getlocal1\n callproperty \"f\" 0\n pop");
    for (auto _ : state) {
        program.run();
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_Avm2CallProperty);

// Gives the same answer as the bytecode method f, so both call rows return a 1.
void nativeOne(const swfcore::FunctionCall& call)
{
    call.result->setNumber(1);
}

void BM_CallMethodNativePeer(benchmark::State& state)
{
    // This program is never run; it only supplies the library, the player and the root used as
    // `this`. Being declared first, it is also destroyed after the native function and the values
    // that refer to it.
    Avm2Program program(kNewC, "nop");
    StrongRef<swfcore::ASCppFunction> native(new (swfcore::swf_new(sizeof(swfcore::ASCppFunction)))
                                                 swfcore::ASCppFunction(nullptr, nativeOne, 0));
    const ASValue method(native.get());
    const ASValue self(program.root.get());
    for (auto _ : state) {
        for (int i = 0; i < kIterations; ++i) {
            // Made anew in each pass, so its construction and the push are part of the time
            // measured per call.
            swfcore::ASEnvironment env(&program.player, 1);
            env.push(self);
            ASValue result;
            swfcore::call_method(result, method, &env, self, 0, env.stackSize() - 1, "f");
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_CallMethodNativePeer);

}  // namespace

}  // namespace bench_swfcore_avm2
