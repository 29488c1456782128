#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "GameWindowDevice.h"
#include "tessel/IDevice.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/RgbFrame.h"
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

// A game window whose game draws the window's scene through a camera of the
// test's: the frame of the tests that draw the town's 3D parts and read
// them back. What a test hangs in the scene goes with the scene's root in
// TearDown.
class GameSceneWindowTest : public GameWindowTest {
protected:
    using GameWindowTest::GameWindowTest;

    void SetUp() override
    {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        scenes = window.device->getSceneManager();
        game->SetSceneManager(scenes);
    }
    void TearDown() override
    {
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        camera = nullptr;
        if (game) {
            game->SetSceneManager(nullptr);
        }
        scenes = nullptr;
        GameWindowTest::TearDown();
    }

    // The scene's active camera: at `position` looking at `target`, with
    // the window's aspect and a far plane 20000 units off.
    void LookFrom(const tessel::core::vector3df& position, const tessel::core::vector3df& target)
    {
        camera = new tessel::scene::CCameraSceneNode(-1, position, target);
        scenes->getRootSceneNode()->addChild(camera.get());
        camera->setAspectRatio(static_cast<float>(windowWidth) / static_cast<float>(windowHeight));
        camera->setFarValue(20000.0f);
        scenes->setActiveCamera(camera.get());
    }
    // Where a world point shows in the window, through the test's camera.
    tessel::core::vector2di Project(const tessel::core::vector3df& world) const
    {
        return scenes->getCollisionManager()->getScreenPointFromPosition(world, camera.get());
    }
    // One frame over `clear`: the scene advanced a game frame, `render`
    // drawing it and the driver's pending batches flushed, read back.
    zktest::RgbFrame DrawScene(tessel::video::SColor clear, const std::function<void()>& render)
    {
        return window.DrawRgb(clear, [&] {
            scenes->update(16.0f);
            render();
            driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        });
    }

    tessel::scene::CSceneManager* scenes = nullptr;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
};

}  // namespace gamewindowtest
