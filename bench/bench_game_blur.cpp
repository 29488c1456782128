// The race's motion blur. On the GL the display offers (Mesa's llvmpipe
// under Xvfb) in a 1136 x 640 window: one frame of a checkered ground and the
// model kit's car at race scale through the race camera, which follows the
// car driving a straight, with the blur (the scene again into the effect's
// target, the car into "CarMRT", the full-screen blur pass) beside the same
// frame without it. Each frame ends with a one-pixel read so that the GL
// work is done inside the timing; both pay it. Without a display they are
// skipped. And the race camera's sub-step with the blur's per-frame matrix
// work (RaceCamera::UpdateRace, the node's view, then RaceMotionBlur::Apply
// without a driver: the lagged camera, one inverse, two products) beside one
// bare 4 x 4 inverse.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameClock.h"
#include "Game/Actors/SceneCache.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/RaceCamera.h"
#include "Game/Racing/RaceMotionBlur.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "ZKLegacy/Commons.h"
#include "tessel/IDevice.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/matrix4.h"
#include "tessel/createDevice.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zktest/tessel/DefaultEffects.h"

#include "EngineThreadStateScope.h"
#include "Game/tests/CameraTestOptions.h"
#include "WorkingFolder.h"

namespace bench_game_blur {

namespace {

using tessel::core::matrix4;
using tessel::core::vector3df;

constexpr int kBlurBenchWidth = 1136;
constexpr int kBlurBenchHeight = 640;
// The ground is made at the car model's size; the race draws the car 240
// times that, and the ground alike.
constexpr float kRaceScale = 240.0f;
constexpr int kGroundTiles = 40;
constexpr float kGroundTile = 0.4f;
constexpr float kGroundStart = -8.0f;
// The race's sub-step, and the speed of the car on its straight.
constexpr float kRaceStep = 16.666668f;
constexpr uint64_t kRaceStepMicroseconds = 16667;
constexpr float kRaceSpeed = 1200.0f;

// The game clock reads this while a benchmark steps it: one sub-step per
// frame, so that the blur's frame rate is the race's.
uint64_t sRaceNow = 0;

uint64_t raceNow()
{
    return sRaceNow;
}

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
            const float centreX = kGroundStart + (static_cast<float>(x) + 0.5f) * kGroundTile;
            const float centreZ = kGroundStart + (static_cast<float>(z) + 0.5f) * kGroundTile;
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

// The game clock on a clock the benchmark steps, and the game's traces
// silenced (the car reports what its model lacks for a race); both as they
// were after it.
struct SRaceClockAndQuiet {
    SRaceClockAndQuiet()
    {
        sRaceNow = 0;
        tessel::os::Timer::setTimeSource(&raceNow);
        GameClock::Reset();
        ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    }
    ~SRaceClockAndQuiet()
    {
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
    }
    SRaceClockAndQuiet(const SRaceClockAndQuiet&) = delete;
    SRaceClockAndQuiet& operator=(const SRaceClockAndQuiet&) = delete;
    void step() { sRaceNow += kRaceStepMicroseconds; }
};

// The car on its straight along +x at the race's speed, throttle held, so
// that all three camera springs run each sub-step.
void startDriving(Car& car)
{
    car.SetMaxSpeed(1500.0f);
    car.Accelerate(0.0f);
    car.SetSpeed(kRaceSpeed);
    car.SetFrame(vector3df(1.0f, 0.0f, 0.0f));
    car.SetLookAhead(vector3df(300.0f, 0.0f, 0.0f), 0, 0.0f);
}

// One race sub-step: the car a step further (its node too, where it has
// one), the clock and the camera after it.
void driveStep(Car& car, RaceCamera& camera, SRaceClockAndQuiet& clock)
{
    const vector3df position = car.getPosition() + vector3df(kRaceSpeed * kRaceStep * 0.001f, 0.0f, 0.0f);
    car.SetSimPosition(position);
    if (car.GetSceneNode() != nullptr) {
        car.setPosition(position);
    }
    clock.step();
    camera.UpdateRace(kRaceStep);
}

// The window, the scene, the race camera and the blur for one benchmark
// run; the framework's globals, the engine's thread state, the working
// folder, the clock and the game's singletons are as they were after it.
struct SBlurBench {
    SBlurBenchFolder folder;
    zkbench::EngineThreadStateScope threadState;
    SRaceClockAndQuiet clock;
    std::unique_ptr<zkbench::WorkingFolder> working;
    char name[24] = "bench_game_blur";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<BlurBenchApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::IVideoDriver* driver = nullptr;
    tessel::scene::CSceneManager* scenes = nullptr;
    std::unique_ptr<Game> game;
    boost::intrusive_ptr<tessel::scene::ISceneNode> ground;
    std::unique_ptr<Car> car;
    boost::intrusive_ptr<tessel::scene::ISceneNode> carMesh;
    std::unique_ptr<RaceCamera> camera;
    std::unique_ptr<RaceMotionBlur> blur;

