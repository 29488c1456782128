// The town's picking under a screen point beside a plain loop over boxes:
// - pickObjectOnScreen over 500 decorations of a town, each a one-mesh box
//   model, the point over the last one so that every object is tested, the
//   ray made from the screen point and each model's node tree walked;
// - the same ray from the same point tested against the 500 world boxes of
//   those models, gathered once beforehand, in a plain loop.
// Both run over the null driver, so the figures are the processor's work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/SceneCache.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/Town/Decoration.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "WorkingFolder.h"
#include "ZKLegacy/Commons.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "platform/PeerFiles.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_game_town_pick {

namespace {

using tessel::core::aabbox3df;
using tessel::core::line3df;
using tessel::core::vector2di;
using tessel::core::vector3df;

constexpr int kObjects = 500;
constexpr int kColumns = 25;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;  // 25 x 20 cells, one object each, two cells apart

// A unit box model: one mesh node whose box is a cell wide and high.
bdae::Scene boxScene()
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float corners[12] = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, 1, 0.5f, -0.5f, 1, 0.5f};
    const auto* bytes = reinterpret_cast<const uint8_t*>(corners);
    mesh.vertices.assign(bytes, bytes + sizeof corners);
    bdae::MeshGroup group;
    group.largest = 3;
    group.indexCount = 6;
    group.indices = bdae::indices16({0, 1, 2, 0, 2, 3});
    mesh.groups.push_back(group);
    mesh.box = {-0.5f, 0, -0.5f, 0.5f, 1, 0.5f};
    bdae::Node node;
    node.id = "box";
    node.name = "box";
    bdae::Instance instance;
    instance.type = 3;
    instance.ref = "#box";
    node.instances.push_back(instance);
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib", "Library", {node}}};
    scene.scenes = {{6, "#lib"}};
    scene.geometries = {{"box", mesh}};
    return scene;
}

// A town of 500 boxes in a scratch folder, the game's scene over the null
// driver and a camera above the last box; everything goes with it.
class TownPickBench {
public:
    TownPickBench() : m_folder(zkbench::MakeScratchFolder("bench-town-pick")), m_working(m_folder)
    {
        ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
        tessel::core::CSharedStringHeap::create();
        m_fs.SetDataDir(m_folder.c_str());
        m_fs.SetHomeDir(m_folder.c_str());
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(boxScene()));
        std::ofstream(std::filesystem::path(m_folder) / "BOX.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_files = new tessel::io::CFileSystem(&m_fs);
        m_manager = new tessel::collada::CColladaResFileManager(m_files.get());
        m_driver = tessel::video::createNullDriver(nullptr);
        // A screen for the rays through screen points.
        m_driver->onResize(tessel::core::dimension2di(kScreenWidth, kScreenHeight));
        m_driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(
            m_driver.get(), tessel::core::dimension2di(kScreenWidth, kScreenHeight)));
        m_scenes = new tessel::scene::CSceneManager(m_driver.get(), m_files.get());
        m_game = std::make_unique<Game>();
        m_game->SetSceneManager(m_scenes.get());
        TycoonObjectManager::GetInstance()->SetMapKind(TycoonObjectManager::MapKind::kTown);
        DataManager* data = DataManager::GetInstance();
        for (int i = 0; i < kObjects; ++i) {
            const vector3df grid(static_cast<float>(i % kColumns) * 2.0f, 0.0f,
                                 static_cast<float>(i / kColumns) * 2.0f);
            auto box = std::make_unique<Decoration>(grid, "BOX", m_scenes.get());
            if (box->GetSceneNode() == nullptr) {
                return;
            }
            data->town_decorations.push_back(std::move(box));
        }
        m_scenes->getRootSceneNode()->updateAbsolutePositionRecursive(true, true);
        const vector3df last = data->town_decorations.back()->GetWorldPosition();
        m_camera = new tessel::scene::CCameraSceneNode(-1, last + vector3df(10.0f, 3000.0f, -10.0f), last);
        m_scenes->getRootSceneNode()->addChild(m_camera.get());
        m_scenes->setActiveCamera(m_camera.get());
        // One frame brings the camera's matrices and frustum up to date.
        if (m_driver->beginScene()) {
            m_scenes->drawAll();
            m_driver->endScene();
        }
        m_point =
            m_scenes->getCollisionManager()->getScreenPointFromPosition(last + vector3df(0, 150.0f, 0), m_camera.get());
        for (const std::unique_ptr<TycoonObject>& object : data->town_decorations) {
            const boost::intrusive_ptr<tessel::scene::ISceneNode> mesh =
                object->GetSceneNode()->getSceneNodeFromType(tessel::scene::makeSceneNodeType('d', 'a', 'e', 'm'));
            if (!mesh) {
                return;
            }
            m_boxes.push_back(mesh->getTransformedBoundingBox());
        }
    }
    ~TownPickBench()
    {
        DataManager::GetInstance()->town_decorations.clear();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        SceneCache::DeleteInstance();
        m_scenes->setActiveCamera(nullptr);
        m_driver->popRenderTarget();
        m_scenes->getRootSceneNode()->removeAll();
        m_game->SetSceneManager(nullptr);
        m_game.reset();
        m_camera = nullptr;
        m_scenes = nullptr;
        m_driver = nullptr;
        m_manager = nullptr;
        m_files = nullptr;
        tessel::core::CSharedStringHeap::destroy();
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    TownPickBench(const TownPickBench&) = delete;
    TownPickBench& operator=(const TownPickBench&) = delete;

    bool Ready() const { return static_cast<int>(m_boxes.size()) == kObjects; }
    const vector2di& Point() const { return m_point; }
    tessel::scene::ICameraSceneNode* Camera() const { return m_camera.get(); }
    const std::vector<aabbox3df>& Boxes() const { return m_boxes; }
    TycoonObject* Last() const { return DataManager::GetInstance()->town_decorations.back().get(); }

private:
    std::string m_folder;
    zkbench::WorkingFolder m_working;
    zkf::Fs m_fs;
    zkf::FileStreamManager m_streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_files;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_manager;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scenes;
    std::unique_ptr<Game> m_game;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_camera;
    vector2di m_point;
    std::vector<aabbox3df> m_boxes;
};

void BM_PickObjectOnScreen500(benchmark::State& state)
{
    TownPickBench town;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    if (!town.Ready() || objects->pickObjectOnScreen(town.Point()) != town.Last()) {
        state.SkipWithError("the point is not over the last box");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(objects->pickObjectOnScreen(town.Point()));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PickObjectOnScreen500)->Unit(benchmark::kMicrosecond);

// Peer: the same ray against the world boxes in a plain loop.
void BM_RayBoxLoop500(benchmark::State& state)
{
    TownPickBench town;
    if (!town.Ready()) {
        state.SkipWithError("the boxes did not load");
        return;
    }
    int hit = -1;
    for (auto _ : state) {
        line3df ray;
        SceneUtils::GetRayFromScreen(ray, town.Point(), town.Camera());
        hit = -1;
        for (size_t i = 0; i < town.Boxes().size(); ++i) {
            if (town.Boxes()[i].intersectsWithLine(ray)) {
                hit = static_cast<int>(i);
                break;
            }
        }
        benchmark::DoNotOptimize(hit);
    }
    if (hit != kObjects - 1) {
        state.SkipWithError("the ray does not find the last box alone");
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_RayBoxLoop500)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_game_town_pick
