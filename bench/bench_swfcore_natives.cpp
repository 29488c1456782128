// The game natives: "Text.getString" of an ActionScript 3 movie's extension
// class, whose bytecode method was replaced by the native when the class
// initialised, beside the ActionScript 2 global "getString" (the plain
// native function value). Both are called with one key and reach the same
// FlashFX hook, so the ratio is the cost of the bound method's detour.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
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
#include "swfcore/host/FlashFX.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"

namespace bench_swfcore_natives {

namespace {

using swfcore::ASValue;
using swfcore::String;

// The game's strings: one table lookup.
class BenchFlashFX : public swfcore::FlashFX {
public:
    const char* getString(const char*, const char* key) override { return key != nullptr ? "Title" : nullptr; }
};

// zkuic.extensions.Text with a static getString whose bytecode returns
// "script" until the native replaces it.
const char* const kTextClass = R"(ns $ext package "zkuic.extensions"
mn $Text qname $ext "Text"
method $init
end
method $cinit
end
method $get
  flags 4
end
body $init
  returnvoid
end
body $cinit
  returnvoid
end
body $get
  maxstack 1
  locals 2
  pushstring "script"
  returnvalue
end
class $C
  name $Text
  super "Object"
  iinit $init
  cinit $cinit
  ctrait method "getString" method $get
end
)";

// A player served by the host, and the function value under test.
struct NativesStage {
    NativesStage()
    {
        // Made after the library, so its natives are registered.
        host = std::make_unique<BenchFlashFX>();
        player.setRenderFX(host.get());
    }
    ~NativesStage() { player.setRenderFX(nullptr); }

    void run(benchmark::State& state, const ASValue& function, const ASValue& thisValue)
    {
        swfcore::ASEnvironment env(&player, 4);
        const ASValue key("title");
        env.push(key);
        ASValue result;
        for (auto _ : state) {
            result.setUndefined();
            swfcore::call_method(result, function, &env, thisValue, 1, env.stackSize() - 1, "getString");
            benchmark::DoNotOptimize(result);
        }
        if (!(result.getStringRef() == String("Title"))) {
            state.SkipWithError("the hook was not reached");
        }
    }

    swfbench::LibraryRun library;
    std::unique_ptr<BenchFlashFX> host;
    swfcore::Player player;
};

void BM_BoundTextGetString(benchmark::State& state)
{
    NativesStage stage;
    abcasm::AbcFile file;
    std::string error;
    abcasm::AbcAssembler::assemble(kTextClass, file, error);
    const std::vector<uint8_t> bytes = abcasm::AbcEncoder::encode(file, {false, 0});
    swfcore::StrongRef<swfcore::abc_def> abc(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                                 swfcore::abc_def(&stage.player, "bench"));
    abc->readBlock(bytes.data(), int32_t(bytes.size()), false);
    // Initialising the class binds its natives.
    swfcore::ASClass* text =
        stage.player.getClassRegistry().lookupClass(String("zkuic.extensions"), String("Text"), true);
    if (text == nullptr) {
        state.SkipWithError("no class");
        return;
    }
    ASValue function;
    const String name("getString");
    text->getMemberAt(text->getNameId(name), name, function);
    stage.run(state, function, ASValue(static_cast<swfcore::ASObject*>(text)));
}
BENCHMARK(BM_BoundTextGetString);

void BM_As2GlobalGetString(benchmark::State& state)
{
    NativesStage stage;
    ASValue function;
    if (!swfcore::get_builtin_method(swfcore::kObjectMethods, String("getString"), &function)) {
        state.SkipWithError("no global");
        return;
    }
    stage.run(state, function, ASValue());
}
BENCHMARK(BM_As2GlobalGetString);

}  // namespace

}  // namespace bench_swfcore_natives
