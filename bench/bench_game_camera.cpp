// The race camera's sub-step: RaceCamera::UpdateRace behind a car driving a
// straight at 1200 units per second, accelerating, so that all three springs
// run, the camera options are read by name and the node is set every step,
// as the race state calls it after each car sub-step.
#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/RaceCamera.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"

#include "Game/tests/CameraTestOptions.h"

namespace bench_game_camera {

namespace {

using tessel::core::vector3df;

constexpr float kStep = 16.666668f;
constexpr float kSpeed = 1200.0f;

// A scene over the null driver with a 1136 x 640 screen, reached through
// the game object as the camera reaches it.
struct CameraScene {
    CameraScene()
    {
        driver->onResize(tessel::core::dimension2di(1136, 640));
        game.SetVideoDriver(driver.get());
        game.SetSceneManager(scene.get());
    }
    ~CameraScene()
    {
        game.SetSceneManager(nullptr);
        scene->getRootSceneNode()->removeAll();
    }
    boost::intrusive_ptr<tessel::video::CNullDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::scene::CSceneManager> scene{new tessel::scene::CSceneManager(driver.get(), nullptr)};
    Game game;
};

void BM_RaceCameraUpdate(benchmark::State& state)
{
    cameratestoptions::SetSampleCameraOptions();
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    {
        CameraScene scene;
        Car car(0, 0, 0.0f);
        car.SetMaxSpeed(1500.0f);
        // The throttle held: the yaw and zoom springs run every step.
        car.Accelerate(0.0f);
        car.SetSpeed(kSpeed);
        car.SetHeading(vector3df(1.0f, 0.0f, 0.0f));
        car.SetLookAhead(vector3df(300.0f, 0.0f, 0.0f), 0, 0.0f);
        vector3df position(0.0f, 0.0f, 0.0f);
        car.SetSimPosition(position);
        RaceCamera camera;
        camera.SetupForRace(&car);
        const float stride = kSpeed * kStep * 0.001f;
        for (auto _ : state) {
            position.X += stride;
            car.SetSimPosition(position);
            camera.UpdateRace(kStep);
            benchmark::DoNotOptimize(camera.GetLookAt());
        }
        if (!car.IsAccelerating()) {
            state.SkipWithError("the car stopped accelerating");
        }
    }
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
}
BENCHMARK(BM_RaceCameraUpdate);

}  // namespace

}  // namespace bench_game_camera
