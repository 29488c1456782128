// Level-of-detail selection and billboards, each beside a plain peer:
// - the distance selector ('rang') choosing levels for 1024 boxes beside the
//   plain closest-point-of-box distance from the camera to each box;
// - the projected-area selector ('proj') choosing levels for the same boxes
//   beside projecting the eight corners of each box and taking the area of
//   their screen rectangle;
// - a billboard node's ('daeb') absolute-transform update, which turns it to
//   the camera, beside a plain Collada node's ('daen') over the same record
//   without the billboard block, both marked moved before each update.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "bdae/Scene.h"
#include "tessel/collada/CColladaBillboardSceneNode.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSceneNode.h"
#include "tessel/collada/ILODSelector.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_collada_lod {

namespace {

using tessel::f32;
using tessel::u32;
using tessel::core::aabbox3df;
using tessel::core::vector3df;

constexpr u32 kLODBoxes = 1024;

// Boxes of sizes 1 to 4 spread over a 200 x 40 x 200 field in front of a
// camera at the origin looking down -Z.
std::vector<aabbox3df> lodBenchBoxes()
{
    std::vector<aabbox3df> boxes;
    boxes.reserve(kLODBoxes);
    for (u32 i = 0; i < kLODBoxes; ++i) {
        const vector3df centre(static_cast<f32>(i % 32) * 6.0f - 96.0f, static_cast<f32>(i % 7) * 5.0f - 15.0f,
                               -5.0f - static_cast<f32>(i / 32) * 6.0f);
        const f32 half = 0.5f + static_cast<f32>(i % 4) * 0.5f;
        boxes.emplace_back(centre - vector3df(half), centre + vector3df(half));
    }
    return boxes;
}

boost::intrusive_ptr<tessel::scene::CCameraSceneNode> lodBenchCamera()
{
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera(
        new tessel::scene::CCameraSceneNode(-1, vector3df(0, 0, 0), vector3df(0, 0, -1)));
    camera->updateAbsolutePosition();
    camera->updateView();
    camera->recalculateProjectionMatrix();
    return camera;
}

void BM_DistanceSelectorLevels(benchmark::State& state)
{
    const std::vector<aabbox3df> boxes = lodBenchBoxes();
    const boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera = lodBenchCamera();
    tessel::collada::CDistanceLODSelector selector(std::vector<f32>{20, 60, 120}, std::vector<f32>{2, 4, 8});
    std::vector<tessel::s32> levels(kLODBoxes, 0);
    for (auto _ : state) {
        for (u32 i = 0; i < kLODBoxes; ++i) {
            levels[i] = selector.selectLevel(camera.get(), boxes[i], levels[i], -1.0f);
        }
        benchmark::DoNotOptimize(levels.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLODBoxes);
}
BENCHMARK(BM_DistanceSelectorLevels);

// Peer: the distance from the camera to the closest point of each box.
void BM_ClosestPointDistancePeer(benchmark::State& state)
{
    const std::vector<aabbox3df> boxes = lodBenchBoxes();
    const boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera = lodBenchCamera();
    std::vector<f32> distances(kLODBoxes, 0);
    for (auto _ : state) {
        const vector3df eye = camera->getAbsolutePosition();
        for (u32 i = 0; i < kLODBoxes; ++i) {
            const aabbox3df& box = boxes[i];
            const vector3df closest(std::clamp(eye.X, box.MinEdge.X, box.MaxEdge.X),
                                    std::clamp(eye.Y, box.MinEdge.Y, box.MaxEdge.Y),
                                    std::clamp(eye.Z, box.MinEdge.Z, box.MaxEdge.Z));
            distances[i] = (closest - eye).getLength();
        }
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLODBoxes);
}
BENCHMARK(BM_ClosestPointDistancePeer);

void BM_ProjectedSelectorLevels(benchmark::State& state)
{
    const std::vector<aabbox3df> boxes = lodBenchBoxes();
    const boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera = lodBenchCamera();
    tessel::collada::CProjectedAreaLODSelector selector(std::vector<f32>{0.05f, 0.01f, 0.002f},
                                                        std::vector<f32>{0.005f, 0.001f, 0.0002f});
    std::vector<tessel::s32> levels(kLODBoxes, 0);
    for (auto _ : state) {
        for (u32 i = 0; i < kLODBoxes; ++i) {
            levels[i] = selector.selectLevel(camera.get(), boxes[i], levels[i], -1.0f);
        }
        benchmark::DoNotOptimize(levels.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLODBoxes);
}
BENCHMARK(BM_ProjectedSelectorLevels);

// Peer: the eight corners through view and projection, divided by w, and
// the area of the rectangle around them.
void BM_ProjectedCornersPeer(benchmark::State& state)
{
    const std::vector<aabbox3df> boxes = lodBenchBoxes();
    const boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera = lodBenchCamera();
    std::vector<f32> areas(kLODBoxes, 0);
    for (auto _ : state) {
        const tessel::core::matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
        for (u32 i = 0; i < kLODBoxes; ++i) {
            const aabbox3df& box = boxes[i];
            f32 left = 1e30f;
            f32 right = -1e30f;
            f32 bottom = 1e30f;
            f32 top = -1e30f;
            for (u32 corner = 0; corner < 8; ++corner) {
                const tessel::core::vector4df point((corner & 1) != 0 ? box.MaxEdge.X : box.MinEdge.X,
                                                    (corner & 2) != 0 ? box.MaxEdge.Y : box.MinEdge.Y,
                                                    (corner & 4) != 0 ? box.MaxEdge.Z : box.MinEdge.Z, 1.0f);
                tessel::core::vector4df clip;
                viewProjection.transformVect(clip, point);
                const f32 x = clip.X / clip.W;
                const f32 y = clip.Y / clip.W;
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
            areas[i] = (right - left) * (top - bottom);
        }
        benchmark::DoNotOptimize(areas.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLODBoxes);
}
BENCHMARK(BM_ProjectedCornersPeer);

namespace lay = tessel::collada::res::layout;

constexpr u32 kBenchBoards = 1000;

// A file of two node records, a billboard ("board", full facing) and the
// same node without its billboard block ("plain"), and a scene with a
// camera to turn the billboards to, made for each run: the framework's file
// system and stream manager are one per process.
class CBillboardBenchScene {
public:
    CBillboardBenchScene()
        : m_Folder(std::filesystem::temp_directory_path() / ("bench_collada_lod_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_Folder);
        m_Fs.SetDataDir(m_Folder.c_str());
        bdae::Node board;
        board.id = "board";
        board.position = {1, 2, 3};
        board.billboard = true;
        bdae::Node plain = board;
        plain.id = "plain";
        plain.billboard = false;
        bdae::Scene scene;
        scene.nodeLibraries = {{"lib", "Library", {board, plain}}};
        const std::vector<uint8_t> bytes = bdae::buildResource(scene);
        std::ofstream(m_Folder / "boards.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_Files = new tessel::io::CFileSystem(&m_Fs);
        m_Manager = new tessel::collada::CColladaResFileManager(m_Files.get());
        m_Driver = tessel::video::createNullDriver(nullptr);
        m_Scene = new tessel::scene::CSceneManager(m_Driver.get(), nullptr);
        m_Db.emplace(m_Manager->load("boards.bdae", 0), nullptr);
        boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera(
            new tessel::scene::CCameraSceneNode(-1, vector3df(8, 3, 9), vector3df(0, 0, 0)));
        m_Scene->getRootSceneNode()->addChild(camera.get());
        m_Scene->setActiveCamera(camera.get());
        camera->updateAbsolutePosition();
        camera->updateView();
    }
    ~CBillboardBenchScene() { std::filesystem::remove_all(m_Folder); }

    // kBenchBoards nodes of `record` (0 the billboard, 1 the plain node)
    // under one parent of the scene.
    template <typename Node>
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> nodes(u32 record)
    {
        const tessel::collada::CColladaDatabase& db = *m_Db;
        const tessel::u8* library = db.getArrayElement(db.getRoot() + lay::RootNodeLibraries, lay::NodeLibrarySize, 0);
        const tessel::u8* node = db.getArrayElement(library + 8, lay::NodeSize, record);
        boost::intrusive_ptr<tessel::scene::CEmptySceneNode> parent(new tessel::scene::CEmptySceneNode());
        parent->setPosition(vector3df(2, 0, 1));
        m_Scene->getRootSceneNode()->addChild(parent.get());
        parent->updateAbsolutePosition();
        std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> out;
        for (u32 i = 0; i < kBenchBoards; ++i) {
            boost::intrusive_ptr<tessel::scene::ISceneNode> made(new Node(db, node));
            parent->addChild(made.get());
            out.push_back(made);
        }
        return out;
    }

private:
    std::filesystem::path m_Folder;
    zkf::Fs m_Fs;
    zkf::FileStreamManager m_Streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_Files;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_Manager;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_Driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_Scene;
    // Made once the file is written.
    std::optional<tessel::collada::CColladaDatabase> m_Db;
};

void runAbsoluteUpdates(benchmark::State& state,
                        const std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>>& nodes)
{
    for (auto _ : state) {
        for (const boost::intrusive_ptr<tessel::scene::ISceneNode>& node : nodes) {
            // As after a move: both kinds recompute their matrices.
            node->setFlagBits(tessel::scene::ESNF_ABSOLUTE_DIRTY, true);
            benchmark::DoNotOptimize(node->updateAbsolutePosition());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchBoards);
}

void BM_BillboardAbsoluteUpdate(benchmark::State& state)
{
    CBillboardBenchScene scene;
    runAbsoluteUpdates(state, scene.nodes<tessel::collada::CColladaBillboardSceneNode>(0));
}
BENCHMARK(BM_BillboardAbsoluteUpdate);

// Peer: the plain Collada node's update.
void BM_PlainNodeAbsoluteUpdatePeer(benchmark::State& state)
{
    CBillboardBenchScene scene;
    runAbsoluteUpdates(state, scene.nodes<tessel::collada::CColladaSceneNode>(1));
}
BENCHMARK(BM_PlainNodeAbsoluteUpdatePeer);

}  // namespace

}  // namespace bench_collada_lod
