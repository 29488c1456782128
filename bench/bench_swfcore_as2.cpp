// The ActionScript 2 interpreter beside the same work in C++: a loop on
// registers (Push register, Add2, StoreRegister, Less2, If), the loop on a
// named variable, and the second run of a buffer full of string literals
// (pushed from the rewritten records) beside its first run (interning each).
// Items are actions run, so the rates read as actions a second.
#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <vector>

#include "As2Assembler.h"
#include "ScriptPeers.h"
#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/SpriteStandIn.h"

namespace bench_swfcore_as2 {

namespace {

constexpr int kLoops = 10000;
// Push, Add2, StoreRegister (or SetVariable with its pushes), Push, Less2, If.
constexpr int kRegisterLoopActions = 6;
constexpr int kNamedLoopActions = 8;
constexpr int kLiterals = 500;

std::vector<uint8_t> as2Assemble(const std::string& source)
{
    as2asm::As2Assembler assembler;
    std::vector<uint8_t> bytes;
    assembler.assemble(source, bytes);
    return bytes;
}

swfcore::ActionBuffer as2Buffer(const std::vector<uint8_t>& bytes)
{
    swfcore::ActionBuffer buffer;
    buffer.bytes().resize(int32_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        buffer.bytes()[int32_t(i)] = bytes[i];
    }
    return buffer;
}

// A Player with its globals and a root sprite whose environment runs code.
struct As2Stage {
    As2Stage()
    {
        player.initGlobals();
        root = swfcore::StrongRef<swfcore::SpriteStandIn>(new (swfcore::swf_new(sizeof(swfcore::SpriteStandIn)))
                                                              swfcore::SpriteStandIn(&player, 1));
        player.setRoot(root.get());
    }
    ~As2Stage() { root = nullptr; }
    swfbench::LibraryRun library;
    swfcore::Player player;
    swfcore::StrongRef<swfcore::SpriteStandIn> root;
};

const std::string kLimit = std::to_string(kLoops);

void BM_As2RegisterLoop(benchmark::State& state)
{
    As2Stage stage;
    swfcore::ActionBuffer buffer =
        as2Buffer(as2Assemble("push 0\nstoreregister 0\npop\n"
                              "top: push r:0 1\nadd2\nstoreregister 0\npush " +
                              kLimit + "\nless2\nif top"));
    for (auto _ : state) {
        buffer.executeActions(*stage.root->getEnvironment());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoops * kRegisterLoopActions);
}
BENCHMARK(BM_As2RegisterLoop);

void BM_As2NamedLoop(benchmark::State& state)
{
    As2Stage stage;
    swfcore::ActionBuffer buffer =
        as2Buffer(as2Assemble("push \"i\" 0\nsetvariable\n"
                              "top: push \"i\" \"i\"\ngetvariable\npush 1\nadd2\nsetvariable\npush \"i\"\ngetvariable\n"
                              "push " +
                              kLimit + "\nless2\nif top"));
    for (auto _ : state) {
        buffer.executeActions(*stage.root->getEnvironment());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoops * kNamedLoopActions);
}
BENCHMARK(BM_As2NamedLoop);

// The peer: the same loop in C++, its counter kept in memory as a register is.
void BM_As2LoopInCpp(benchmark::State& state)
{
    for (auto _ : state) {
        volatile double reg = 0;
        bool again = true;
        while (again) {
            reg = reg + 1;
            again = reg < kLoops;
        }
        benchmark::DoNotOptimize(reg);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoops * kRegisterLoopActions);
}
BENCHMARK(BM_As2LoopInCpp);

// The fair peers: the same loops in other script interpreters, compiled once.
// The register loop keeps its counter in a local; the named loop in a global,
// found by name as the timeline's variable is. Lua counts in floats, as
// ActionScript's numbers are.
const std::string kScriptLoops = std::to_string(kLoops);
const std::string kDuktapeLoops = "function registerLoop() { var i = 0; while (i < " + kScriptLoops +
                                  ") { i = i + 1; } return i; }\n"
                                  "function namedLoop() { i = 0; while (i < " +
                                  kScriptLoops + ") { i = i + 1; } return i; }\n";
const std::string kLuaLoops = "function registerLoop() local i = 0.0 while i < " + kScriptLoops +
                              " do i = i + 1.0 end return i end\n"
                              "function namedLoop() i = 0.0 while i < " +
                              kScriptLoops + " do i = i + 1.0 end return i end\n";

void As2PeerLoop(benchmark::State& state, auto& interpreter, const char* function, int actions)
{
    for (auto _ : state) {
        if (!interpreter.call(state, function)) {
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoops * actions);
}

void BM_As2RegisterLoopPeerDuktape(benchmark::State& state)
{
    scriptpeers::Duktape duktape(kDuktapeLoops.c_str());
    As2PeerLoop(state, duktape, "registerLoop", kRegisterLoopActions);
}
BENCHMARK(BM_As2RegisterLoopPeerDuktape);

void BM_As2RegisterLoopPeerLua(benchmark::State& state)
{
    scriptpeers::Lua lua(kLuaLoops.c_str());
    As2PeerLoop(state, lua, "registerLoop", kRegisterLoopActions);
}
BENCHMARK(BM_As2RegisterLoopPeerLua);

void BM_As2NamedLoopPeerDuktape(benchmark::State& state)
{
    scriptpeers::Duktape duktape(kDuktapeLoops.c_str());
    As2PeerLoop(state, duktape, "namedLoop", kNamedLoopActions);
}
BENCHMARK(BM_As2NamedLoopPeerDuktape);

void BM_As2NamedLoopPeerLua(benchmark::State& state)
{
    scriptpeers::Lua lua(kLuaLoops.c_str());
    As2PeerLoop(state, lua, "namedLoop", kNamedLoopActions);
}
BENCHMARK(BM_As2NamedLoopPeerLua);

std::string as2LiteralSource()
{
    std::string source;
    for (int i = 0; i < kLiterals; ++i) {
        source += "push \"literal number " + std::to_string(i) + "\"\npop\n";
    }
    return source;
}

void BM_As2LiteralsFirstRun(benchmark::State& state)
{
    As2Stage stage;
    const std::vector<uint8_t> bytes = as2Assemble(as2LiteralSource());
    for (auto _ : state) {
        state.PauseTiming();
        swfcore::ActionBuffer buffer = as2Buffer(bytes);
        state.ResumeTiming();
        buffer.executeActions(*stage.root->getEnvironment());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLiterals * 2);
}
BENCHMARK(BM_As2LiteralsFirstRun);

void BM_As2LiteralsSecondRun(benchmark::State& state)
{
    As2Stage stage;
    swfcore::ActionBuffer buffer = as2Buffer(as2Assemble(as2LiteralSource()));
    buffer.executeActions(*stage.root->getEnvironment());
    for (auto _ : state) {
        buffer.executeActions(*stage.root->getEnvironment());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLiterals * 2);
}
BENCHMARK(BM_As2LiteralsSecondRun);

}  // namespace

}  // namespace bench_swfcore_as2
