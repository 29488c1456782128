// Collada meshes: building the 2nd to 1000th mesh of one geometry (over the
// buffers the first one made) beside building 1000 meshes that each take
// the first-instance path (1000 geometries of the same data); and
// registering 10,000 Collada mesh nodes beside 10,000 engine mesh nodes over
// the same mesh.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "bdae/MeshData.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_collada_mesh {

namespace {

namespace lay = tessel::collada::res::layout;
using tessel::u32;

// Meshes made per pass in both building benchmarks. The first is built with the clock stopped, so
// the timed loops cover 1 to 999 and the item counts use kMeshes - 1.
constexpr u32 kMeshes = 1000;
constexpr u32 kNodes = 10000;

// A unit square in the z = 0 plane: four corners of three floats, 48 bytes in all, cut along the
// diagonal from corner 0 to corner 2 into two triangles. Each triangle is a group of its own, so a
// mesh built from it has more than one part to set up.
bdae::MeshData benchQuad()
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(corners);
    // The bytes are copied into the mesh, since the corner array ends with this function.
    mesh.vertices.assign(bytes, bytes + sizeof corners);
    for (const std::vector<uint32_t>& indices : {std::vector<uint32_t>{0, 1, 2}, std::vector<uint32_t>{0, 2, 3}}) {
        bdae::MeshGroup group;
        group.largest = 3;
        group.indexCount = 3;
        group.indices = bdae::indices16(indices);
        mesh.groups.push_back(group);
    }
    mesh.box = {0, 0, 0, 1, 1, 0};
    return mesh;
}

// A data folder with the two files and the engine objects over it, made for
// each run: the framework's file system and stream manager are one per
// process.
class CMeshBenchFiles {
public:
    CMeshBenchFiles()
        : m_Folder(std::filesystem::temp_directory_path() / ("bench_collada_mesh_" + std::to_string(getpid())))
    {
        // The folder has to exist before write() runs: an output stream creates a missing file but
        // not a missing folder.
        std::filesystem::create_directories(m_Folder);
        m_Fs.SetDataDir(m_Folder.c_str());
        write("one.bdae", std::vector<bdae::Geometry>{{"quad", benchQuad()}});
        std::vector<bdae::Geometry> many;
        for (u32 i = 0; i < kMeshes; ++i) {
            // The names differ (quad0 to quad999) while the data is the same. Each is a separate
            // geometry record, so building one leaves the others without buffers.
            many.push_back({"quad" + std::to_string(i), benchQuad()});
        }
        write("many.bdae", many);
        m_Files = new tessel::io::CFileSystem(&m_Fs);
        m_Manager = new tessel::collada::CColladaResFileManager(m_Files.get());
        m_Driver = tessel::video::createNullDriver(nullptr);
    }
    // This body runs before the members are destroyed, so the folder goes while the engine objects
    // still exist. The process id in its name keeps two runs at the same time from deleting each
    // other's files.
    ~CMeshBenchFiles() { std::filesystem::remove_all(m_Folder); }

