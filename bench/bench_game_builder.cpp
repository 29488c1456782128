// The town builder on the GL the display offers (Mesa's llvmpipe under Xvfb)
// in a 1136 x 640 window, over a town of 500 decorations, each a one-mesh box
// model:
// - one builder frame, the town state's Update and Render as the state stack
//   calls them, beside its floor, the object manager's update and a plain
//   draw of the same scene;
// - the tilt-shift pass (capture, downsample, blur through the mask and
//   composite) beside the plain scene pass;
// - the glow pass with every twentieth box glowing (the scene into its
//   target, the glowing boxes again alone, two blur passes and the blend)
//   beside the plain scene pass.
// Each frame ends with a one-pixel read so that the GL work is done inside
// the timing; both sides pay it. Without a display they are skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/SceneCache.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/Decoration.h"
#include "Game/Town/TycoonBloomEffect.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/tessel/DefaultEffects.h"

#include "GLBenchWindow.h"
#include "WorkingFolder.h"
#include "platform/PeerFiles.h"

namespace bench_game_builder {

namespace {

using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

constexpr int kObjects = 500;
constexpr int kColumns = 25;
constexpr int kWidth = 1136;
constexpr int kHeight = 640;
constexpr int64_t kFrameMs = 16;
const char* const kShaders[] = {
    "bitblit_copy.glsl",      "bitblit_down2.glsl", "bitblit_up2.glsl", "tiltshift_varblur.glsl",
    "tiltshift_uniblur.glsl", "BloomP1_var.glsl",   "BloomP2_var.glsl", "BloomB.glsl"};
constexpr int kGlowEvery = 20;

// A box model two thirds of a cell wide and high, in one unlit colour,
// written by the model kit.
constexpr const char* kBoxModel =
    R"({"library": "box", "materials": [{"id": "paint", "effect": "Unlit Non Textured", "colour": [0.8, 0.4, 0.2, 1]}],)"
    R"( "nodes": [{"name": "box", "boxes": [{"size": [200, 200, 200], "centre": [0, 100, 0], "material": "paint"}]}]})";

bool buildModel(const std::filesystem::path& description, const std::filesystem::path& out)
{
    const std::string command = std::string("'") + MODELKIT_PROGRAM + "' build '" + description.string() + "' '" +
                                out.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class PlainState : public GS_StateBase {};

// The files the run reads, in a scratch folder that is its working folder
// and is gone after it.
struct BuilderFiles {
    BuilderFiles() : path(zkbench::MakeScratchFolder("bench-game-builder"))
    {
        for (const char* shader : kShaders) {
            std::ifstream in(std::string(POST_SHADER_DIR) + "/" + shader, std::ios::binary);
            std::ofstream(std::filesystem::path(path) / shader, std::ios::binary) << in.rdbuf();
        }
        const std::filesystem::path description = std::filesystem::path(path) / "box.json";
        std::ofstream(description) << kBoxModel;
        built = buildModel(description, std::filesystem::path(path) / "BOX.bdae");
    }
    ~BuilderFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    bool built = false;
};

// The window, the game on its driver and scene, the 500 boxes and the town
// state pushed over a plain screen, made for one benchmark run; the
// singletons it makes are gone after it.
class BuilderBench {
public:
    BuilderBench() : m_working(m_files.path), m_window(m_name, kWidth, kHeight)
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
        PostEffectChain::InitShaders(m_driver);
        TutorialManager::GetInstance()->SetStep(61);
        TycoonObjectManager::GetInstance()->SetMapKind(TycoonObjectManager::MapKind::kTown);
        DataManager* data = DataManager::GetInstance();
        for (int i = 0; i < kObjects; ++i) {
            const vector3df grid(static_cast<float>(i % kColumns) * 2.0f, 0.0f,
                                 static_cast<float>(i / kColumns) * 2.0f);
            auto box = std::make_unique<Decoration>(grid, "BOX", m_scenes);
            if (box->GetSceneNode() == nullptr) {
                return;
            }
            data->town_decorations.push_back(std::move(box));
        }
        Stack()->PushState(new PlainState());
        Stack()->Update(kFrameMs);
        m_town = new GS_TownTycoon();
        Stack()->PushState(m_town);
        Stack()->Update(kFrameMs);
        if (Stack()->GetCurrentState() != m_town) {
            m_town = nullptr;
            return;
        }
        // The builder's camera takes its distances from the game's options,
        // which a benchmark does not load: a fixed camera high above the
        // middle of the town, looking down on all of it, draws both sides.
        // The builder's camera still runs its update in the frame.
        m_scenes->getRootSceneNode()->updateAbsolutePositionRecursive(true, true);
        const vector3df middle = data->town_decorations[kObjects / 2 + kColumns / 2]->GetWorldPosition();
        m_camera = new tessel::scene::CCameraSceneNode(-1, middle + vector3df(0.0f, 9000.0f, -6000.0f), middle);
        m_scenes->getRootSceneNode()->addChild(m_camera.get());
        m_scenes->setActiveCamera(m_camera.get());
        Frame([this] {
            m_town->Update(kFrameMs);
            m_town->Render();
        });
        // Every box is in view: the plain pass draws each once.
        Frame([this] { m_scenes->drawAll(); });
        m_ready = m_driver->getDrawCallCount() >= static_cast<uint32_t>(kObjects);
    }
    ~BuilderBench()
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        if (DataManager* data = DataManager::GetInstance()) {
            data->town_decorations.clear();
        }
        PostEffectChain::ReleaseShaders();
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
        SceneCache::DeleteInstance();
        if (m_scenes != nullptr) {
            m_scenes->setActiveCamera(nullptr);
            m_camera = nullptr;
            m_scenes->getRootSceneNode()->removeAll();
        }
        if (m_game) {
            m_game->SetSceneManager(nullptr);
            m_game.reset();
        }
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    }
    BuilderBench(const BuilderBench&) = delete;
    BuilderBench& operator=(const BuilderBench&) = delete;

