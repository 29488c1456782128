// Binding animators to scenes and finding their key blocks, beside the
// standard containers doing the same lookups:
// - binding 600 transform tracks to a tree of 2,000 nodes (the depth-first
//   (UID, node) list searched linearly) beside building a
//   std::unordered_map from UID to node over the same tree and looking the
//   600 UIDs up in it;
// - finding a listed animation block (a hit, among 64 blocks of one clip)
//   beside std::lower_bound over a sorted vector of as many block ends.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/intrusive_ptr.hpp>

#include "bdae/Scene.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTargetBinding.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_animation_binding {

namespace {

using namespace tessel;

// Times two lookups of the animation system against standard containers: tracks to scene nodes,
// and a time to its key block. bindingScene and blockScene describe the data, and
// CBindingBenchFiles writes both to a temporary folder and sets up the engine objects that load
// them. The peer benchmarks repeat the same UIDs or the same sequence of times, so results pair
// up. Whatever is loaded from the files must be declared after the fixture, as the benchmarks do,
// so that it is released before the fixture destroys the string heap.
constexpr s32 kTopNodes = 40;
constexpr s32 kChildrenEach = 49;  // 40 + 40 x 49 = 2,000 nodes
constexpr s32 kTracks = 600;
constexpr s32 kBlocks = 64;
// Block b covers times 10b to 10b + 9, so 64 blocks run from 0 to 639 without gaps.
constexpr s32 kBlockLength = 10;

std::string bindingUid(s32 i)
{
    return "n" + std::to_string(i);
}

// Numbers nodes depth first, a parent before its children. Each top node takes 50 numbers: top 2
// is n100 and its leaves are n101 to n149.
bdae::Scene bindingScene()
{
    bdae::Scene scene;
    std::vector<bdae::Node> tops;
    s32 next = 0;
    for (s32 top = 0; top < kTopNodes; ++top) {
        bdae::Node node;
        node.id = node.name = bindingUid(next++);
        for (s32 c = 0; c < kChildrenEach; ++c) {
            bdae::Node leaf;
            leaf.id = leaf.name = bindingUid(next++);
            node.children.push_back(leaf);
        }
        tops.push_back(node);
    }
    scene.nodeLibraries = {{"lib", "Library", tops}};
    scene.scenes = {{6, "#lib"}};
    // Tracks spread over the whole tree, the last ones deep in it.
    for (s32 t = 0; t < kTracks; ++t) {
        // Picks every third node from n1 up to n1798 for track 599. The UIDs are distinct and
        // below 2,000, so each track has a node to bind to. BM_UnorderedMapOfTree repeats this
        // formula and must change with it.
        scene.animation.channels.push_back(bindingUid(t * 3 + 1));
        scene.animation.targets.push_back({1, 0, ""});
    }
    scene.animation.range = {0, 1000};
    scene.animation.blocks = {{0, 1000, {2, 0}}};
    return scene;
}

bdae::Scene blockScene()
{
    bdae::Scene scene;
    scene.animation.channels = {"n"};
    scene.animation.targets = {{1, 0, ""}};
    scene.animation.range = {0, kBlocks * kBlockLength - 1};
    scene.animation.clips = {{"all", 0, kBlocks * kBlockLength - 1}};
    // The callback supplies the words stored for a block. Start and end are among them, so no two
    // blocks carry the same data.
    scene.animation.blocks = bdae::cutClipBlocks(scene.animation.clips, kBlockLength, [](int32_t start, int32_t end) {
        return std::vector<uint32_t>{2, 0, static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
    });
    scene.animation.streamed = true;
    return scene;
}

// A data folder with the two files and the engine objects over it.
class CBindingBenchFiles {
public:
    // Writes both files before the file system and manager are created. The object's address in
    // the folder name keeps fixtures that are alive together apart.
    CBindingBenchFiles()
        : m_Folder(std::filesystem::temp_directory_path() /
                   ("bench_animation_binding_" + std::to_string(reinterpret_cast<uintptr_t>(this))))
    {
        core::CSharedStringHeap::create();
        std::filesystem::create_directories(m_Folder);
        m_Fs.SetDataDir(m_Folder.c_str());
        write("tree.bdae", bindingScene());
        write("blocks.bdae", blockScene());
        m_Files = new io::CFileSystem(&m_Fs);
        m_Manager = new collada::CColladaResFileManager(m_Files.get());
        m_Driver = video::createNullDriver(nullptr);
    }
    ~CBindingBenchFiles()
    {
        // Driver, manager and file system are dropped in reverse order of creation, before their
        // folder and the string heap go.
        m_Driver = nullptr;
        m_Manager = nullptr;
        m_Files = nullptr;
        std::filesystem::remove_all(m_Folder);
        core::CSharedStringHeap::destroy();
    }
    video::IVideoDriver* driver() const { return m_Driver.get(); }

private:
    void write(const char* name, const bdae::Scene& scene)
    {
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(scene));
        // The temporary stream closes at the end of the statement, so the file is complete when
        // write returns.
        std::ofstream(m_Folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path m_Folder;
    zkf::Fs m_Fs;
    zkf::FileStreamManager m_Streams;
    boost::intrusive_ptr<io::CFileSystem> m_Files;
    boost::intrusive_ptr<collada::CColladaResFileManager> m_Manager;
    boost::intrusive_ptr<video::IVideoDriver> m_Driver;
};

void BM_BindTracksToTree(benchmark::State& state)
{
    CBindingBenchFiles files;
    auto root = collada::CColladaDatabase::constructScene("tree.bdae", files.driver(), 0, nullptr);
    boost::intrusive_ptr<collada::CAnimationSet> set(new collada::CAnimationSet);
    set->addAnimationLibrary(collada::CColladaDatabase("tree.bdae"));
    set->link();
    boost::intrusive_ptr<collada::CSceneNodeAnimator> animator(new collada::CSceneNodeAnimator(set));
    // Checked before timing: a missing file or a set with fewer tracks would make the binding look
    // cheap.
    if (!root || set->getTrackCount() != kTracks) {
        state.SkipWithError("the scene did not load");
        return;
    }
    for (auto _ : state) {
        // A new binding is made and dropped on each pass, because the search for targets is what
        // is measured. Tree, set and animator are shared by all passes.
        boost::intrusive_ptr<collada::CAnimationTargetBinding> binding(
            new collada::CAnimationTargetBinding(root.get(), animator.get()));
        benchmark::DoNotOptimize(binding->getTarget(kTracks - 1));
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_BindTracksToTree)->Unit(benchmark::kMicrosecond);

// Visits a node, then each child's subtree, recursing as deep as the tree goes. emplace keeps the
// first node met for a repeated UID, and nodes without one share the empty key.
void collectIntoMap(scene::ISceneNode* node, std::unordered_map<std::string, scene::ISceneNode*>& map)
{
    map.emplace(node->getUID() != nullptr ? node->getUID() : "", node);
    for (scene::ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        collectIntoMap(child, map);
    }
}

void BM_UnorderedMapOfTree(benchmark::State& state)
{
    CBindingBenchFiles files;
    auto root = collada::CColladaDatabase::constructScene("tree.bdae", files.driver(), 0, nullptr);
    if (!root) {
        state.SkipWithError("the scene did not load");
        return;
    }
    std::vector<std::string> uids;
    for (s32 t = 0; t < kTracks; ++t) {
        // The strings are built ahead of the loop, so the timed part hashes and compares but does
        // not format.
        uids.push_back(bindingUid(t * 3 + 1));
    }
    std::vector<void*> targets(kTracks);
    for (auto _ : state) {
        // Rebuilt on each pass, since the binding it stands beside also starts from the bare tree.
        // The 2,000 nodes outgrow the reserve of 128, so rehashing is part of the time.
        std::unordered_map<std::string, scene::ISceneNode*> map;
        map.reserve(128);
        collectIntoMap(root.get(), map);
        for (size_t t = 0; t < uids.size(); ++t) {
            const auto found = map.find(uids[t]);
            targets[t] = found != map.end() ? found->second : nullptr;
        }
        benchmark::DoNotOptimize(targets.back());
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_UnorderedMapOfTree)->Unit(benchmark::kMicrosecond);

void BM_BlockLookupHit(benchmark::State& state)
{
    CBindingBenchFiles files;
    collada::CColladaAnimationStreamingManager manager;
    const collada::CColladaDatabase db("blocks.bdae");
    std::vector<collada::CAnimationBlock*> handles(kBlocks, nullptr);
    std::vector<collada::SAnimationBlockRequest> requests;
    for (s32 b = 0; b < kBlocks; ++b) {
        // Asks for the middle of each block: b = 3 gives time 35, inside 30 to 39. Holding the
        // handles through the loop keeps the blocks listed, which makes each getBlock a hit.
        requests.push_back(collada::SAnimationBlockRequest::make(db, 0, static_cast<f32>(b * kBlockLength + 5)));
        manager.acquire(requests.back(), handles[static_cast<size_t>(b)]);
    }
    if (handles.back() == nullptr) {
        state.SkipWithError("the blocks did not load");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.getBlock(requests[next]));
        // 7 shares no factor with 64, so the index runs 0, 7, ... 63, 6 and visits each block once
        // before repeating, without going through them in order.
        next = (next + 7) % requests.size();
    }
    // Gives back what each acquire took, while the manager still exists.
    for (collada::CAnimationBlock*& handle : handles) {
        manager.release(handle);
    }
}
BENCHMARK(BM_BlockLookupHit);

void BM_LowerBoundOfBlockStarts(benchmark::State& state)
{
    std::vector<s32> ends;
    std::vector<s32> times;
    for (s32 b = 0; b < kBlocks; ++b) {
        // Holds the last time of each block: 9, 19, up to 639. Time 25 finds 29, the end of block
        // 2. The largest time asked for is 635, so lower_bound never returns the end iterator
        // dereferenced below.
        ends.push_back(b * kBlockLength + kBlockLength - 1);
        times.push_back(b * kBlockLength + 5);
    }
    size_t next = 0;
    for (auto _ : state) {
        // The first block whose last key time is not before the time.
        benchmark::DoNotOptimize(*std::lower_bound(ends.begin(), ends.end(), times[next]));
        next = (next + 7) % times.size();
    }
}
BENCHMARK(BM_LowerBoundOfBlockStarts);

}  // namespace

}  // namespace bench_animation_binding
