// The race's motion blur on Mesa: a checkered ground and the model kit's car
// at race scale, seen through the race camera that follows it, the blur
// shader from the data writer's inputs. A still camera leaves the frame as it
// was; once the car drives off and the camera follows, the blur smears the
// ground's edges and leaves the car's pixels as they were; "CarMRT" holds the
// car and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CameraTestOptions.h"
#include "CarTestOptions.h"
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
#include "GameWindowTest.h"
#include "PostShaderFile.h"
#include "tessel/IDevice.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/RunProgram.h"

namespace raceblurwindowtest {

using tessel::core::vector3df;

constexpr int kWidth = 160;
constexpr int kHeight = 96;
// The car's model is a car of about one unit; the race draws it 240 times
// that size, and the ground, made at the model's size, is scaled alike.
constexpr float kRaceScale = 240.0f;
// The ground: tiles of two colours around the car, which starts at the
// origin and drives along +x; far enough out that the race camera, which
// looks at the car from one side diagonally above, sees ground to beyond
// the car's far side.
constexpr int kTilesX = 40;
constexpr int kTilesZ = 40;
constexpr float kTile = 0.4f;
constexpr float kGroundStartZ = -8.0f;
// The race's sub-step (milliseconds) and the car's speed (units per second,
// below the sample maximum of 1500).
constexpr float kStep = 16.666668f;
constexpr float kSpeed = 1200.0f;
constexpr int kLight[3] = {230, 230, 230};
constexpr int kDark[3] = {26, 51, 204};
// The colours of car.json's materials that the body shows.
constexpr int kCarColours[][3] = {{217, 31, 26}, {51, 77, 102}, {20, 20, 20}, {191, 191, 179}, {255, 242, 153}};

uint64_t sNowMicroseconds = 0;

uint64_t InjectedNow()
{
    return sNowMicroseconds;
}

std::string GroundDescription()
{
    std::ostringstream json;
    json << R"({"library": "ground", "materials": [)"
         << R"({"id": "light", "effect": "Unlit Non Textured", "colour": [)" << kLight[0] / 255.0 << ", "
         << kLight[1] / 255.0 << ", " << kLight[2] / 255.0 << ", 1]}, "
         << R"({"id": "dark", "effect": "Unlit Non Textured", "colour": [)" << kDark[0] / 255.0 << ", "
         << kDark[1] / 255.0 << ", " << kDark[2] / 255.0 << R"(, 1]}], "nodes": [{"name": "Ground", "boxes": [)";
    for (int z = 0; z < kTilesZ; ++z) {
        for (int x = 0; x < kTilesX; ++x) {
            const float centreX = (static_cast<float>(x) - kTilesX / 2.0f + 0.5f) * kTile;
            const float centreZ = kGroundStartZ + (static_cast<float>(z) + 0.5f) * kTile;
            json << (x == 0 && z == 0 ? "" : ", ") << R"({"size": [)" << kTile << ", 0.01, " << kTile
                 << R"(], "centre": [)" << centreX << ", -0.005, " << centreZ << R"(], "material": ")"
                 << ((x + z) % 2 == 0 ? "light" : "dark") << R"("})";
        }
    }
    json << "]}]}";
    return json.str();
}

// Pixels top row first, four bytes each.
struct Picture {
    std::vector<tessel::u8> bytes;
    const tessel::u8* at(int x, int y) const { return bytes.data() + (static_cast<size_t>(y) * kWidth + x) * 4; }
};

bool Near(const tessel::u8* pixel, const int colour[3], int tolerance)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - colour[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

int Difference(const tessel::u8* a, const tessel::u8* b)
{
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, std::abs(a[c] - b[c]));
    }
    return worst;
}

bool InCarTarget(const Picture& carTarget, int x, int y)
{
    const tessel::u8* pixel = carTarget.at(x, y);
    return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0 || pixel[3] != 0;
}

// What one frame's pictures show.
struct FrameCounts {
    // Pixels the blur changed.
    int changed = 0;
    // Pixels "CarMRT" drew, those of them in no colour of the car, those
    // unlike the screen without blur, and those the blur changed.
    int carPixels = 0;
    int carTargetForeign = 0;
    int carTargetUnlikeScreen = 0;
    int carPixelsChanged = 0;
    // Pixels of the plain frame in a ground colour; ground edges away from
    // the car, and those of them the blur changed.
    int groundPixels = 0;
    int groundEdges = 0;
    int groundEdgesBlurred = 0;
};

