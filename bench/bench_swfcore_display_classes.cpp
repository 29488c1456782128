// The display classes driven by bytecode beside the same display-list work
// called directly: 10,000 sprites made with `new Sprite()`, each added with
// addChild and all removed again with removeChildAt, against the same
// sprites made through the class registry and added and removed with the
// container's own operations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "AbcEncoder.h"
#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace bench_swfcore_display_classes {

namespace {

using swfcore::String;
using swfcore::StrongRef;

// Must equal the number pushed before iflt in the script text, which is written out there. If only
// one changes, the two benchmarks do different work and the item count is wrong.
constexpr int kSprites = 10000;

// The entry script adds 10,000 new sprites to `this`, then removes the last
// child until none is left.
const char* const kAddAndRemove = R"(ns $disp package "flash.display"
mn $Sprite qname $disp "Sprite"
method $main
end
body $main
  maxstack 4
  locals 2
  maxscope 2
  getlocal0
  pushscope
  pushbyte 0
  setlocal1
  jump check
add:
  label
  getlocal0
  findpropstrict $Sprite
  constructprop $Sprite 0
  callpropvoid "addChild" 1
  inclocal_i 1
check:
  getlocal1
  pushint 10000
  iflt add
  jump more
remove:
  label
  getlocal0
  getlocal0
  getproperty "numChildren"
  decrement_i
  callpropvoid "removeChildAt" 1
more:
  getlocal0
  getproperty "numChildren"
  pushbyte 0
  ifgt remove
  returnvoid
end
script
  init $main
end
)";

// The cast is unchecked, so the class registered under this name must really build a
// DisplayObjectContainer. A null result stays null through the cast. The callers put the pointer
// into a StrongRef at once.
swfcore::DisplayObjectContainer* makeSprite(swfcore::Player& player)
{
    swfcore::ASObject* made = player.getClassRegistry().createInstance(String("flash.display"), String("Sprite"));
    return static_cast<swfcore::DisplayObjectContainer*>(made);
}

// Assembling, encoding and loading happen once, and only runs of the entry script are timed. The
// script counts local 1 up to 10,000 while adding, then removes the child at numChildren - 1 until
// the count reaches 0.
void BM_ScriptAddsAndRemovesSprites(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    swfcore::Player player;
    player.setAS3(true);
    abcasm::AbcFile file;
    std::string error;
    if (!abcasm::AbcAssembler::assemble(kAddAndRemove, file, error)) {
        // A benchmark skipped with an error may return before its loop has started.
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<uint8_t> bytes = abcasm::AbcEncoder::encode(file, {false, 0});
    StrongRef<swfcore::abc_def> abc(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                        swfcore::abc_def(&player, "bench"));
    abc->readBlock(bytes.data(), int32_t(bytes.size()), false);
    swfcore::as_3_function* entry = abc->getEntryScript();
    const StrongRef<swfcore::DisplayObjectContainer> root(makeSprite(player));
    if (entry == nullptr || !root) {
        state.SkipWithError("no entry script or no Sprite class");
        return;
    }
    for (auto _ : state) {
        // A new environment per run, so nothing left on one run's stack reaches the next.
        swfcore::ASEnvironment env(&player, 1000);
        swfcore::ASValue result;
        // The root is passed as `this`, which the script reads as local 0. There are no arguments.
        swfcore::call_method(result, swfcore::ASValue(static_cast<swfcore::ASObject*>(entry)), &env,
                             swfcore::ASValue(static_cast<swfcore::ASObject*>(root.get())), 0, env.stackSize() - 1,
                             "bench");
        // Each run must leave the root empty, or the next would start with extra children and time
        // more removals.
        if (root->getDisplayList().size() != 0) {
            state.SkipWithError("the script left children");
            break;
        }
    }
    // Comes after the last run, since the loop calls the entry function obtained from this
    // abc_def.
    abc->releaseScriptInits();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_ScriptAddsAndRemovesSprites)->Unit(benchmark::kMillisecond);

// Mirrors the script's order: all sprites are added first, then removed from the end.
void BM_DirectAddsAndRemovesSprites(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    swfcore::Player player;
    player.setAS3(true);
    const StrongRef<swfcore::DisplayObjectContainer> root(makeSprite(player));
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            // This reference lasts for one pass, so the sprite's later life depends on the
            // container.
            const StrongRef<swfcore::DisplayObjectContainer> sprite(makeSprite(player));
            root->addChild(sprite.get());
        }
        swfcore::DisplayList& list = root->getDisplayList();
        while (list.size() > 0) {
            // Takes the last index each time, from 9,999 down to 0, as the script does.
            list.removeCharacterAt(list.size() - 1);
        }
    }
    // One item is a sprite's whole cycle of making, adding and removing, the same unit as in the
    // script benchmark.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_DirectAddsAndRemovesSprites)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_swfcore_display_classes
