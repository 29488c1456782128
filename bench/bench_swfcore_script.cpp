// Script values and objects of the Flash player core beside plain peers:
// member lookup (own member, third prototype level, miss) against
// std::unordered_map<std::string, double>, the standard member index (which
// hashes the text on every call) against std::unordered_map<std::string_view,
// int>, and copying string values against copying std::string.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StringPool.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/StandardMembers.h"

namespace bench_swfcore_script {

namespace {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::String;
using swfcore::StrongRef;

StrongRef<ASObject> newObject()
{
    void* block = swfcore::swf_new(sizeof(ASObject));
    return StrongRef<ASObject>(new (block) ASObject(nullptr));
}

constexpr int kMembers = 16;

// An object with 16 members whose prototype chain holds "deep" three levels
// up; the same names in a std::unordered_map for the peer.
struct Chain {
    swfbench::LibraryRun library;
    StrongRef<ASObject> levels[4];
    const String* own;
    const String* deep;
    const String* missing;
    std::unordered_map<std::string, double> map;

    Chain()
    {
        for (auto& level : levels) {
            level = newObject();
        }
        for (int i = 1; i < 4; ++i) {
            levels[i - 1]->setPrototype(levels[i].get());
        }
        for (int i = 0; i < kMembers; ++i) {
            const std::string name = "member" + std::to_string(i);
            levels[0]->setMember(String(name.c_str()), ASValue(double(i)));
            map[name] = i;
        }
        levels[3]->setMember(String("deep"), ASValue(1.0));
        own = swfcore::intern_global_string(String("member7"));
        deep = swfcore::intern_global_string(String("deep"));
        missing = swfcore::intern_global_string(String("nowhere"));
    }
};

void BM_MemberLookup(benchmark::State& state)
{
    Chain c;
    const String* names[] = {c.own, c.deep, c.missing};
    const String& name = *names[state.range(0)];
    ASValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.levels[0]->getMember(name, result));
    }
}
BENCHMARK(BM_MemberLookup)->Arg(0)->Arg(1)->Arg(2);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Chain c;
    const std::string names[] = {"member7", "deep", "nowhere"};
    const std::string& name = names[state.range(0)];
    for (auto _ : state) {
        auto found = c.map.find(name);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(0)->Arg(1)->Arg(2);

void BM_StandardMemberIndex(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    const String names[] = {String("_rotation"), String("concatenatedColorTransform"), String("notStandard")};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(swfcore::get_standard_member_index(names[i]));
        i = (i + 1) % 3;
    }
}
BENCHMARK(BM_StandardMemberIndex);

void BM_UnorderedMapStandardIndex(benchmark::State& state)
{
    std::unordered_map<std::string_view, int> map;
    for (const String* name : swfcore::get_standard_member_names()) {
        map.emplace(name->c_str(), 0);
    }
    const std::string names[] = {"_rotation", "concatenatedColorTransform", "notStandard"};
    int i = 0;
    for (auto _ : state) {
        auto found = map.find(names[i]);
        benchmark::DoNotOptimize(found);
        i = (i + 1) % 3;
    }
}
BENCHMARK(BM_UnorderedMapStandardIndex);

// Arg 0: a permanent (shared) string; 1: an owned short one; 2: an owned one
// beyond the inline bytes.
void BM_CopyStringValue(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    ASValue source;
    if (state.range(0) == 0) {
        source.setString(*swfcore::intern_global_string(String("onEnterFrame")));
    } else {
        source.setString(state.range(0) == 1 ? "onEnterFrame" : "onEnterFrameHandler_42");
    }
    for (auto _ : state) {
        ASValue copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyStringValue)->Arg(0)->Arg(1)->Arg(2);

void BM_CopyStdString(benchmark::State& state)
{
    const std::string source = state.range(0) == 2 ? "onEnterFrameHandler_42" : "onEnterFrame";
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyStdString)->Arg(1)->Arg(2);

}  // namespace

}  // namespace bench_swfcore_script