FrameCounts Count(const Picture& plain, const Picture& blurred, const Picture& carTarget)
{
    FrameCounts counts;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const tessel::u8* screen = plain.at(x, y);
            counts.changed += Difference(screen, blurred.at(x, y)) > 3 ? 1 : 0;
            if (InCarTarget(carTarget, x, y)) {
                // The car target holds the car as the screen shows it, in the
                // car's own colours.
                const tessel::u8* target = carTarget.at(x, y);
                ++counts.carPixels;
                bool carColour = false;
                for (const auto& colour : kCarColours) {
                    carColour = carColour || Near(target, colour, 4);
                }
                counts.carTargetForeign += carColour ? 0 : 1;
                counts.carTargetUnlikeScreen += Difference(target, screen) > 3 ? 1 : 0;
                counts.carPixelsChanged += Difference(screen, blurred.at(x, y)) > 3 ? 1 : 0;
                continue;
            }
            if (Near(screen, kLight, 4) || Near(screen, kDark, 4)) {
                ++counts.groundPixels;
            }
            // A ground edge: light on one side, dark on the other, away from
            // the car.
            if (x < 2 || x >= kWidth - 2) {
                continue;
            }
            const tessel::u8* left = plain.at(x - 2, y);
            const tessel::u8* right = plain.at(x + 2, y);
            const bool edge =
                (Near(left, kLight, 4) && Near(right, kDark, 4)) || (Near(left, kDark, 4) && Near(right, kLight, 4));
            bool nearCar = false;
            for (int dx = -12; dx <= 12 && !nearCar; ++dx) {
                nearCar = InCarTarget(carTarget, std::clamp(x + dx, 0, kWidth - 1), y);
            }
            if (edge && !nearCar) {
                ++counts.groundEdges;
                counts.groundEdgesBlurred += Difference(screen, blurred.at(x, y)) > 12 ? 1 : 0;
            }
        }
    }
    return counts;
}

class RaceMotionBlurWindowTest : public gamewindowtest::GameWindowTest {
protected:
    RaceMotionBlurWindowTest() : GameWindowTest("game_race_blur", kWidth, kHeight) {}

    void SetUp() override
    {
        // The blur opens its shader from the working folder, as the game does
        // from its data folder.
        folder.Write("MotionBlur.glsl", postshaderfile::ReadPostShader("MotionBlur.glsl"));
        folder.Write("ground.json", GroundDescription());
        Build(std::string(MODELKIT_MODELS) + "/car.json", "car.bdae");
        Build(std::string(MODELKIT_MODELS) + "/track_anim_nodes.json", "track_anim_nodes.bdae");
        Build(folder / "ground.json", "ground.bdae");

        GameWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        scenes = device->getSceneManager();
        // The race camera hangs its node in the game's scene.
        game->SetSceneManager(scenes);

        // The clock stands still: the driver keeps its first frame rate (60)
        // and the lag factor is the option times 60.
        sNowMicroseconds = 3000000;
        tessel::os::Timer::setTimeSource(&InjectedNow);
        GameClock::Reset();

        cartestoptions::SetDrivable();
        cameratestoptions::SetSampleCameraOptions();

        ground = tessel::collada::CColladaDatabase::constructScene((folder / "ground.bdae").c_str(), driver);
        ASSERT_TRUE(ground);
        ground->setScale(vector3df(kRaceScale, kRaceScale, kRaceScale));
        scenes->getRootSceneNode()->addChild(ground.get());

        // The player's car as the race builds it: its model, clips and track
        // animator, at race scale, its node where the car is.
        CarSetup setup;
        setup.model = tessel::collada::CColladaDatabase::constructScene("car.bdae", driver);
        ASSERT_TRUE(setup.model);
        setup.name = "car.bdae";
        car = std::make_unique<Car>(std::move(setup));
        car->setScale(kRaceScale);
        // The player's record would give it; the sample "Max_Speed".
        car->SetMaxSpeed(1500.0f);
        scenes->getRootSceneNode()->addChild(car->GetSceneNode());
        carMesh = car->GetSceneNode()->getSceneNodeFromType(tessel::collada::ESNT_COLLADA_SKINNED_MESH);
        ASSERT_TRUE(carMesh);
        car->SetFrame(vector3df(1.0f, 0.0f, 0.0f));
        PlaceCar(vector3df(0.0f, 0.0f, 0.0f));

        camera = std::make_unique<RaceCamera>();
        ASSERT_EQ(scenes->getActiveCamera().get(), camera->GetNode().get());
        camera->SetupForRace(car.get());
    }
    void TearDown() override
    {
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
        camera.reset();
        carMesh = nullptr;
        car.reset();
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        ground = nullptr;
        blur.reset();
        // The car's node went to the scene cache with the car.
        SceneCache::DeleteInstance();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        if (game) {
            game->SetSceneManager(nullptr);
        }
        GameWindowTest::TearDown();
    }

    // The simulated car and its node at `position`, as the car's own step
    // leaves them.
    void PlaceCar(const vector3df& position)
    {
        car->SetSimPosition(position);
        car->setPosition(position);
    }

