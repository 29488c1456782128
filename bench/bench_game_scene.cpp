// The game's scene utilities beside the engine calls they stand on:
// - LoadScene of a 1,000-node file (every node one quad mesh, built through
//   the game's static factory with bound buffers) beside constructScene of
//   the same file with the default factory and the same flags;
// - RayHitsNode against a 10,000-triangle mesh node, the ray hitting only the
//   last triangle so that every one is tested, beside the collision manager's
//   nearest ray hit over the same triangles handed out by a selector.
// Both run over the null driver, so the figures are the processor's work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "Game/Scene/SceneUtils.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ITriangleSelector.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_game_scene {

namespace {

using tessel::f32;
using tessel::s32;
using tessel::core::line3df;
using tessel::core::triangle3df;
using tessel::core::vector3df;

constexpr int kSceneGroups = 10;
constexpr int kNodesPerGroup = 100;  // the group's node and 99 children
constexpr int kGridColumns = 100;
constexpr int kGridRows = 50;  // 100 x 50 quads, 10,000 triangles
constexpr int kGridTriangles = kGridColumns * kGridRows * 2;

// The id doubles as the name. With a mesh, the node refers to the geometry listed as "quad" in
// thousandNodeScene, so a scene using it must supply one under that id. The grid's node passes
// false and attaches its own instance instead.
bdae::Node benchSceneNode(const std::string& id, bool withMesh, std::vector<bdae::Node> children = {})
{
    bdae::Node node;
    node.id = id;
    node.name = id;
    if (withMesh) {
        bdae::Instance instance;
        instance.type = 3;
        instance.ref = "#quad";
        node.instances.push_back(instance);
    }
    node.children = std::move(children);
    return node;
}

// Four corners of three floats, 48 bytes, copied as raw bytes into the mesh. The six indices make
// the triangles 0-1-2 and 0-2-3, which share the diagonal from (0, 0) to (1, 1), and 3 is the
// largest index used.
bdae::MeshData benchSceneQuad()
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

// Ten groups of a hundred nodes, every node one quad.
bdae::Scene thousandNodeScene()
{
    std::vector<bdae::Node> groups;
    for (int g = 0; g < kSceneGroups; ++g) {
        std::vector<bdae::Node> children;
        // Starts at 1 because the group's own node is the hundredth: 99 children and their parent,
        // times ten groups, make 1,000 nodes. The loops put both counters in the ids, as in n3_42,
        // to keep them unique.
        for (int c = 1; c < kNodesPerGroup; ++c) {
            children.push_back(benchSceneNode("n" + std::to_string(g) + "_" + std::to_string(c), true));
        }
        groups.push_back(benchSceneNode("g" + std::to_string(g), true, std::move(children)));
    }
    bdae::Scene scene;
    // The parts are joined by id: the scene entry's "#lib" names this library, and each node's
    // "#quad" names the one geometry that all 1,000 nodes share.
    scene.nodeLibraries = {{"lib", "Library", std::move(groups)}};
    scene.scenes = {{6, "#lib"}};
    scene.geometries = {{"quad", benchSceneQuad()}};
    return scene;
}

// The corners of the grid's vertex (column, row), in z = 0.
vector3df gridCorner(int column, int row)
{
    // Both gridMesh and gridTriangles take their corners from here, so the two sides of the
    // comparison test identical coordinates.
    return vector3df(static_cast<f32>(column), static_cast<f32>(row), 0);
}

// A grid of unit quads from (0, 0) to (100, 50) in z = 0, two triangles per
// quad in one 16-bit list, row by row.
bdae::MeshData gridMesh()
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    std::vector<float> positions;
    // Both bounds are inclusive since 100 quads in a row need 101 vertices. That gives 51 x 101 =
    // 5,151 vertices, stored row by row.
    for (int row = 0; row <= kGridRows; ++row) {
        for (int column = 0; column <= kGridColumns; ++column) {
            const vector3df corner = gridCorner(column, row);
            positions.insert(positions.end(), {corner.X, corner.Y, corner.Z});
        }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(positions.data());
    mesh.vertices.assign(bytes, bytes + positions.size() * sizeof(float));
    std::vector<uint32_t> indices;
    // A row is 101 vertices long, one more than its quads, so vertex (1, 1) has index 102. This
    // must follow the order in which the loop above stored the positions.
    const auto vertex = [](int column, int row) { return static_cast<uint32_t>(row * (kGridColumns + 1) + column); };
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            // The lower-right triangle comes first and the upper-left second. With rows and
            // columns ascending, the list ends with the upper-left half of the top right quad, the
            // one kGridRay is aimed at.
            indices.insert(indices.end(), {vertex(column, row), vertex(column + 1, row), vertex(column + 1, row + 1),
                                           vertex(column, row), vertex(column + 1, row + 1), vertex(column, row + 1)});
        }
    }
    bdae::MeshGroup group;
    // 5,151 vertices make the largest index 5,150, which fits the 16-bit list. A grid of more than
    // 65,536 vertices would not.
    group.largest = static_cast<uint32_t>(positions.size() / 3 - 1);
    group.indexCount = static_cast<uint32_t>(indices.size());
    group.indices = bdae::indices16(indices);
    mesh.groups.push_back(group);
    mesh.box = {0, 0, 0, static_cast<float>(kGridColumns), static_cast<float>(kGridRows), 0};
    return mesh;
}

