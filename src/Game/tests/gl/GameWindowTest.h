#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "GameWindowApp.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/DefaultEffects.h"

namespace gamewindowtest {

// A window of the given size working in a temporary folder of its own that
// holds the engine's default effects, with its device, driver and a game
// object on that driver: the frame of the tests that draw through the game
// and read the window back. The game opens files from the working folder,
// as from its data folder. A test that adds to the set-up calls SetUp first
// and stops on a fatal failure; one that holds what the game uses lets it
// go before calling TearDown.
class GameWindowTest : public ::testing::Test {
protected:
    GameWindowTest(const char* folderName, int width, int height)
        : folder(folderName), windowWidth(width), windowHeight(height)
    {
    }

    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        app = std::make_unique<GameWindowApp>(windowWidth, windowHeight);
        ASSERT_TRUE(app->Prepare());
        device = tessel::createDevice(app.get());
        ASSERT_TRUE(device);
        driver = device->getVideoDriver();
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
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
        if (!previousFolder.empty()) {
            std::filesystem::current_path(previousFolder);
        }
    }

    zktest::TempFolder folder;
    int windowWidth;
    int windowHeight;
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
