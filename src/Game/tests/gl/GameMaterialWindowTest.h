#pragma once

#include "GameWindowTest.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IVideoDriver.h"

namespace gamewindowtest {

// A 64 x 64 game window whose texture manager reads image files through the
// device's file system: the frame of the tests that build the game's shader
// materials from files in the working folder and draw them.
class GameMaterialWindowTest : public GameWindowTest {
protected:
    explicit GameMaterialWindowTest(const char* folderName) : GameWindowTest(folderName, 64, 64) {}

    void SetUp() override
    {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        driver->getTextureManager()->setFileSystem(device->getFileSystem());
    }
};

}  // namespace gamewindowtest