    // The car drives `steps` sub-steps along +x at its speed, the camera
    // following after each one as the race steps it.
    void Drive(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            PlaceCar(car->getPosition() + vector3df(car->GetSpeed() * kStep * 0.001f, 0.0f, 0.0f));
            camera->UpdateRace(kStep);
        }
    }

    void Build(const std::string& description, const std::string& file) const
    {
        const zktest::CommandOutcome outcome = zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" +
                                                                  description + "' '" + (folder / file) + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << description << "\n" << outcome.output;
    }

    void InitBlur()
    {
        blur = std::make_unique<RaceMotionBlur>();
        blur->Init(driver, "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
                   "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
    }

    Picture Read()
    {
        Picture picture;
        picture.bytes.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        EXPECT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kWidth, kHeight), tessel::video::EPF_R8G8B8A8,
                                              0, picture.bytes.data(), 0, 0, false));
        return picture;
    }

    // One race frame from the camera where it is now: the scene on the
    // screen (read as `plain`), then the scene and the car into their
    // targets and the blur over the screen (read as `blurred`, with the car
    // target as `carTarget`).
    void Frame(Picture& plain, Picture& blurred, Picture& carTarget)
    {
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        scenes->update(16.0f);
        scenes->drawAll();
        plain = Read();
        blur->RenderSceneAndCar(scenes, carMesh.get());
        tessel::scene::CCameraSceneNode& node = *camera->GetNode();
        blur->Apply(node.getProjectionMatrix(), node.getViewMatrix());
        blurred = Read();
        driver->pushRenderTarget(blur->GetCarTarget().renderTarget);
        carTarget = Read();
        driver->popRenderTarget();
        driver->endScene();
    }

    tessel::scene::CSceneManager* scenes = nullptr;
    std::unique_ptr<RaceMotionBlur> blur;
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> ground;
    std::unique_ptr<Car> car;
    boost::intrusive_ptr<tessel::scene::ISceneNode> carMesh;
    std::unique_ptr<RaceCamera> camera;
};

TEST_F(RaceMotionBlurWindowTest, TheRaceCameraFollowingTheCarBlursTheGroundAndLeavesTheCarSharp)
{
    // The lagged camera is last frame's twice over.
    cartestoptions::SetFloat("MotionBlur_LerpScaleFactor", 2.0f / 60.0f);
    InitBlur();
    ASSERT_TRUE(blur->GetMaterial()) << "MotionBlur.glsl did not build";
    ASSERT_TRUE(blur->GetCarTarget().renderTarget);

    Picture plain;
    Picture blurred;
    Picture carTarget;
    Frame(plain, blurred, carTarget);
    ASSERT_FALSE(HasFatalFailure());
    // The first frame has no lag: nothing moves.
    EXPECT_EQ(Count(plain, blurred, carTarget).changed, 0) << "pixels changed by the first frame's blur";

    // The car waits at the start: the camera stays where it is (only its
    // field of view eases towards the one at rest), and the blur still
    // changes nothing.
    const vector3df atRest = camera->GetPosition();
    Drive(6);
    EXPECT_EQ(camera->GetPosition(), atRest);
    Frame(plain, blurred, carTarget);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Count(plain, blurred, carTarget).changed, 0) << "pixels changed by the blur of a still camera";

    // The car drives off at full throttle; the camera follows it, lagging
    // behind on its spring and swinging round as the car heads to one side
    // of the view.
    car->Accelerate(0.0f);
    car->SetSpeed(kSpeed);
    ASSERT_TRUE(car->IsAccelerating());
    Drive(6);
    EXPECT_GT(camera->GetPosition().getDistanceFrom(atRest), 1.0f);
    EXPECT_NE(camera->GetYaw(), 0.0f);
    Frame(plain, blurred, carTarget);
    ASSERT_FALSE(HasFatalFailure());

    const FrameCounts counts = Count(plain, blurred, carTarget);
    EXPECT_GT(counts.carPixels, 300) << "the car covers a part of the screen";
    EXPECT_LT(counts.carPixels, kWidth * kHeight / 3);
    EXPECT_EQ(counts.carTargetForeign, 0) << "pixels of CarMRT in colours not the car's";
    EXPECT_EQ(counts.carTargetUnlikeScreen, 0) << "pixels of CarMRT unlike the screen";
    EXPECT_EQ(counts.carPixelsChanged, 0) << "of " << counts.carPixels << " car pixels";
    EXPECT_GT(counts.groundPixels, kWidth * kHeight / 3) << "the ground shows around the car";
    EXPECT_GT(counts.groundEdges, 100);
    EXPECT_GT(counts.groundEdgesBlurred, counts.groundEdges / 2) << "of " << counts.groundEdges << " ground edges";
}

}  // namespace raceblurwindowtest
