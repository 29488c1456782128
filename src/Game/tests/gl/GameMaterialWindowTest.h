#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "GameWindowApp.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/DefaultEffects.h"

namespace gamewindowtest {

// A 64 x 64 window working in a temporary folder that holds the engine's
// default effects, with a game object on its driver: the frame of the tests
// that build the game's shader materials from files and draw them. The game
// opens shaders and images from the working folder, as from its data folder.
class GameMaterialWindowTest : public ::testing::Test {
protected:
    explicit GameMaterialWindowTest(const char* folderName) : folder(folderName) {}

    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        app = std::make_unique<GameWindowApp>(64, 64);
        ASSERT_TRUE(app->Prepare());
        device = tessel::createDevice(app.get());
        ASSERT_TRUE(device);
        driver = device->getVideoDriver();
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
        // Image files are read through the device's file system.
        driver->getTextureManager()->setFileSystem(device->getFileSystem());
        game = std::make_unique<Game>();
        game->SetVideoDriver(driver);
    }
    void TearDown() override
    {
        game.reset();
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
        std::filesystem::current_path(previousFolder);
    }

    zktest::TempFolder folder;
    std::filesystem::path previousFolder;
    char name[32] = "game_gl_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<GameWindowApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::IVideoDriver* driver = nullptr;
    std::unique_ptr<Game> game;
};

}  // namespace gamewindowtest
