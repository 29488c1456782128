// The race's motion blur. On the GL the display offers (Mesa's llvmpipe
// under Xvfb) in a 1136 x 640 window: one frame of a checkered ground and the
// model kit's car through a camera that moves every frame, with the blur
// (the scene again into the effect's target, the car into "CarMRT", the
// full-screen blur pass) beside the same frame without it. Each frame ends
// with a one-pixel read so that the GL work is done inside the timing; both
// pay it. Without a display they are skipped. And the blur's per-frame
// matrix work (RaceMotionBlur::Apply without a driver: the lagged camera, one
// inverse, two products) beside one bare 4 x 4 inverse.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Racing/RaceMotionBlur.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "tessel/IDevice.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/matrix4.h"
#include "tessel/createDevice.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zktest/tessel/DefaultEffects.h"

#include "EngineThreadStateScope.h"
#include "WorkingFolder.h"

namespace bench_game_blur {

namespace {

using tessel::core::matrix4;
using tessel::core::vector3df;

constexpr int kBlurBenchWidth = 1136;
constexpr int kBlurBenchHeight = 640;
constexpr int kGroundTiles = 16;
constexpr float kGroundTile = 0.4f;

// The checkered ground under the car, as a model kit description.
std::string groundDescription()
{
    std::ostringstream json;
    json << R"({"library": "ground", "materials": [)"
         << R"({"id": "light", "effect": "Unlit Non Textured", "colour": [0.9, 0.9, 0.9, 1]}, )"
         << R"({"id": "dark", "effect": "Unlit Non Textured", "colour": [0.1, 0.2, 0.8, 1]}], )"
         << R"("nodes": [{"name": "Ground", "boxes": [)";
    for (int z = 0; z < kGroundTiles; ++z) {
        for (int x = 0; x < kGroundTiles; ++x) {
            const float centreX = (static_cast<float>(x) - kGroundTiles / 2.0f + 0.5f) * kGroundTile;
            const float centreZ = -2.0f + (static_cast<float>(z) + 0.5f) * kGroundTile;
            json << (x == 0 && z == 0 ? "" : ", ") << R"({"size": [)" << kGroundTile << ", 0.01, " << kGroundTile
                 << R"(], "centre": [)" << centreX << ", -0.005, " << centreZ << R"(], "material": ")"
                 << ((x + z) % 2 == 0 ? "light" : "dark") << R"("})";
        }
    }
    json << "]}]}";
    return json.str();
}