    // A freshly loaded file: no geometry of it has buffers yet.
    tessel::collada::CColladaDatabase open(const char* name)
    {
        // Without the unload, a later pass could be given the copy already in memory, whose
        // geometries have their buffers from the pass before, and the first-instance path would no
        // longer be measured.
        m_Manager->unload(name, true);
        return tessel::collada::CColladaDatabase(m_Manager->load(name, 0), nullptr);
    }
    static const tessel::u8* geometry(const tessel::collada::CColladaDatabase& db, u32 index)
    {
        return db.getArrayElement(db.getResFile()->getRoot() + lay::RootGeometries, lay::GeometrySize, index);
    }
    // The index decides which path is taken: the first build of an index after open() makes the
    // buffers, and a repeat of the same index finds them there.
    boost::intrusive_ptr<tessel::collada::CColladaMesh> build(const tessel::collada::CColladaDatabase& db, u32 index)
    {
        return new tessel::collada::CColladaMesh(db, m_Driver.get(), geometry(db, index), {4, false, 6}, {4, false, 6},
                                                 true, 0);
    }
    tessel::video::IVideoDriver* driver() const { return m_Driver.get(); }

private:
    void write(const char* name, const std::vector<bdae::Geometry>& geometries)
    {
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        bdae::putGeometries(writer, geometries);
        const std::vector<uint8_t> bytes = writer.finish();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything can load it.
        std::ofstream(m_Folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path m_Folder;
    // Members are destroyed in reverse order, so this one, which m_Files points to, must stay
    // declared above it.
    zkf::Fs m_Fs;
    zkf::FileStreamManager m_Streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_Files;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_Manager;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_Driver;
};

void BM_LaterMeshesOfOneGeometry(benchmark::State& state)
{
    CMeshBenchFiles files;
    // Declared after the fixture, so the meshes are released before the driver and the manager
    // they were built with.
    std::vector<boost::intrusive_ptr<tessel::collada::CColladaMesh>> meshes;
    for (auto _ : state) {
        state.PauseTiming();
        // The last pass's meshes go before open() unloads their file, and with the clock stopped,
        // so freeing them isn't counted.
        meshes.clear();
        tessel::collada::CColladaDatabase db = files.open("one.bdae");
        // This build makes the shared buffers untimed, leaving only builds that reuse them in the
        // loop below.
        meshes.push_back(files.build(db, 0));
        state.ResumeTiming();
        for (u32 i = 1; i < kMeshes; ++i) {
            meshes.push_back(files.build(db, 0));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kMeshes - 1));
}
BENCHMARK(BM_LaterMeshesOfOneGeometry)->Unit(benchmark::kMicrosecond);

// Peer: every mesh loads its block and makes its buffers.
void BM_FirstInstanceMeshes(benchmark::State& state)
{
    CMeshBenchFiles files;
    std::vector<boost::intrusive_ptr<tessel::collada::CColladaMesh>> meshes;
    for (auto _ : state) {
        state.PauseTiming();
        meshes.clear();
        tessel::collada::CColladaDatabase db = files.open("many.bdae");
        // Building this one untimed saves the later builds nothing, but it keeps the timed count
        // at 999, equal to the other benchmark's.
        meshes.push_back(files.build(db, 0));
        state.ResumeTiming();
        for (u32 i = 1; i < kMeshes; ++i) {
            meshes.push_back(files.build(db, i));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kMeshes - 1));
}
BENCHMARK(BM_FirstInstanceMeshes)->Unit(benchmark::kMicrosecond);

// Only the node class differs between the two runs. It must be constructible from a mesh pointer
// and have onRegisterSceneNode.
template <class Node>
void registerNodes(benchmark::State& state)
{
    CMeshBenchFiles files;
    tessel::collada::CColladaDatabase db = files.open("one.bdae");
    boost::intrusive_ptr<tessel::collada::CColladaMesh> mesh = files.build(db, 0);
    boost::intrusive_ptr<tessel::scene::CSceneManager> scenes(
        new tessel::scene::CSceneManager(files.driver(), nullptr));
    std::vector<boost::intrusive_ptr<Node>> nodes;
    for (u32 i = 0; i < kNodes; ++i) {
        nodes.push_back(new Node(mesh.get()));
        scenes->getRootSceneNode()->addChild(nodes.back().get());
    }
    for (auto _ : state) {
        // Timed along with the registrations, but called once per pass, so its cost is spread over
        // 10,000 nodes.
        scenes->drawInit(files.driver());
        for (const boost::intrusive_ptr<Node>& node : nodes) {
            // Called on each node directly, so no walk of the scene tree enters the figure.
            node->onRegisterSceneNode(0);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodes);
}

void BM_RegisterColladaMeshNodes(benchmark::State& state)
{
    registerNodes<tessel::collada::CColladaMeshSceneNode>(state);
}
BENCHMARK(BM_RegisterColladaMeshNodes)->Unit(benchmark::kMicrosecond);

// Peer: the engine's plain mesh nodes over the same mesh.
void BM_RegisterEngineMeshNodes(benchmark::State& state)
{
    registerNodes<tessel::scene::CMeshSceneNode>(state);
}
BENCHMARK(BM_RegisterEngineMeshNodes)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_collada_mesh
