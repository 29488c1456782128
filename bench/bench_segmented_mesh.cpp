// Segmented meshes: rebuilding the combined buffers of a 50,000-vertex model
// of two segments beside a memcpy of the same vertex and index bytes (the
// least any rebuild must move); and making a model whose layout is in the
// shared cache beside making one that builds its buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/CSegmentedMesh.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_segmented_mesh {

namespace {

using tessel::u32;
using tessel::collada::CSegmentedMesh;

// Two segments make 50,000 vertices, so even the highest index of the combined model, 49,999, fits
// in 16 bits.
constexpr u32 kVerticesPerSegment = 25000;

// A strip of `vertices` positions as a triangle list over neighbours.
bdae::MeshData stripMesh(float y)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    for (u32 v = 0; v < kVerticesPerSegment; ++v) {
        // The integer division puts vertices in pairs that share an x, one at y and one a unit
        // above. Vertex 5, for example, lies at x = 2 and y + 1.
        const float xyz[3] = {static_cast<float>(v / 2), y + static_cast<float>(v % 2), 0};
        const auto* bytes = reinterpret_cast<const uint8_t*>(xyz);
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof xyz);
    }
    std::vector<uint32_t> indices;
    // Each vertex starts a triangle with the two after it, which gives 24,998 triangles and 74,994
    // indices. Testing v + 2 keeps the last triangle inside the vertex range.
    for (u32 v = 0; v + 2 < kVerticesPerSegment; ++v) {
        indices.insert(indices.end(), {v, v + 1, v + 2});
    }
    bdae::MeshGroup group;
    group.largest = kVerticesPerSegment - 1;
    group.indexCount = static_cast<u32>(indices.size());
    group.indices = bdae::indices16(indices);
    mesh.groups = {group};
    // The box reaches x = 12,500, while the last vertex lies at 24,999 / 2 = 12,499, so it
    // encloses the strip with one unit to spare.
    mesh.box = {0, y, 0, kVerticesPerSegment / 2.0f, y + 1, 0};
    return mesh;
}