bool buildModel(const std::string& description, const std::filesystem::path& out)
{
    const std::string command =
        std::string("'") + MODELKIT_PROGRAM + "' build '" + description + "' '" + out.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class BlurBenchApp : public zkf::App {
public:
    BlurBenchApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = kBlurBenchWidth;
        settings.height = kBlurBenchHeight;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.startDebugger = false;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// A folder of its own for the run's models and shader, gone after it.
struct SBlurBenchFolder {
    SBlurBenchFolder() : path(std::filesystem::temp_directory_path() / ("bench_game_blur_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~SBlurBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The window, the scene and the blur for one benchmark run; the framework's
// globals, the engine's thread state and the working folder are as they were
// after it.
struct SBlurBench {
    SBlurBenchFolder folder;
    zkbench::EngineThreadStateScope threadState;
    std::unique_ptr<zkbench::WorkingFolder> working;
    char name[24] = "bench_game_blur";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<BlurBenchApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::IVideoDriver* driver = nullptr;
    tessel::scene::CSceneManager* scenes = nullptr;
    std::unique_ptr<Game> game;
    boost::intrusive_ptr<tessel::scene::ISceneNode> carMesh;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
    std::unique_ptr<RaceMotionBlur> blur;

    ~SBlurBench()
    {
        blur.reset();
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        camera = nullptr;
        carMesh = nullptr;
        game.reset();
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
    }
};

void setLagFactor()
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetFloat("MotionBlur_LerpScaleFactor", 0.1f)) {
        registry.AddFloat("MotionBlur_LerpScaleFactor", 0.1f);
    }
}

std::unique_ptr<SBlurBench> makeBlurBench()
{
    if (std::getenv("DISPLAY") == nullptr) {
        return nullptr;
    }
    auto bench = std::make_unique<SBlurBench>();
    const std::filesystem::path& folder = bench->folder.path;
    {
        std::ifstream in(std::string(POST_SHADER_DIR) + "/MotionBlur.glsl", std::ios::binary);
        std::ofstream(folder / "MotionBlur.glsl", std::ios::binary) << in.rdbuf();
        std::ofstream(folder / "ground.json") << groundDescription();
    }
    if (!buildModel(std::string(MODELKIT_MODELS) + "/car.json", folder / "car.bdae") ||
        !buildModel((folder / "ground.json").string(), folder / "ground.bdae")) {
        return nullptr;
    }
    // The blur opens its shader from the working folder.
    bench->working = std::make_unique<zkbench::WorkingFolder>(folder);
    bench->globals = std::make_unique<zkf::AppGlobals>();
    bench->globals->SetArguments(1, bench->argv);
    zkf::SetDeviceProfileName(nullptr);
    bench->app = std::make_unique<BlurBenchApp>();
    if (!bench->app->Prepare()) {
        return nullptr;
    }
    bench->device = tessel::createDevice(bench->app.get());
    bench->driver = bench->device ? bench->device->getVideoDriver() : nullptr;
    if (bench->driver == nullptr ||
        !zktest::tessel::InstallDefaultEffects(bench->driver, (folder / "DefaultEffects.bdae").string())) {
        return nullptr;
    }
    bench->game = std::make_unique<Game>();
    bench->game->SetVideoDriver(bench->driver);
    bench->scenes = bench->device->getSceneManager();
    const auto ground =
        tessel::collada::CColladaDatabase::constructScene((folder / "ground.bdae").c_str(), bench->driver);
    const auto car = tessel::collada::CColladaDatabase::constructScene((folder / "car.bdae").c_str(), bench->driver);
    if (!ground || !car) {
        return nullptr;
    }
    bench->scenes->getRootSceneNode()->addChild(ground.get());
    bench->scenes->getRootSceneNode()->addChild(car.get());
    bench->carMesh = car->getSceneNodeFromType(tessel::collada::ESNT_COLLADA_SKINNED_MESH);
    bench->camera = new tessel::scene::CCameraSceneNode(-1, vector3df(0, 0.8f, -1.6f), vector3df(0, 0.1f, 0.5f));
    bench->camera->setAspectRatio(static_cast<float>(kBlurBenchWidth) / kBlurBenchHeight);
    bench->camera->setNearValue(0.1f);
    bench->camera->setFarValue(50.0f);
    bench->scenes->getRootSceneNode()->addChild(bench->camera.get());
    bench->scenes->setActiveCamera(bench->camera.get());
    setLagFactor();
    bench->blur = std::make_unique<RaceMotionBlur>();
    bench->blur->Init(bench->driver, "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
                      "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
    if (!bench->carMesh || bench->blur->GetMaterial() == nullptr || !bench->blur->GetCarTarget().renderTarget) {
        return nullptr;
    }
    return bench;
}

// The scene drawn on the screen from a camera that swings sideways every
// frame.
void drawScene(SBlurBench& bench, int64_t frame)
{
    const float x = (frame % 2 == 0) ? 0.0f : 0.05f;
    bench.camera->setPosition(vector3df(x, 0.8f, -1.6f));
    bench.camera->setTarget(vector3df(x, 0.1f, 0.5f));
    bench.driver->beginScene();
    bench.driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
    bench.driver->clearBuffers(3);
    bench.scenes->update(16.0f);
    bench.scenes->drawAll();
}

// Ends the frame's GL work: the pending batch drawn, the commands sent and
// one pixel read back.
void finishFrame(tessel::video::IVideoDriver* driver)
{
    driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
    tessel::u8 pixel[4] = {};
    driver->readPixelsChecked(tessel::core::recti(0, 0, 1, 1), tessel::video::EPF_R8G8B8A8, 0, pixel, 0, 0, false);
    benchmark::DoNotOptimize(pixel);
    driver->endScene();
}

void BM_RaceFrameWithMotionBlur(benchmark::State& state)
{
    const std::unique_ptr<SBlurBench> bench = makeBlurBench();
    if (!bench) {
        state.SkipWithError("no GL display, or the scene or the blur did not build");
        return;
    }
    int64_t frame = 0;
    for (auto _ : state) {
        drawScene(*bench, frame++);
        bench->blur->RenderSceneAndCar(bench->scenes, bench->carMesh.get());
        bench->blur->Apply(bench->camera->getProjectionMatrix(), bench->camera->getViewMatrix());
        finishFrame(bench->driver);
    }
    state.SetItemsProcessed(state.iterations() * kBlurBenchWidth * kBlurBenchHeight);
}
BENCHMARK(BM_RaceFrameWithMotionBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: the same frame without the blur.
void BM_RaceFrameWithoutMotionBlur(benchmark::State& state)
{
    const std::unique_ptr<SBlurBench> bench = makeBlurBench();
    if (!bench) {
        state.SkipWithError("no GL display, or the scene or the blur did not build");
        return;
    }
    int64_t frame = 0;
    for (auto _ : state) {
        drawScene(*bench, frame++);
        finishFrame(bench->driver);
    }
    state.SetItemsProcessed(state.iterations() * kBlurBenchWidth * kBlurBenchHeight);
}
BENCHMARK(BM_RaceFrameWithoutMotionBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

matrix4 benchView(float x)
{
    matrix4 view;
    view.buildCameraLookAtMatrixRH(vector3df(5500 + x, 300, 5000), vector3df(5500, 0, 5500), vector3df(0, 1, 0));
    return view;
}

// The blur's matrices for a camera that swings between two places, without
// a driver (no drawing).
void BM_MotionBlurApplyMatrices(benchmark::State& state)
{
    setLagFactor();
    matrix4 projection;
    matrix4::setPerspective(projection, 1.0f, 1136.0f / 640.0f, 10.0f, 20000.0f);
    const matrix4 views[2] = {benchView(0.0f), benchView(40.0f)};
    RaceMotionBlur blur;
    blur.Init(nullptr, "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
              "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
    size_t frame = 0;
    for (auto _ : state) {
        blur.Apply(projection, views[frame++ & 1]);
        benchmark::DoNotOptimize(blur.GetPrevViewProjection());
    }
}
BENCHMARK(BM_MotionBlurApplyMatrices);

// Peer: one bare 4 x 4 inverse of the same view-projection.
void BM_Matrix4GetInverse(benchmark::State& state)
{
    matrix4 projection;
    matrix4::setPerspective(projection, 1.0f, 1136.0f / 640.0f, 10.0f, 20000.0f);
    const matrix4 viewProjection = projection * benchView(0.0f);
    matrix4 inverse;
    for (auto _ : state) {
        benchmark::DoNotOptimize(viewProjection);
        benchmark::DoNotOptimize(viewProjection.getInverse(inverse));
        benchmark::DoNotOptimize(inverse);
    }
}
BENCHMARK(BM_Matrix4GetInverse);

}  // namespace

}  // namespace bench_game_blur