    bool Ready() const { return m_ready; }
    GS_TownTycoon* Town() const { return m_town; }
    tessel::scene::CSceneManager* Scenes() const { return m_scenes; }

    // One frame around `draw`, ended by a one-pixel read.
    template <typename Draw>
    void Frame(const Draw& draw)
    {
        m_driver->beginScene();
        draw();
        m_driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        tessel::u8 pixel[4] = {};
        m_driver->readPixelsChecked(tessel::core::recti(0, 0, 1, 1), tessel::video::EPF_R8G8B8A8, 0, pixel, 0, 0,
                                    false);
        benchmark::DoNotOptimize(pixel);
        m_driver->endScene();
    }

private:
    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }

    BuilderFiles m_files;
    zkbench::WorkingFolder m_working;
    char m_name[24] = "bench_game_builder";
    zkbench::GLBenchWindow m_window;
    tessel::video::IVideoDriver* m_driver = nullptr;
    tessel::scene::CSceneManager* m_scenes = nullptr;
    std::unique_ptr<Game> m_game;
    GS_TownTycoon* m_town = nullptr;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_camera;
    bool m_ready = false;
};

// Builds the town once, then times `draw` (given the bench) as one frame per
// iteration; `items` are counted per frame.
template <typename Draw>
void RunFrames(benchmark::State& state, int64_t items, Draw draw)
{
    BuilderBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no GL display or the town did not build");
        return;
    }
    for (auto _ : state) {
        bench.Frame([&] { draw(bench); });
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_BuilderFrame500(benchmark::State& state)
{
    RunFrames(state, kObjects, [](BuilderBench& bench) {
        bench.Town()->Update(kFrameMs);
        bench.Town()->Render();
    });
}
BENCHMARK(BM_BuilderFrame500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: the objects' update and a plain draw of the same scene.
void BM_ObjectUpdateAndDraw500(benchmark::State& state)
{
    RunFrames(state, kObjects, [](BuilderBench& bench) {
        TycoonObjectManager::GetInstance()->updateObjects(kFrameMs);
        bench.Scenes()->drawAll();
    });
}
BENCHMARK(BM_ObjectUpdateAndDraw500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The glow's options at the sample values, added the first time.
void setGlowOptions()
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetBool("Bloom On", true)) {
        registry.AddBool("Bloom On", true);
    }
    const struct {
        const char* name;
        float value;
    } floats[] = {{"BloomFactor", 2.5f}, {"BlurOffsetX", 0.002f}, {"BlurOffsetY", 0.003f}, {"WhiteThreshold", 0.3f}};
    for (const auto& option : floats) {
        if (!registry.SetFloat(option.name, option.value)) {
            registry.AddFloat(option.name, option.value);
        }
    }
}

void BM_BuilderGlowPass(benchmark::State& state)
{
    BuilderBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no GL display or the town did not build");
        return;
    }
    setGlowOptions();
    TycoonBloomEffect effect(bench.Scenes()->getVideoDriver());
    if (effect.GetBlendMaterial() == nullptr || effect.GetSceneTarget() == nullptr) {
        state.SkipWithError("the glow did not build");
        return;
    }
    std::vector<TycoonObject*> glowing;
    const auto& boxes = DataManager::GetInstance()->town_decorations;
    for (size_t i = 0; i < boxes.size(); i += kGlowEvery) {
        glowing.push_back(boxes[i].get());
        TycoonBloomEffect::AddGlowObject(boxes[i].get());
    }
    for (auto _ : state) {
        bench.Frame([&] {
            effect.BeginFrame();
            effect.RenderGlowObjects(bench.Scenes());
            bench.Scenes()->drawAll();
            effect.EndFrame();
        });
    }
    for (TycoonObject* object : glowing) {
        TycoonBloomEffect::RemoveGlowObject(object);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BuilderGlowPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuilderTiltShiftPass(benchmark::State& state)
{
    RunFrames(state, kWidth * kHeight, [](BuilderBench& bench) { bench.Town()->DrawSceneTiltShift(); });
}
BENCHMARK(BM_BuilderTiltShiftPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer of both passes: the plain scene pass.
void BM_BuilderPlainScenePass(benchmark::State& state)
{
    RunFrames(state, kWidth * kHeight, [](BuilderBench& bench) { bench.Town()->DrawScene(); });
}
BENCHMARK(BM_BuilderPlainScenePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_game_builder
