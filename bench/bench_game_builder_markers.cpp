// The town builder's markers beside the plainest way to the same bubbles:
// - UpdateMarkers over 200 markers (padlocks, wrenches, ready and full
//   coins) on 200 objects: each marker spun and lifted, its bubble projected
//   with the builder's camera, the list sorted and the fifteen bubble clips
//   of the interface's "tycoon.swf" placed;
// - the same 200 marker points projected with the same camera and sorted
//   by the same key with std::sort, and nothing else.
// Both run over the null driver of a device without a window, so the
// figures are the processor's work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FlashBenchMovies.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Game/tests/CarTestOptions.h"
#include "Game/tests/TownCameraTestOptions.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "WorkingFolder.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"

namespace bench_game_builder_markers {

using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

constexpr int kMarkers = 200;
constexpr int kColumns = 20;
constexpr int64_t kFrameMs = 16;
constexpr int64_t kScreenWidth = 1136;
constexpr int64_t kScreenHeight = 640;

class PlainState : public GS_StateBase {};

class MarkerTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Markers;
};

// The camera's options as the sample options give them: a view down at 45
// degrees.
void SetCameraOptions()
{
    towncameratestoptions::SetTownCameraOptions(1.0f);
    cartestoptions::SetFloat("CoinCollection_FullyCollectedSpeed", 2.0f);
    cartestoptions::SetFloat("CoinCollection_FullyCollectedScale", 1.5f);
}

// The movies, the device, the game on its scene and the town pushed over a
// plain screen, with 200 objects each under its marker; the singletons it
// makes are gone after it.
class MarkerBench {
public:
    MarkerBench() : m_working(m_folder.path), m_headless(m_name)
    {
        if (!m_folder.written || !m_headless.device()) {
            return;
        }
        SetCameraOptions();
        m_driver = m_headless.device()->getVideoDriver();
        m_scenes = new tessel::scene::CSceneManager(m_driver, nullptr);
        m_game = std::make_unique<Game>();
        m_game->SetVideoDriver(m_driver);
        m_game->SetSceneManager(m_scenes.get());
        FlashManager::GetInstance()->Init(m_headless.device(), nullptr);
        if (FlashManager::GetInstance()->LoadMovie("tycoon.swf", 1, 0) == nullptr) {
            return;
        }
        FlashManager::GetInstance()->Update(kFrameMs);
        TutorialManager::GetInstance()->SetStep(61);
        Stack()->PushState(new PlainState());
        Stack()->Update(kFrameMs);
        m_town = new MarkerTown();
        Stack()->PushState(m_town);
        Stack()->Update(kFrameMs);
        if (Stack()->GetCurrentState() != m_town) {
            m_town = nullptr;
            return;
        }
        TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
        for (int i = 0; i < kMarkers; ++i) {
            const vector3df grid(static_cast<float>(i % kColumns) * 0.5f, 0.0f,
                                 static_cast<float>(i / kColumns) * 0.5f);
            auto object = std::make_unique<TycoonObject>("BDG_BENCH", grid, 0);
            boost::intrusive_ptr<tessel::scene::ISceneNode> node = new tessel::scene::CEmptySceneNode();
            node->setPosition(object->GetWorldPosition());
            m_scenes->getRootSceneNode()->addChild(node.get());
            object->SetSceneNode(node);
            TycoonObject* placed = objects->AddObject(std::move(object));
            ObjectMarker marker;
            marker.Type = 1 + i % 4;
            marker.Node = new tessel::scene::CEmptySceneNode();
            marker.Phase = 0.01f * static_cast<float>(i);
            marker.Speed = 1.0f + 0.01f * static_cast<float>(i % 5);
            marker.BasePosition = vector3df(0.0f, 40.0f + static_cast<float>(i % 7), 0.0f);
            marker.Object = placed;
            node->addChild(marker.Node.get());
            m_town->m_Markers.push_back(marker);
        }
        TycoonCamera& camera = m_town->GetCamera();
        camera.clearBounds();
        const vector3df middle =
            TycoonObject::GridToWorld(vector3df(kColumns * 0.25f, 0.0f, kMarkers / kColumns * 0.25f));
        camera.setTarget(middle, camera.getZoom());
        camera.apply();
        camera.getNode()->updateView();
        m_scenes->getRootSceneNode()->updateAbsolutePositionRecursive(true, true);
        // One frame so that every node stands where the frames leave it.
        m_town->UpdateMarkers(kFrameMs);
        m_scenes->getRootSceneNode()->updateAbsolutePositionRecursive(true, true);
        m_ready = DataManager::GetInstance()->m_BubbleList.size() == static_cast<size_t>(kMarkers);
    }
    ~MarkerBench()
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        QuestManager::DestroyInstance();
        gxStateStack::DestroyInstance();
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        TutorialManager::DestroyInstance();
        AuloSoundManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        if (m_scenes) {
            m_scenes->getRootSceneNode()->removeAll();
        }
        if (m_game) {
            m_game->SetSceneManager(nullptr);
            m_game.reset();
        }
        m_scenes = nullptr;
    }
    MarkerBench(const MarkerBench&) = delete;
    MarkerBench& operator=(const MarkerBench&) = delete;

    bool Ready() const { return m_ready; }
    MarkerTown* Town() const { return m_town; }
    tessel::scene::CSceneManager* Scenes() const { return m_scenes.get(); }

