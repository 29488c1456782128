// The builder's render on Mesa: the white flash of an expansion reveal over
// the scene. A level of exactly 1 paints the flash texture as it is, without
// blending; a lower level mixes it with what is already on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/TouchTracker.h"
#include "GameWindowTest.h"
#include "PostShaderFile.h"
#include "SolidTga.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tycoonmodeframewindowtest {

constexpr int kWidth = 64;
constexpr int kHeight = 32;

// Lets the test give the builder its driver, flash texture and level.
class TownProbe : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Driver;
    using GS_TycoonMode::m_ExpansionFlashLevel;
    using GS_TycoonMode::m_WhiteTexture;
};

class TycoonModeFrameWindowTest : public gamewindowtest::GameWindowTest {
protected:
    TycoonModeFrameWindowTest() : GameWindowTest("game_tycoon_frame", kWidth, kHeight) {}

    void SetUp() override
    {
        // Shared blit materials an earlier window left behind belong to its
        // driver; this window builds its own.
        PostEffectChain::ReleaseShaders();
        // The blit shaders load from the working folder, as the game's do
        // from its data folder.
        folder.Write("bitblit_copy.glsl", postshaderfile::ReadPostShader("bitblit_copy.glsl"));
        folder.Write("white_opaque.tga", solidtga::SolidTga(4, 4, 255, 255, 255, 255));
        folder.Write("white_clear.tga", solidtga::SolidTga(4, 4, 255, 255, 255, 0));
        GameWindowTest::SetUp();
    }
    void TearDown() override
    {
        PostEffectChain::ReleaseShaders();
        GameWindowTest::TearDown();
    }

    // The builder's render over a red screen: every pixel, RGBA.
    std::vector<tessel::u8> RenderOverRedPixels(TownProbe& town)
    {
        std::vector<tessel::u8> rows(static_cast<size_t>(kWidth) * kHeight * 4);
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 255, 0, 0));
        driver->clearBuffers(3);
        town.Render();
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        EXPECT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kWidth, kHeight), tessel::video::EPF_R8G8B8A8,
                                              0, rows.data(), 0, 0, false));
        driver->endScene();
        return rows;
    }
    // The builder's render over a red screen; the centre pixel after it.
    std::vector<int> RenderOverRed(TownProbe& town)
    {
        std::vector<tessel::u8> rows(static_cast<size_t>(kWidth) * kHeight * 4);
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 255, 0, 0));
        driver->clearBuffers(3);
        town.Render();
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        EXPECT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kWidth, kHeight), tessel::video::EPF_R8G8B8A8,
                                              0, rows.data(), 0, 0, false));
        driver->endScene();
        const tessel::u8* centre = rows.data() + (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
        return {centre[0], centre[1], centre[2]};
    }
};

// A flash texture whose own alpha is 0 shows only where nothing blends it:
// at level 1 it paints the screen white, just below 1 it leaves the red.
// An opaque flash at half level mixes half way; level 0 draws nothing. An
// exit-requested builder still flashes.
TEST_F(TycoonModeFrameWindowTest, AFlashOfLevelOnePaintsWhiteWithoutBlending)
{
    struct Row {
        const char* name;
        const char* texture;
        float level;
        bool exit;
        int rgb[3];
    };
    const Row rows[] = {
        {"level 1, clear texture", "white_clear.tga", 1.0f, false, {255, 255, 255}},
        {"level 0.99, clear texture", "white_clear.tga", 0.99f, false, {255, 0, 0}},
        {"level 0.5, opaque texture", "white_opaque.tga", 0.5f, false, {255, 128, 128}},
        {"level 0", "white_opaque.tga", 0.0f, false, {255, 0, 0}},
        {"level 1, exit requested", "white_clear.tga", 1.0f, true, {255, 255, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TownProbe town;
        town.m_Driver = driver;
        town.m_WhiteTexture = driver->getTextureManager()->getTexture(row.texture);
        ASSERT_TRUE(town.m_WhiteTexture);
        town.m_ExpansionFlashLevel = row.level;
        if (row.exit) {
            town.RequestExit();
        }
        const std::vector<int> centre = RenderOverRed(town);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(centre[static_cast<size_t>(channel)], row.rgb[channel], 3) << channel;
        }
    }
}

// Two fingers down: a black line joins them, with a small black square at
// each; a builder that asked to exit draws neither, and one finger draws
// nothing.
TEST_F(TycoonModeFrameWindowTest, ThePinchLineJoinsTwoFingersUnlessTheBuilderIsExiting)
{
    struct Row {
        const char* name;
        int fingers;
        bool exit;
        bool drawn;
    };
    const Row rows[] = {
        {"two fingers", 2, false, true},
        {"two fingers, exit requested", 2, true, false},
        {"one finger", 1, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TownProbe town;
        town.m_Driver = driver;
        TouchTracker& touches = town.GetTouchTracker();
        touches.OnTouch(0.0f, TouchTracker::kBegan, 1, 8, 16);
        if (row.fingers == 2) {
            touches.OnTouch(0.0f, TouchTracker::kBegan, 2, 56, 16);
        }
        touches.Update(0.0f);
        ASSERT_EQ(touches.IsTwoFingerGesture(), row.fingers == 2);
        if (row.exit) {
            town.RequestExit();
        }
        const std::vector<tessel::u8> pixels = RenderOverRedPixels(town);
        // Black pixels in the column half way between the fingers and in
        // the square of the first one.
        auto blackIn = [&](int x0, int x1) {
            int count = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    const tessel::u8* p = pixels.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
                    count += (p[0] < 40 && p[1] < 40 && p[2] < 40) ? 1 : 0;
                }
            }
            return count;
        };
        const int line = blackIn(32, 32);
        const int square = blackIn(6, 10);
        if (row.drawn) {
            EXPECT_GE(line, 1);
            EXPECT_LE(line, 2);
            EXPECT_GE(square, 20);
        } else {
            EXPECT_EQ(line, 0);
            EXPECT_EQ(square, 0);
        }
    }
}

}  // namespace tycoonmodeframewindowtest
