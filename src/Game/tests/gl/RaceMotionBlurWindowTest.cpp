// The race's motion blur on Mesa: a checkered ground and the model kit's car
// seen through a camera, the blur shader from the data writer's inputs. A
// still camera leaves the frame as it was; a camera that moved blurs the
// ground's edges and leaves the car's pixels as they were; "CarMRT" holds the
// car and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Core/GameClock.h"
#include "Game/Game.h"
#include "Game/Racing/RaceMotionBlur.h"
#include "tessel/IDevice.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/createDevice.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/DefaultEffects.h"

namespace raceblurwindowtest {

using tessel::core::vector3df;

constexpr int kWidth = 160;
constexpr int kHeight = 96;
// The ground: tiles of two colours around the car, which sits at the origin
// facing +z.
constexpr int kTilesX = 16;
constexpr int kTilesZ = 20;
constexpr float kTile = 0.4f;
constexpr float kGroundStartZ = -2.0f;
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

class RaceBlurWindowApp : public zkf::App {
public:
    RaceBlurWindowApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.startDebugger = false;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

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

class RaceMotionBlurWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        // The blur opens its shader from the working folder, as the game does
        // from its data folder.
        std::ifstream in(std::string(POST_SHADER_DIR) + "/MotionBlur.glsl", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        folder.Write("MotionBlur.glsl", text.str());
        folder.Write("ground.json", GroundDescription());
        Build(std::string(MODELKIT_MODELS) + "/car.json", "car.bdae");
        Build(folder / "ground.json", "ground.bdae");

        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        app = std::make_unique<RaceBlurWindowApp>();
        ASSERT_TRUE(app->Prepare());
        device = tessel::createDevice(app.get());
        ASSERT_TRUE(device);
        driver = device->getVideoDriver();
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
        game = std::make_unique<Game>();
        game->SetVideoDriver(driver);
        scenes = device->getSceneManager();

        // The clock stands still: the driver keeps its first frame rate (60)
        // and the lag factor is the option times 60.
        sNowMicroseconds = 3000000;
        tessel::os::Timer::setTimeSource(&InjectedNow);
        GameClock::Reset();

        ground = tessel::collada::CColladaDatabase::constructScene((folder / "ground.bdae").c_str(), driver);
        car = tessel::collada::CColladaDatabase::constructScene((folder / "car.bdae").c_str(), driver);
        ASSERT_TRUE(ground);
        ASSERT_TRUE(car);
        scenes->getRootSceneNode()->addChild(ground.get());
        scenes->getRootSceneNode()->addChild(car.get());
        carMesh = car->getSceneNodeFromType(tessel::collada::ESNT_COLLADA_SKINNED_MESH);
        ASSERT_TRUE(carMesh);
        camera = new tessel::scene::CCameraSceneNode(-1, vector3df(0, 0.8f, -1.6f), vector3df(0, 0.1f, 0.5f));
        camera->setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera->setNearValue(0.1f);
        camera->setFarValue(50.0f);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
    }
    void TearDown() override
    {
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        camera = nullptr;
        carMesh = nullptr;
        car = nullptr;
        ground = nullptr;
        blur.reset();
        game.reset();
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
        std::filesystem::current_path(previousFolder);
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
        blur->Apply(camera->getProjectionMatrix(), camera->getViewMatrix());
        blurred = Read();
        driver->pushRenderTarget(blur->GetCarTarget().renderTarget);
        carTarget = Read();
        driver->popRenderTarget();
        driver->endScene();
    }

    zktest::TempFolder folder{"game_race_blur"};
    std::filesystem::path previousFolder;
    char name[32] = "game_gl_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<RaceBlurWindowApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::IVideoDriver* driver = nullptr;
    tessel::scene::CSceneManager* scenes = nullptr;
    std::unique_ptr<Game> game;
    std::unique_ptr<RaceMotionBlur> blur;
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> ground;
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> car;
    boost::intrusive_ptr<tessel::scene::ISceneNode> carMesh;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
};

TEST_F(RaceMotionBlurWindowTest, AMovingCameraBlursTheGroundAndLeavesTheCarSharp)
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
    int changed = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            changed += Difference(plain.at(x, y), blurred.at(x, y)) > 3 ? 1 : 0;
        }
    }
    EXPECT_EQ(changed, 0) << "pixels changed by the blur of a still camera";

    // The camera moves sideways.
    camera->setPosition(vector3df(0.3f, 0.8f, -1.6f));
    camera->setTarget(vector3df(0.3f, 0.1f, 0.5f));
    Frame(plain, blurred, carTarget);
    ASSERT_FALSE(HasFatalFailure());

    int carPixels = 0;
    int carPixelsChanged = 0;
    int groundEdges = 0;
    int groundEdgesBlurred = 0;
    int groundPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const tessel::u8* target = carTarget.at(x, y);
            const bool inCarTarget = target[0] != 0 || target[1] != 0 || target[2] != 0 || target[3] != 0;
            if (inCarTarget) {
                // The car target holds the car as the screen shows it, in the
                // car's own colours.
                ++carPixels;
                bool carColour = false;
                for (const auto& colour : kCarColours) {
                    carColour = carColour || Near(target, colour, 4);
                }
                EXPECT_TRUE(carColour) << x << ", " << y << ": " << int(target[0]) << " " << int(target[1]) << " "
                                       << int(target[2]);
                EXPECT_LE(Difference(target, plain.at(x, y)), 3) << x << ", " << y;
                carPixelsChanged += Difference(plain.at(x, y), blurred.at(x, y)) > 3 ? 1 : 0;
                continue;
            }
            if (Near(plain.at(x, y), kLight, 4) || Near(plain.at(x, y), kDark, 4)) {
                ++groundPixels;
            }
            // A ground edge across the motion: light on one side, dark on
            // the other, away from the car.
            if (x < 2 || x >= kWidth - 2) {
                continue;
            }
            const tessel::u8* left = plain.at(x - 2, y);
            const tessel::u8* right = plain.at(x + 2, y);
            const bool edge =
                (Near(left, kLight, 4) && Near(right, kDark, 4)) || (Near(left, kDark, 4) && Near(right, kLight, 4));
            bool nearCar = false;
            for (int dx = -12; dx <= 12 && !nearCar; ++dx) {
                const int cx = std::clamp(x + dx, 0, kWidth - 1);
                const tessel::u8* t = carTarget.at(cx, y);
                nearCar = t[0] != 0 || t[1] != 0 || t[2] != 0 || t[3] != 0;
            }
            if (edge && !nearCar) {
                ++groundEdges;
                groundEdgesBlurred += Difference(plain.at(x, y), blurred.at(x, y)) > 12 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(carPixels, 300) << "the car covers a part of the screen";
    EXPECT_LT(carPixels, kWidth * kHeight / 3);
    EXPECT_EQ(carPixelsChanged, 0) << "of " << carPixels << " car pixels";
    EXPECT_GT(groundPixels, kWidth * kHeight / 3) << "the ground shows around the car";
    EXPECT_GT(groundEdges, 100);
    EXPECT_GT(groundEdgesBlurred, groundEdges / 2) << "of " << groundEdges << " ground edges";
}

}  // namespace raceblurwindowtest
