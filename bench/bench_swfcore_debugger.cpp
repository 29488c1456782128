// The player debugger's inspector beside the plainest way to do its work:
// 10,000 object ids sent by a tool turned back into objects through the
// developer tools' id table, against checking each in a linear scan of the
// Player's heap list (where every object registers at birth); and the
// display-tree report of a root with 10,000 sprites, against writing the
// same records with the packet writer alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/DisplayList.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/swf/MovieDefinition.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/ObjectIds.h"
#include "zkf/debugger/Packet.h"
#include "zkf/io/MemoryStream.h"

namespace bench_swfcore_debugger {

namespace {

constexpr int kObjects = 10000;
constexpr const char* kMoviePath = "bench.swf";
// An uncompressed version-8 movie: empty frame rectangle, 10 frames a
// second, one frame (ShowFrame, End).
const uint8_t kMovie[] = {'F', 'W', 'S', 8, 17, 0, 0, 0, 0x00, 0x00, 10, 1, 0, 0x40, 0x00, 0x00, 0x00};

class MovieHost : public swfcore::HostInterface {
public:
    zkf::Stream* openFile(const char* path, const char*) override
    {
        if (path == nullptr || std::strcmp(path, kMoviePath) != 0) {
            return nullptr;
        }
        return new zkf::MemoryStream(const_cast<uint8_t*>(kMovie), uint32_t(sizeof kMovie), false);
    }
    int print(int, const char* text) override { return int(std::strlen(text)); }
};

// A Player holding kObjects plain objects, each with its id.
struct ObjectsRun {
    ObjectsRun()
    {
        player.getDebugger().attach(&player);
        for (int i = 0; i < kObjects; ++i) {
            auto* object = new (swfcore::swf_new(sizeof(swfcore::ASObject))) swfcore::ASObject(&player);
            ids.push_back(object->getDebugId());
        }
    }
    ~ObjectsRun() { player.collectAll(); }

    swfcore::Player player;
    std::vector<uint32_t> ids;
};

void BM_ResolveIdsThroughTheIdTable(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    ObjectsRun run;
    swfcore::PlayerDebugger& debugger = run.player.getDebugger();
    for (auto _ : state) {
        int found = 0;
        for (uint32_t id : run.ids) {
            found += debugger.resolveObject(id) != nullptr ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ResolveIdsThroughTheIdTable)->Unit(benchmark::kMicrosecond);

// The id's object checked alive by finding it in the heap list.
void BM_ResolveIdsByScanningTheHeapList(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    ObjectsRun run;
    for (auto _ : state) {
        int found = 0;
        for (uint32_t id : run.ids) {
            const void* object = zkf::debugger::ObjectIds::Find(id);
            found += run.player.isHeapObject(static_cast<const swfcore::ASObject*>(object)) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ResolveIdsByScanningTheHeapList)->Unit(benchmark::kMillisecond);

// A root sprite with kObjects sprites of the movie's own definition.
struct TreeRun {
    TreeRun() : library(&host)
    {
        player.initGlobals();
        root = player.loadFile(kMoviePath);
        swfcore::SpriteInstance* top = root->getRootSpriteInstance();
        for (int i = 0; i < kObjects; ++i) {
            swfcore::StrongRef<swfcore::Character> child(player.createSpriteInstance(top->getDefinition(), top, i + 1));
            top->getDisplayList().addDisplayObject(child.get(), i + 1, false, nullptr, nullptr, 0.0f, 0);
        }
    }
    ~TreeRun()
    {
        root = nullptr;
        player.setRoot(nullptr);
        player.collectAll();
    }

    MovieHost host;
    const swfbench::LibraryRun library;
    swfcore::Player player;
    swfcore::StrongRef<swfcore::RootMovie> root;
};

void BM_DisplayTreeReport(benchmark::State& state)
{
    TreeRun run;
    swfcore::PlayerDebugger& debugger = run.player.getDebugger();
    zkf::debugger::Debugger& host = *zkf::debugger::Debugger::GetInstance();
    for (auto _ : state) {
        zkf::debugger::PacketReader request(nullptr, 0);
        debugger.handleMessage(swfcore::PlayerDebugger::kAskDisplayTree, request);
        benchmark::DoNotOptimize(host.GetPacket().GetSize());
    }
    state.SetItemsProcessed(state.iterations() * (kObjects + 1));
}
BENCHMARK(BM_DisplayTreeReport)->Unit(benchmark::kMicrosecond);

// The same records, their texts made beforehand.
void BM_DisplayTreeRecordsWritten(benchmark::State& state)
{
    TreeRun run;
    swfcore::SpriteInstance* top = run.root->getRootSpriteInstance();
    struct Node {
        uint32_t id;
        uint32_t parent;
        std::string name;
    };
    std::vector<Node> nodes = {{top->getDebugId(), 0, "_level0"}};
    swfcore::DisplayList& list = top->getDisplayList();
    for (int32_t i = list.size() - 1; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "<0x%x>", list.at(i)->getDebugId());
        nodes.push_back({list.at(i)->getDebugId(), nodes[0].id, name});
    }
    const std::string className = "flash.display.DisplayObject";
    zkf::debugger::PacketWriter& packet = zkf::debugger::Debugger::GetInstance()->GetPacket();
    for (auto _ : state) {
        packet.Begin(swfcore::PlayerDebugger::kDisplayTree);
        packet.WriteUInt32(1u);
        for (const Node& node : nodes) {
            packet.WriteUInt32(node.id);
            packet.WriteUInt32(node.parent);
            packet.WriteString(node.name);
            packet.WriteString(className);
            packet.WriteString("M");
        }
        packet.WriteUInt32(0u);
        packet.WriteString("<Target>");
        packet.WriteString("<Class>");
        packet.WriteString("<Type>");
        benchmark::DoNotOptimize(packet.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * (kObjects + 1));
}
BENCHMARK(BM_DisplayTreeRecordsWritten)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_swfcore_debugger