    ~SBlurBench()
    {
        blur.reset();
        camera.reset();
        carMesh = nullptr;
        car.reset();
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        ground = nullptr;
        // The car's node went to the scene cache with the car.
        SceneCache::DeleteInstance();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        if (game) {
            game->SetSceneManager(nullptr);
        }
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
        !buildModel(std::string(MODELKIT_MODELS) + "/track_anim_nodes.json", folder / "track_anim_nodes.bdae") ||
        !buildModel((folder / "ground.json").string(), folder / "ground.bdae")) {
        return nullptr;
    }
    // The blur opens its shader from the working folder, the car its model.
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
    bench->scenes = bench->device->getSceneManager();
    bench->game = std::make_unique<Game>();
    bench->game->SetVideoDriver(bench->driver);
    // The race camera hangs its node in the game's scene.
    bench->game->SetSceneManager(bench->scenes);
    cameratestoptions::SetSampleCameraOptions();
    setLagFactor();

    bench->ground = tessel::collada::CColladaDatabase::constructScene((folder / "ground.bdae").c_str(), bench->driver);
    CarSetup setup;
    setup.model = tessel::collada::CColladaDatabase::constructScene("car.bdae", bench->driver);
    setup.name = "car.bdae";
    if (!bench->ground || !setup.model) {
        return nullptr;
    }
    bench->ground->setScale(vector3df(kRaceScale, kRaceScale, kRaceScale));
    bench->scenes->getRootSceneNode()->addChild(bench->ground.get());
    bench->car = std::make_unique<Car>(std::move(setup));
    bench->car->setScale(kRaceScale);
    bench->scenes->getRootSceneNode()->addChild(bench->car->GetSceneNode());
    bench->carMesh = bench->car->GetSceneNode()->getSceneNodeFromType(tessel::collada::ESNT_COLLADA_SKINNED_MESH);
    bench->car->SetSimPosition(vector3df(0.0f, 0.0f, 0.0f));
    bench->car->setPosition(vector3df(0.0f, 0.0f, 0.0f));
    startDriving(*bench->car);
    bench->camera = std::make_unique<RaceCamera>();
    bench->camera->SetupForRace(bench->car.get());

    bench->blur = std::make_unique<RaceMotionBlur>();
    bench->blur->Init(bench->driver, "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
                      "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
    if (!bench->carMesh || bench->blur->GetMaterial() == nullptr || !bench->blur->GetCarTarget().renderTarget) {
        return nullptr;
    }
    return bench;
}

// One race sub-step, then the scene drawn on the screen through the race
// camera. The checkered ground repeats every two tiles: it is moved on by
// whole repeats to stay under the car, which leaves the picture as it was.
void drawScene(SBlurBench& bench)
{
    driveStep(*bench.car, *bench.camera, bench.clock);
    const float repeat = 2.0f * kGroundTile * kRaceScale;
    bench.ground->setPosition(vector3df(std::floor(bench.car->getPosition().X / repeat) * repeat, 0.0f, 0.0f));
    bench.driver->beginScene();
    bench.driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
    bench.driver->clearBuffers(3);
    bench.scenes->update(kRaceStep);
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
    tessel::scene::CCameraSceneNode& node = *bench->camera->GetNode();
    for (auto _ : state) {
        drawScene(*bench);
        bench->blur->RenderSceneAndCar(bench->scenes, bench->carMesh.get());
        bench->blur->Apply(node.getProjectionMatrix(), node.getViewMatrix());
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
    for (auto _ : state) {
        drawScene(*bench);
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

// A scene over the null driver with a 1136 x 640 screen, reached through
// the game object as the race camera reaches it.
struct SNullRaceScene {
    SNullRaceScene()
    {
        driver->onResize(tessel::core::dimension2di(kBlurBenchWidth, kBlurBenchHeight));
        game.SetVideoDriver(driver.get());
        game.SetSceneManager(scene.get());
    }
    ~SNullRaceScene()
    {
        game.SetSceneManager(nullptr);
        scene->getRootSceneNode()->removeAll();
    }
    SNullRaceScene(const SNullRaceScene&) = delete;
    SNullRaceScene& operator=(const SNullRaceScene&) = delete;
    boost::intrusive_ptr<tessel::video::CNullDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::scene::CSceneManager> scene{new tessel::scene::CSceneManager(driver.get(), nullptr)};
    Game game;
};

// A race frame's matrix work without drawing: the race camera's sub-step
// behind a car driving a straight, the node's view brought up to date (the
// scene's camera pass does it when it draws), and the blur's matrices from
// the node's projection and view. No driver: the blur draws nothing.
void BM_RaceCameraAndBlurMatrices(benchmark::State& state)
{
    cameratestoptions::SetSampleCameraOptions();
    setLagFactor();
    SRaceClockAndQuiet clock;
    {
        SNullRaceScene scene;
        Car car(0, 0, 0.0f);
        car.SetSimPosition(vector3df(0.0f, 0.0f, 0.0f));
        startDriving(car);
        RaceCamera camera;
        camera.SetupForRace(&car);
        RaceMotionBlur blur;
        blur.Init(nullptr, "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
                  "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
        tessel::scene::CCameraSceneNode& node = *camera.GetNode();
        for (auto _ : state) {
            driveStep(car, camera, clock);
            node.updateView();
            blur.Apply(node.getProjectionMatrix(), node.getViewMatrix());
            benchmark::DoNotOptimize(blur.GetPrevViewProjection());
        }
        if (!car.IsAccelerating()) {
            state.SkipWithError("the car stopped accelerating");
        }
    }
}
BENCHMARK(BM_RaceCameraAndBlurMatrices);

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