private:
    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }

    zkbench::FlashMovieFolder m_folder{"bench_game_builder_markers", false};
    zkbench::WorkingFolder m_working;
    char m_name[32] = "bench_game_builder_markers";
    zkbench::HeadlessBenchDevice m_headless;
    tessel::video::IVideoDriver* m_driver = nullptr;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scenes;
    std::unique_ptr<Game> m_game;
    MarkerTown* m_town = nullptr;
    bool m_ready = false;
};

// Runs `work` over a built town with the trace and the standard streams
// quiet, and counts its markers as the items; skips the run where the town
// did not build.
template <class Work>
void OverTown(benchmark::State& state, Work work)
{
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    const zkbench::QuietStreams quiet;
    MarkerBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("the movies were not written or the town did not build");
        return;
    }
    work(bench);
    state.SetItemsProcessed(state.iterations() * kMarkers);
}

void BM_UpdateMarkers200(benchmark::State& state)
{
    OverTown(state, [&state](MarkerBench& bench) {
        std::vector<DataManager::BubbleRecord>& bubbles = DataManager::GetInstance()->m_BubbleList;
        for (auto _ : state) {
            bubbles.clear();
            bench.Town()->UpdateMarkers(kFrameMs);
            benchmark::DoNotOptimize(bubbles.data());
        }
    });
}
BENCHMARK(BM_UpdateMarkers200)->Unit(benchmark::kMicrosecond);

// Peer: the same points projected with the same camera and sorted.
void BM_ProjectAndSort200(benchmark::State& state)
{
    OverTown(state, [&state](MarkerBench& bench) {
        std::vector<vector3df> points;
        for (const ObjectMarker& marker : bench.Town()->m_Markers) {
            points.push_back(marker.Node->getAbsoluteTransformation().getTranslation());
        }
        tessel::scene::CCollisionManager* collision = bench.Scenes()->getCollisionManager();
        tessel::scene::ICameraSceneNode* camera = bench.Town()->GetCamera().getNode();
        std::vector<DataManager::BubbleRecord> bubbles;
        for (auto _ : state) {
            bubbles.clear();
            for (const vector3df& point : points) {
                const tessel::core::vector2di screen = collision->getScreenPointFromPosition(point, camera);
                DataManager::BubbleRecord record;
                record.X = static_cast<int32_t>(screen.X * kScreenWidth / 1136);
                record.Y = static_cast<int32_t>(screen.Y * kScreenHeight / 640);
                bubbles.push_back(std::move(record));
            }
            std::sort(bubbles.begin(), bubbles.end(),
                      [](const DataManager::BubbleRecord& a, const DataManager::BubbleRecord& b) {
                          return int64_t(a.Y) * 16384 + a.X < int64_t(b.Y) * 16384 + b.X;
                      });
            benchmark::DoNotOptimize(bubbles.data());
        }
    });
}
BENCHMARK(BM_ProjectAndSort200)->Unit(benchmark::kMicrosecond);

}  // namespace bench_game_builder_markers
