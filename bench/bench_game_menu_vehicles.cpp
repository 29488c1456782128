// The menus' vehicle displays on the GL the display offers (Mesa's llvmpipe
// under Xvfb) in a 1136 x 640 window, over the model kit's menu vehicle:
// - the dialogue stage with two vehicles rendered into its target with a
//   depth texture (VehicleManager::RenderToTexture), beside a plain drawAll
//   of the same subtree with the same camera to the screen; each frame ends
//   with a one-pixel read of what it drew into, so that the GL work is done
//   inside the timing;
// - the carousel's Update over a list of 20 names (the cache window holding
//   the five nearest the selection), beside updating the same loaded
//   vehicles directly.
// Without a display they are skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/DialogVehicle.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "ZKLegacy/Commons.h"
#include "bdae/MenuVehicleEffect.h"
#include "bdae/Writer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/tessel/DefaultEffects.h"

#include "GLBenchWindow.h"
#include "WorkingFolder.h"
#include "platform/PeerFiles.h"

namespace bench_game_menu_vehicles {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
constexpr int64_t kFrameMs = 16;
constexpr int kCarouselNames = 20;

std::string CarName(int i)
{
    return "CAR" + std::to_string(100 + i).substr(1);
}

bool RunModelkit(const std::string& folder, const char* model, const std::string& out, const std::string& options)
{
    const std::string command = std::string("'") + MODELKIT_PROGRAM + "' build '" + MODELKIT_MODELS + "/" + model +
                                "' '" + folder + "/" + out + "' " + options + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A white 4 x 4 TGA: the vehicles' lighting texture.
std::string WhiteTga()
{
    std::string data(18, '\0');
    data[2] = 2;
    data[12] = 4;
    data[14] = 4;
    data[16] = 32;
    data[17] = 8;
    data.append(4 * 4 * 4, static_cast<char>(0xff));
    return data;
}

// The files the run reads, in a scratch folder that is its working folder
// and is gone after it: the paint's effect, the shadow plane and, for every
// name, the vehicle's model, clips and lighting texture.
struct MenuVehicleFiles {
    MenuVehicleFiles() : path(zkbench::MakeScratchFolder("bench-game-menu-vehicles"))
    {
        const std::vector<uint8_t> effect =
            bdae::writePackage(bdae::buildResource(bdae::menuVehicleEffect(MENU_VEHICLE_SHADER_DIR)));
        std::ofstream(std::filesystem::path(path) / bdae::kMenuVehicleEffectFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(effect.data()), static_cast<std::streamsize>(effect.size()));
        built = RunModelkit(path, "vertex_shadowplane.json", "vertex_shadowplane.bdae", "");
        std::vector<std::string> names = {"KORVALE", "BRUNDT", "HASK"};
        for (int i = 0; i < kCarouselNames; ++i) {
            names.push_back(CarName(i));
        }
        for (const std::string& name : names) {
            const char* model = name == "BRUNDT" ? "menu_vehicle_brundt.json" : "menu_vehicle.json";
            built = built && RunModelkit(path, model, name + "_high.bdae", "--colour paint=0.8,0.2,0.1") &&
                    RunModelkit(path, model, name + "_high_ani.bdae", "--no-meshes");
            std::ofstream(std::filesystem::path(path) / ("cos_" + name + "_default_in.TGA"), std::ios::binary)
                << WhiteTga();
        }
    }
    ~MenuVehicleFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    bool built = false;
};

// The window, the game on its driver and scene, and one of the two
// managers, made for one benchmark run; what it makes is gone after it.
class MenuVehicleBench {
public:
    explicit MenuVehicleBench(bool carousel) : m_working(m_files.path), m_window(m_name, kWidth, kHeight)
    {
        ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
        m_driver = m_window.driver();
        if (m_driver == nullptr || !m_files.built ||
            !zktest::tessel::InstallDefaultEffects(
                m_driver, (std::filesystem::path(m_files.path) / "DefaultEffects.bdae").string())) {
            m_driver = nullptr;
            return;
        }
        m_scenes = m_window.device()->getSceneManager();
        m_game = std::make_unique<Game>();
        m_game->SetVideoDriver(m_driver);
        m_game->SetSceneManager(m_scenes);
        if (carousel) {
            GameOptionsRegistry& options = GameOptionsRegistry::GetInstance();
            if (!options.SetInt("CarouselCacheSize", 2)) {
                options.AddInt("CarouselCacheSize", 2);
            }
            m_carousel = std::make_unique<SelectionVehicleManager>();
            m_carousel->AttachToScene();
            m_carousel->SetSpacing(tessel::core::vector2df(800, 1200), 0.5f);
            for (int i = 0; i < kCarouselNames; ++i) {
                m_carousel->Add(CarName(i));
            }
            m_carousel->SnapTo(0);
            m_carousel->Prime();
            for (DialogVehicle* vehicle : m_carousel->GetVehicles()) {
                if (vehicle->IsLoaded()) {
                    m_loaded.push_back(vehicle);
                }
            }
            m_ready = m_loaded.size() == 5;
            return;
        }
        m_dialogue = std::make_unique<DialogVehicleManager>();
        m_dialogue->AttachToScene();
        m_dialogue->Show("KORVALE", tessel::core::vector3df(-250, 0, 0), 90.0f, false, false, false);
        m_dialogue->Show("HASK", tessel::core::vector3df(250, 0, -200), 90.0f, false, false, false);
        m_dialogue->Update(kFrameMs);
        m_scenes->update(static_cast<float>(kFrameMs));
        m_ready = m_dialogue->GetShownVehicles().size() == 2 && m_dialogue->GetShownVehicles()[0]->IsLoaded() &&
                  m_dialogue->GetShownVehicles()[1]->IsLoaded();
    }
    ~MenuVehicleBench()
    {
        m_dialogue.reset();
        m_carousel.reset();
        if (m_scenes != nullptr) {
            m_scenes->setActiveCamera(nullptr);
            m_scenes->getRootSceneNode()->removeAll();
        }
        if (m_game) {
            m_game->SetSceneManager(nullptr);
            m_game.reset();
        }
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    }
    MenuVehicleBench(const MenuVehicleBench&) = delete;
    MenuVehicleBench& operator=(const MenuVehicleBench&) = delete;

    bool Ready() const { return m_ready; }
    tessel::scene::CSceneManager* Scenes() const { return m_scenes; }
    DialogVehicleManager* Dialogue() const { return m_dialogue.get(); }
    SelectionVehicleManager* Carousel() const { return m_carousel.get(); }
    const std::vector<DialogVehicle*>& Loaded() const { return m_loaded; }

    // One frame around `draw`, ended by a one-pixel read of the target on
    // top after it (the manager's own when `target` is set).
    template <typename Draw>
    void Frame(bool target, const Draw& draw)
    {
        m_driver->beginScene();
        draw();
        if (target) {
            m_driver->pushRenderTarget(m_dialogue->GetRenderTarget().renderTarget);
        }
        m_driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        tessel::u8 pixel[4] = {};
        m_driver->readPixelsChecked(tessel::core::recti(0, 0, 1, 1), tessel::video::EPF_R8G8B8A8, 0, pixel, 0, 0,
                                    false);
        benchmark::DoNotOptimize(pixel);
        if (target) {
            m_driver->popRenderTarget();
        }
        m_driver->endScene();
    }

private:
    MenuVehicleFiles m_files;
    zkbench::WorkingFolder m_working;
    char m_name[32] = "bench_game_menu_vehicles";
    zkbench::GLBenchWindow m_window;
    tessel::video::IVideoDriver* m_driver = nullptr;
    tessel::scene::CSceneManager* m_scenes = nullptr;
    std::unique_ptr<Game> m_game;
    std::unique_ptr<DialogVehicleManager> m_dialogue;
    std::unique_ptr<SelectionVehicleManager> m_carousel;
    std::vector<DialogVehicle*> m_loaded;
    bool m_ready = false;
};

void BM_VehicleStageRenderToTexture(benchmark::State& state)
{
    MenuVehicleBench bench(false);
    if (!bench.Ready()) {
        state.SkipWithError("no GL display or the vehicles did not load");
        return;
    }
    for (auto _ : state) {
        bench.Frame(true, [&] { bench.Dialogue()->RenderToTexture(nullptr, false); });
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_VehicleStageRenderToTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: the same subtree drawn with the same camera straight to the screen.
void BM_VehicleStageDrawAllToScreen(benchmark::State& state)
{
    MenuVehicleBench bench(false);
    if (!bench.Ready()) {
        state.SkipWithError("no GL display or the vehicles did not load");
        return;
    }
    tessel::scene::CSceneManager* scenes = bench.Scenes();
    tessel::scene::ICameraSceneNode* camera = bench.Dialogue()->GetCamera();
    for (auto _ : state) {
        bench.Frame(false, [&] {
            // The stage is hidden from the main scene between its renders;
            // shown, animated and placed as the manager does it.
            tessel::scene::ISceneNode* root = bench.Dialogue()->GetRoot();
            scenes->setActiveCamera(camera);
            camera->updateAbsolutePositionRecursive(true, true);
            root->setVisible(true);
            scenes->animateSubtree(root);
            root->updateAbsolutePositionRecursive(true, false);
            scenes->drawAll(root, false, true);
            root->setVisible(false);
            scenes->setActiveCamera(nullptr);
        });
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_VehicleStageDrawAllToScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CarouselUpdate20(benchmark::State& state)
{
    MenuVehicleBench bench(true);
    if (!bench.Ready()) {
        state.SkipWithError("no GL display or the vehicles did not load");
        return;
    }
    for (auto _ : state) {
        bench.Carousel()->Update(kFrameMs);
    }
    state.SetItemsProcessed(state.iterations() * kCarouselNames);
}
BENCHMARK(BM_CarouselUpdate20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Peer: the loaded vehicles of the same carousel updated one by one.
void BM_CarouselLoadedVehiclesUpdate(benchmark::State& state)
{
    MenuVehicleBench bench(true);
    if (!bench.Ready()) {
        state.SkipWithError("no GL display or the vehicles did not load");
        return;
    }
    for (auto _ : state) {
        for (DialogVehicle* vehicle : bench.Loaded()) {
            vehicle->Update(static_cast<float>(kFrameMs));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCarouselNames);
}
BENCHMARK(BM_CarouselLoadedVehiclesUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace bench_game_menu_vehicles
