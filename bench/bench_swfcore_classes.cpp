// Objects of script classes beside plain objects doing the same work: a
// member read by name id through the class's slot table (the slot values
// live in the instance) against the same member read by name from an
// object's own member table; and instances handed out from a class's pool
// against instances made and freed each time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <string>

#include "AbcAssembler.h"
#include "AbcEncoder.h"
#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"

namespace bench_swfcore_classes {

namespace {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::String;
using swfcore::StrongRef;

// Sixteen typed slots a0 to a15 on a class C of package "p".
std::string sixteenSlots()
{
    std::string text =
        "ns $pub package \"p\"\nmn $C qname $pub \"C\"\nmethod $init\nend\nmethod $cinit\nend\n"
        "class $C\n  name $C\n  super \"Object\"\n  iinit $init\n  cinit $cinit\n";
    for (int i = 0; i < 16; ++i) {
        text += "  itrait slot \"a" + std::to_string(i) + "\" type \"int\"\n";
    }
    return text + "end\n";
}

void BM_MemberReadThroughSlots(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    swfcore::Player player;
    abcasm::AbcFile file;
    std::string error;
    abcasm::AbcAssembler::assemble(sixteenSlots(), file, error);
    const std::vector<uint8_t> bytes = abcasm::AbcEncoder::encode(file, {false, 0});
    StrongRef<swfcore::abc_def> abc(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                        swfcore::abc_def(&player, "bench"));
    abc->readBlock(bytes.data(), int32_t(bytes.size()), false);
    StrongRef<ASObject> object(player.getClassRegistry().createInstance(String("p"), String("C")));
    const String name("a9");
    const int32_t id = object->getNameId(name);
    ASValue result;
    for (auto _ : state) {
        object->getMemberAt(id, name, result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MemberReadThroughSlots);

void BM_MemberReadByName(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    void* block = swfcore::swf_new(sizeof(ASObject));
    StrongRef<ASObject> object(new (block) ASObject(nullptr));
    for (int i = 0; i < 16; ++i) {
        object->setMember(String(("a" + std::to_string(i)).c_str()), ASValue(0.0));
    }
    const String name("a9");
    ASValue result;
    for (auto _ : state) {
        object->getMemberByName(name, result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MemberReadByName);

ASObject* makeObject(swfcore::Player* player)
{
    void* block = swfcore::swf_new(sizeof(ASObject));
    return new (block) ASObject(player);
}

// Arg 1: the class reuses its instances; 0: each one is made and freed.
void BM_InstanceFromClass(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    const bool reuse = state.range(0) != 0;
    StrongRef<swfcore::ASClass> c(swfcore::ASClass::createBuiltin(nullptr, "Point", makeObject, ASValue(), reuse));
    for (auto _ : state) {
        StrongRef<ASObject> instance(c->createInstance(nullptr));
        benchmark::DoNotOptimize(instance.get());
    }
}
BENCHMARK(BM_InstanceFromClass)->Arg(0)->Arg(1);

}  // namespace

}  // namespace bench_swfcore_classes