// The same triangles for the collision manager, in the same order.
std::vector<triangle3df> gridTriangles()
{
    std::vector<triangle3df> triangles;
    triangles.reserve(kGridTriangles);
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            // The order within the quad matches the index list in gridMesh. Changing one without
            // the other would move the hit triangle away from the end on one side only.
            triangles.emplace_back(gridCorner(column, row), gridCorner(column + 1, row),
                                   gridCorner(column + 1, row + 1));
            // In the last quad the ray passes at x 99.25 and y 49.75, a quarter across and three
            // quarters up. That is above the diagonal, so this half is hit and the other missed.
            triangles.emplace_back(gridCorner(column, row), gridCorner(column + 1, row + 1),
                                   gridCorner(column, row + 1));
        }
    }
    return triangles;
}

// Straight down through the upper-left half of the last quad: only the
// last triangle is hit.
const line3df kGridRay(kGridColumns - 0.75f, kGridRows - 0.25f, 5, kGridColumns - 0.75f, kGridRows - 0.25f, -5);

// Hands out its whole list whatever box or transform it is asked with, so nothing is culled before
// the collision manager's test and all 10,000 triangles reach it. The triangles are therefore
// taken as already in the ray's space.
class CGridSelector final : public tessel::scene::ITriangleSelector {
public:
    explicit CGridSelector(std::vector<triangle3df> triangles) : m_Triangles(std::move(triangles)) {}
    s32 getTriangleCount() const override { return static_cast<s32>(m_Triangles.size()); }
    void getTriangles(triangle3df* out, s32 arraySize, s32& outCount, const tessel::core::aabbox3df&,
                      const tessel::core::matrix4*) const override
    {
        // The count is cut to the caller's array, so the copy cannot run past it. With room for
        // 4,000, the first 4,000 would be handed out and the last triangle left off.
        outCount = std::min(arraySize, getTriangleCount());
        std::copy(m_Triangles.begin(), m_Triangles.begin() + outCount, out);
    }

private:
    std::vector<triangle3df> m_Triangles;
};

// A data folder with the two files, and the engine objects over it.
class CGameSceneBenchFiles {
public:
    // Sets up in order of dependence: the shared string heap, then the folder and its two files,
    // then the engine objects, each built on pointers to earlier ones. The process id in the
    // folder's name separates runs going on at once.
    CGameSceneBenchFiles()
        : m_Folder(std::filesystem::temp_directory_path() / ("bench_game_scene_" + std::to_string(getpid())))
    {
        tessel::core::CSharedStringHeap::create();
        std::filesystem::create_directories(m_Folder);
        m_Fs.SetDataDir(m_Folder.c_str());
        write("thousand.bdae", thousandNodeScene());
        // Made without a mesh because the helper can only refer to "#quad"; the instance for
        // "#grid" is added by hand.
        bdae::Node gridNode = benchSceneNode("grid", false);
        bdae::Instance instance;
        instance.type = 3;
        instance.ref = "#grid";
        gridNode.instances.push_back(instance);
        bdae::Scene grid;
        grid.nodeLibraries = {{"lib", "Library", {gridNode}}};
        grid.scenes = {{6, "#lib"}};
        grid.geometries = {{"grid", gridMesh()}};
        write("grid.bdae", grid);
        // The file system reads through m_Fs, whose data folder is set above. The resource manager
        // and the scene manager are both given this file system, and the scene manager the driver
        // as well.
        m_Files = new tessel::io::CFileSystem(&m_Fs);
        m_Manager = new tessel::collada::CColladaResFileManager(m_Files.get());
        m_Driver = tessel::video::createNullDriver(nullptr);
        m_Scenes = new tessel::scene::CSceneManager(m_Driver.get(), m_Files.get());
    }
    // The handles are emptied here, in reverse order of creation, rather than left to the members'
    // own destruction. That would come after this body, when the string heap is already destroyed.
    ~CGameSceneBenchFiles()
    {
        m_Scenes = nullptr;
        m_Driver = nullptr;
        m_Manager = nullptr;
        m_Files = nullptr;
        std::filesystem::remove_all(m_Folder);
        tessel::core::CSharedStringHeap::destroy();
    }
    // A copy would delete the same folder and destroy the shared heap a second time.
    CGameSceneBenchFiles(const CGameSceneBenchFiles&) = delete;
    CGameSceneBenchFiles& operator=(const CGameSceneBenchFiles&) = delete;