// The model's file in a data folder, the engine objects over it and the
// model, made for each run: the framework's file system and stream manager
// are one per process.
class CSegmentedBenchScene {
public:
    CSegmentedBenchScene()
        : m_Folder(std::filesystem::temp_directory_path() / ("bench_segmented_mesh_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_Folder);
        m_Fs.SetDataDir(m_Folder.c_str());
        bdae::Scene scene;
        bdae::Instance model;
        model.type = 13;
        for (int s = 0; s < 2; ++s) {
            const std::string id = "part" + std::to_string(s);
            // The strips start at y = 0 and y = 2 and are one unit high, so the two segments do
            // not overlap.
            scene.geometries.push_back({id, stripMesh(static_cast<float>(2 * s))});
            bdae::MeshSegment segment;
            segment.name = "#" + id;
            bdae::Instance variant;
            variant.type = 3;
            variant.ref = segment.name;
            // One variant per segment, pointing at the segment's own geometry, so 0 is the only
            // variant index this model has.
            segment.variants = {variant};
            model.meshSegments.push_back(segment);
        }
        bdae::Node node;
        node.id = "model";
        node.instances = {model};
        scene.nodeLibraries = {{"lib", "Library", {node}}};
        scene.scenes = {{6, "#lib"}};
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(scene));
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before constructScene reads it by name below.
        std::ofstream(m_Folder / "model.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_Files = new tessel::io::CFileSystem(&m_Fs);
        m_Manager = new tessel::collada::CColladaResFileManager(m_Files.get());
        m_Driver = tessel::video::createNullDriver(nullptr);
        m_Root = tessel::collada::CColladaDatabase::constructScene("model.bdae", m_Driver.get());
        // Held to the end of the constructor, because the loop below walks the scene graph's child
        // list.
        tessel::scene::SSceneGraphReadLock lock;
        for (tessel::scene::ISceneNode& child : m_Root->getSceneNodeFromUID("model")->getChildren()) {
            if (auto* node = dynamic_cast<tessel::collada::CColladaMeshSceneNode*>(&child)) {
                // A borrowed pointer: the node under m_Root keeps the mesh alive. It stays null if
                // no child is a mesh node, and the benchmarks use it unchecked.
                m_Mesh = dynamic_cast<CSegmentedMesh*>(node->getMesh().get());
            }
        }
    }
    ~CSegmentedBenchScene() { std::filesystem::remove_all(m_Folder); }

    CSegmentedMesh* mesh() const { return m_Mesh; }
    // Builds a second model from the first one's database, instance, root and stream descriptor,
    // so both ask for the same layout. Whether that layout is found in the cache depends on
    // whether the scene's model still holds it.
    boost::intrusive_ptr<CSegmentedMesh> makeAnother() const
    {
        return new CSegmentedMesh(m_Mesh->getDatabase(), m_Driver.get(), m_Mesh->getInstance(), m_Root.get(), true,
                                  m_Mesh->getProcessDescriptor());
    }

private:
    std::filesystem::path m_Folder;
    // Members are destroyed in reverse order, so the scene root and the driver go first and this
    // object outlives m_Files, which was given its address. Keep it declared before them.
    zkf::Fs m_Fs;
    zkf::FileStreamManager m_Streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_Files;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_Manager;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_Driver;
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> m_Root;
    CSegmentedMesh* m_Mesh = nullptr;
};

void BM_RebuildModel(benchmark::State& state)
{
    const CSegmentedBenchScene scene;
    CSegmentedMesh* mesh = scene.mesh();
    // A copy, so the argument does not depend on the mesh that is being rebuilt. It is passed for
    // both descriptors, so the two are equal in each rebuild.
    const tessel::collada::SStreamDescriptor descriptor = mesh->getProcessDescriptor();
    for (auto _ : state) {
        // The only holder of its layout: every rebuild builds the buffers.
        mesh->prepareProcessBuffers(nullptr, true, descriptor, descriptor);
        benchmark::DoNotOptimize(mesh->getMeshBuffer(0));
    }
}
BENCHMARK(BM_RebuildModel)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheSameBytes(benchmark::State& state)
{
    // Two segments of 25,000 vertices at 12 bytes make 600,000 bytes; the line below adds 2 *
    // 24,998 triangles of three 2-byte indices, 299,976 bytes.
    const size_t vertexBytes = 2 * kVerticesPerSegment * 12;
    const size_t indexBytes = 2 * 3 * (kVerticesPerSegment - 2) * 2;
    std::vector<uint8_t> source(vertexBytes + indexBytes, 1);
    for (auto _ : state) {
        // Allocated inside the loop, as a rebuild needs new buffers. The vector also zero-fills
        // its bytes, so the time covers allocation and clearing besides the copy.
        std::vector<uint8_t> vertices(vertexBytes);
        std::vector<uint8_t> indices(indexBytes);
        std::memcpy(vertices.data(), source.data(), vertexBytes);
        std::memcpy(indices.data(), source.data() + vertexBytes, indexBytes);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMicrosecond);

void BM_ModelFromTheCache(benchmark::State& state)
{
    const CSegmentedBenchScene scene;
    for (auto _ : state) {
        // The scene's model holds the layout: the new one finds it.
        boost::intrusive_ptr<CSegmentedMesh> another = scene.makeAnother();
        benchmark::DoNotOptimize(another->getMeshBuffer(0));
    }
}
BENCHMARK(BM_ModelFromTheCache)->Unit(benchmark::kMicrosecond);

void BM_ModelBuildingItsBuffers(benchmark::State& state)
{
    const CSegmentedBenchScene scene;
    CSegmentedMesh* mesh = scene.mesh();
    // Let go of the scene model's layout so that each new model builds.
    mesh->setSegmentCount(0, true);
    for (auto _ : state) {
        // Going out of scope on each pass matters here: a model kept alive would hold the layout,
        // and the next one would find it instead of building.
        boost::intrusive_ptr<CSegmentedMesh> another = scene.makeAnother();
        benchmark::DoNotOptimize(another->getMeshBuffer(0));
    }
    // Gives the scene's model its two segments back, each with variant 0. The flag is true only on
    // the last call, when both variants are set again.
    mesh->setSegmentCount(2, false);
    mesh->setSegmentVariant(0, 0, false);
    mesh->setSegmentVariant(1, 0, true);
}
BENCHMARK(BM_ModelBuildingItsBuffers)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_segmented_mesh
