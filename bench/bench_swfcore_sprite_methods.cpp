// A MovieClip method called from a script beside the interpreter calling an
// empty native on the same clip as often, found the same way (in the sprite
// method table): the difference is the method's own work. Items are calls.
#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <vector>

#include "As2Assembler.h"
#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/SpriteDefinition.h"

namespace bench_swfcore_sprite_methods {

namespace {

constexpr int kSpriteMethodCalls = 100000;

swfcore::ActionBuffer spriteMethodsBuffer(const std::string& source)
{
    as2asm::As2Assembler assembler;
    std::vector<uint8_t> bytes;
    assembler.assemble(source, bytes);
    swfcore::ActionBuffer buffer;
    buffer.bytes().resize(int32_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        buffer.bytes()[int32_t(i)] = bytes[i];
    }
    return buffer;
}

// A root sprite with one created clip "c"; the sprite method table also
// answers "nothing" with an empty native.
struct SpriteMethodsStage {
    SpriteMethodsStage()
    {
        player.initGlobals();
        swfcore::StrongRef<swfcore::SpriteDefinition> empty(new (swfcore::swf_new(sizeof(swfcore::SpriteDefinition)))
                                                                swfcore::SpriteDefinition(&player, nullptr));
        root = swfcore::StrongRef<swfcore::SpriteInstance>(new (swfcore::swf_new(
            sizeof(swfcore::SpriteInstance))) swfcore::SpriteInstance(&player, empty.get(), nullptr, nullptr, -1));
        player.setRoot(root.get());
        root->createEmptyMovieClip(swfcore::String("c"), 16389);
        swfcore::ASValue nothing;
        nothing.setNativeFunction(swfcore::as_do_nothing);
        swfcore::add_builtin_method(swfcore::kSpriteMethods, "nothing", nothing);
    }
    ~SpriteMethodsStage() { root = nullptr; }
    swfbench::LibraryRun library;
    swfcore::Player player;
    swfcore::StrongRef<swfcore::SpriteInstance> root;
};

// The clip in register 1, the count in register 0; one method call a turn.
std::string spriteMethodsLoop(const char* method)
{
    return "push \"c\"\ngetvariable\nstoreregister 1\npop\npush 0\nstoreregister 0\npop\n"
           "top: push 0 r:1 \"" +
           std::string(method) + "\"\ncallmethod\npop\npush r:0 1\nadd2\nstoreregister 0\npush " +
           std::to_string(kSpriteMethodCalls) + "\nless2\nif top";
}

void runSpriteMethodsLoop(benchmark::State& state, const char* method)
{
    SpriteMethodsStage stage;
    swfcore::ActionBuffer buffer = spriteMethodsBuffer(spriteMethodsLoop(method));
    for (auto _ : state) {
        buffer.executeActions(*stage.root->getEnvironment());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpriteMethodCalls);
}

void BM_SpriteMethodGetDepth(benchmark::State& state)
{
    runSpriteMethodsLoop(state, "getDepth");
}
BENCHMARK(BM_SpriteMethodGetDepth);

// The peer: the same loop calling an empty native.
void BM_SpriteMethodEmptyNative(benchmark::State& state)
{
    runSpriteMethodsLoop(state, "nothing");
}
BENCHMARK(BM_SpriteMethodEmptyNative);

}  // namespace

}  // namespace bench_swfcore_sprite_methods