    // These are borrowed pointers, good only while this object lives. The benchmarks therefore
    // declare it first and let their scenes go before it.
    tessel::scene::CSceneManager* scenes() const { return m_Scenes.get(); }
    tessel::video::IVideoDriver* driver() const { return m_Driver.get(); }

private:
    void write(const char* name, const bdae::Scene& scene)
    {
        // The scene is built into a resource and then packaged, so the benchmarks load real file
        // bytes. The temporary stream closes with its statement, and the file is complete before
        // anything opens it.
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(scene));
        std::ofstream(m_Folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path m_Folder;
    zkf::Fs m_Fs;
    zkf::FileStreamManager m_Streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_Files;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_Manager;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_Driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_Scenes;
};

void BM_LoadSceneThousandNodes(benchmark::State& state)
{
    // Made before the loop, so writing the files and creating the engine objects stay out of the
    // timing.
    CGameSceneBenchFiles files;
    for (auto _ : state) {
        // The pointer lives for one iteration, so letting go of the loaded scene is timed along
        // with the load, as it is in the peer.
        GameUtils::SceneNodePtr scene = GameUtils::LoadScene("thousand.bdae", files.scenes());
        if (!scene) {
            state.SkipWithError("the scene did not load");
            return;
        }
        benchmark::DoNotOptimize(scene.get());
    }
    // Counts nodes, 1,000 per iteration, so the rate reads as nodes per second and compares
    // directly with the peer's.
    state.SetItemsProcessed(state.iterations() * kSceneGroups * kNodesPerGroup);
}
BENCHMARK(BM_LoadSceneThousandNodes)->Unit(benchmark::kMillisecond);

// Peer: the engine's own construction with its default factory.
void BM_ConstructSceneDefaultFactory(benchmark::State& state)
{
    CGameSceneBenchFiles files;
    for (auto _ : state) {
        // Takes the driver where LoadScene takes the scene manager. The file is the same
        // thousand.bdae, written anew by this benchmark's own folder object.
        auto scene = tessel::collada::CColladaDatabase::constructScene("thousand.bdae", files.driver(), 0, nullptr);
        if (!scene) {
            state.SkipWithError("the scene did not load");
            return;
        }
        benchmark::DoNotOptimize(scene.get());
    }
    state.SetItemsProcessed(state.iterations() * kSceneGroups * kNodesPerGroup);
}
BENCHMARK(BM_ConstructSceneDefaultFactory)->Unit(benchmark::kMillisecond);

void BM_RayHitsNodeGrid(benchmark::State& state)
{
    CGameSceneBenchFiles files;
    const GameUtils::SceneNodePtr scene = GameUtils::LoadScene("grid.bdae", files.scenes());
    // The search goes by node type, since the scene returned is the root above the mesh node. A
    // failed load also yields null here, so one check covers both cases. The raw pointer relies on
    // scene staying alive through the loop.
    tessel::scene::ISceneNode* node =
        scene ? scene->getSceneNodeFromType(tessel::scene::makeSceneNodeType('d', 'a', 'e', 'm')).get() : nullptr;
    if (node == nullptr) {
        state.SkipWithError("the grid did not load");
        return;
    }
    // Absolute positions are brought up to date once, ahead of the trial ray and the timing, so
    // the loop holds the ray test alone.
    scene->updateAbsolutePositionRecursive(true, true);
    // A trial outside the timing: if the ray missed, the figure would no longer stand for a hit on
    // the last triangle, so the benchmark stops with an error.
    if (!SceneUtils::RayHitsNode(kGridRay, node)) {
        state.SkipWithError("the ray misses the grid");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SceneUtils::RayHitsNode(kGridRay, node));
    }
    // Counts triangles, 10,000 per ray, the same unit as the collision manager's figure.
    state.SetItemsProcessed(state.iterations() * kGridTriangles);
}
BENCHMARK(BM_RayHitsNodeGrid)->Unit(benchmark::kMicrosecond);

// Peer: the collision manager's triangle test over the same triangles.
void BM_CollisionManagerGrid(benchmark::State& state)
{
    // Needs no scene, driver or files: the triangles come straight from memory through the
    // selector.
    boost::intrusive_ptr<tessel::scene::CCollisionManager> manager(
        new tessel::scene::CCollisionManager(nullptr, nullptr));
    boost::intrusive_ptr<CGridSelector> selector(new CGridSelector(gridTriangles()));
    vector3df point;
    triangle3df triangle;
    // The same trial as for the mesh node, so both benchmarks time a ray that hits. The point and
    // triangle are outputs, reused by each call in the loop.
    if (!manager->getNearestRayHit(kGridRay, selector.get(), point, triangle)) {
        state.SkipWithError("the ray misses the grid");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->getNearestRayHit(kGridRay, selector.get(), point, triangle));
        benchmark::DoNotOptimize(point);
    }
    state.SetItemsProcessed(state.iterations() * kGridTriangles);
}
BENCHMARK(BM_CollisionManagerGrid)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_game_scene
