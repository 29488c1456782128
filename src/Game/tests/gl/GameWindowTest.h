#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Game/Game.h"
#include "GameWindowDevice.h"
#include "tessel/IDevice.h"
#include "tessel/video/IVideoDriver.h"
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
        ASSERT_TRUE(window.Open(folder.Path(), windowWidth, windowHeight));
        device = window.device.get();
        driver = window.driver;
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
        game = std::make_unique<Game>();
        game->SetVideoDriver(driver);
    }
    void TearDown() override
    {
        game.reset();
        driver = nullptr;
        device = nullptr;
        window.Close();
    }

    zktest::TempFolder folder;
    int windowWidth;
    int windowHeight;
    GameWindowDevice window;
    // The window's device and driver, for short.
    tessel::IDevice* device = nullptr;
    tessel::video::IVideoDriver* driver = nullptr;
    std::unique_ptr<Game> game;
};

}  // namespace gamewindowtest
