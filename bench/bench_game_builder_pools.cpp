// The builder's model pools beside building the models each time: 100 takes
// and gives of a small marker model (a root and seven quad nodes, as the
// padlock, wrench and slot frames are) from a warmed pool, beside 100 builds
// of the same nodes from their ".bdae" file through GameUtils::LoadScene.
// Both run over the null driver, so the figures are the processor's work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "Game/States/ModelPool.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_game_builder_pools {

constexpr int kPairs = 100;
constexpr int kParts = 7;
constexpr const char* kModel = "marker.bdae";

bdae::Node quadNode(const std::string& id)
{
    bdae::Node node;
    node.id = id;
    node.name = id;
    bdae::Instance instance;
    instance.type = 3;
    instance.ref = "#quad";
    node.instances.push_back(instance);
    return node;
}

bdae::MeshData quad()
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(corners);
    mesh.vertices.assign(bytes, bytes + sizeof corners);
    bdae::MeshGroup group;
    group.largest = 3;
    group.indexCount = 6;
    group.indices = bdae::indices16({0, 1, 2, 0, 2, 3});
    mesh.groups.push_back(group);
    mesh.box = {0, 0, 0, 1, 1, 0};
    return mesh;
}

bdae::Scene markerScene()
{
    bdae::Node root = quadNode("marker");
    for (int i = 0; i < kParts; ++i) {
        root.children.push_back(quadNode("part" + std::to_string(i)));
    }
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib", "Library", {root}}};
    scene.scenes = {{6, "#lib"}};
    scene.geometries = {{"quad", quad()}};
    return scene;
}

// A data folder with the model, and the engine objects over it, for one run.
class PoolBenchFiles {
public:
    PoolBenchFiles()
        : m_Folder(std::filesystem::temp_directory_path() / ("bench_game_builder_pools_" + std::to_string(getpid())))
    {
        tessel::core::CSharedStringHeap::create();
        std::filesystem::create_directories(m_Folder);
        m_Fs.SetDataDir(m_Folder.c_str());
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(markerScene()));
        std::ofstream(m_Folder / kModel, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_Files = new tessel::io::CFileSystem(&m_Fs);
        m_Manager = new tessel::collada::CColladaResFileManager(m_Files.get());
        m_Driver = tessel::video::createNullDriver(nullptr);
        m_Scenes = new tessel::scene::CSceneManager(m_Driver.get(), m_Files.get());
    }
    ~PoolBenchFiles()
    {
        m_Scenes->getRootSceneNode()->removeAll();
        m_Scenes = nullptr;
        m_Driver = nullptr;
        m_Manager = nullptr;
        m_Files = nullptr;
        std::filesystem::remove_all(m_Folder);
        tessel::core::CSharedStringHeap::destroy();
    }
    PoolBenchFiles(const PoolBenchFiles&) = delete;
    PoolBenchFiles& operator=(const PoolBenchFiles&) = delete;

    tessel::scene::CSceneManager* scenes() const { return m_Scenes.get(); }

private:
    std::filesystem::path m_Folder;
    zkf::Fs m_Fs;
    zkf::FileStreamManager m_Streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_Files;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_Manager;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_Driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_Scenes;
};

// Each node is hung under the scene and taken off again, as a marker is.
void BM_ModelPoolTakeGive(benchmark::State& state)
{
    PoolBenchFiles files;
    tessel::scene::ISceneNode* parent = files.scenes()->getRootSceneNode().get();
    ModelPool pool;
    pool.SetModel(kModel, files.scenes());
    // Warmed: the first batch is built before the timing.
    boost::intrusive_ptr<tessel::scene::ISceneNode> first = pool.Take();
    if (!first) {
        state.SkipWithError("the model did not load");
        return;
    }
    pool.Give(first);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            boost::intrusive_ptr<tessel::scene::ISceneNode> node = pool.Take();
            parent->addChild(node.get());
            pool.Give(node);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ModelPoolTakeGive);

// Peer: the same nodes built from their file each time and dropped.
void BM_LoadSceneEachTime(benchmark::State& state)
{
    PoolBenchFiles files;
    tessel::scene::ISceneNode* parent = files.scenes()->getRootSceneNode().get();
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            GameUtils::SceneNodePtr node = GameUtils::LoadScene(kModel, files.scenes());
            if (!node) {
                state.SkipWithError("the model did not load");
                return;
            }
            parent->addChild(node.get());
            node->remove();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_LoadSceneEachTime);

}  // namespace bench_game_builder_pools
