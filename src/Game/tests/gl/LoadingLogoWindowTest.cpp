// The first start's pictures as the loading state draws them into a real
// window, on the sample data and an injected game clock: the licensor logo
// "morvit.png" fills the window from the state's first frame until the
// clock passes "LicensorLogoDisplayTime", and the splash fills it from then
// on. Both are read from the data directory by file name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/GameClock.h"
#include "Game/Game.h"
#include "Game/States/GS_LoadingSystem.h"
#include "GameOptions/GameOptions.h"
#include "GameWindowDevice.h"
#include "GameWindowSampleData.h"
#include "Sprite/SimpleSprite.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/os/Timer.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

#if defined(MKDATA_PROGRAM)

namespace loadinglogowindowtest {

using ZKLegacy::System::gxStateStack;

constexpr int kWidth = 568;
constexpr int kHeight = 320;
constexpr int kTolerance = 4;
constexpr int64_t kFrameMs = 40;

// The flat colours of the sample data's pictures.
constexpr int kLogo[3] = {40, 60, 170};
constexpr int kSplash[3] = {235, 140, 30};

// The game clock, moved on by the test alone.
uint64_t sNowMicroseconds = 0;
uint64_t Now()
{
    return sNowMicroseconds;
}

// The pixels of an RGB picture within the tolerance of `rgb`.
size_t Matching(const std::vector<uint8_t>& pixels, const int rgb[3])
{
    size_t count = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        bool near = true;
        for (size_t c = 0; c < 3; ++c) {
            near = near && std::abs(int(pixels[i + c]) - rgb[c]) <= kTolerance;
        }
        count += near ? 1 : 0;
    }
    return count;
}

class LoadingLogoWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        sNowMicroseconds = 1'000'000;
        tessel::os::Timer::setTimeSource(&Now);
        GameClock::Reset();
        GameClock::GetTime();
        GS_LoadingSystem::ResetLogoCounter();

        ASSERT_FALSE(folder.Path().empty());
        ASSERT_TRUE(gamewindowtest::WriteMinimalSampleData(folder));
        folder.MakeDir("home");
        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        ASSERT_NE(zkf::Fs::GetInstance(), nullptr);
        zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
        zkf::Fs::GetInstance()->SetHomeDir((folder / "home").c_str());
        game = std::make_unique<Game>();
        game->SetVideoDriver(window.driver);
        // The loading state runs over the start-up's own steps, before the
        // movies are up.
        game->SetLoadStep(6);
        options = std::make_unique<GameOptions>(window.device.get());
        options->SetDirectory(folder.Path() + "/options/");
        options->LoadGroup("Gameplay", "", 0, 0);
        logoTime = GameOptions::GetFloat("LicensorLogoDisplayTime");
        ASSERT_GT(logoTime, 0.0);
    }
    void TearDown() override
    {
        gxStateStack::GetInstance()->Clear();
        gxStateStack::GetInstance()->DeleteDeferred();
        gxStateStack::DestroyInstance();
        options.reset();
        if (game) {
            game->SetVideoDriver(nullptr);
        }
        game.reset();
        window.Close();
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
        GS_LoadingSystem::ResetLogoCounter();
    }

    // One frame of the game a frame's time after the last: the stack, then
    // the loading state drawn into the window and read back.
    std::vector<uint8_t> Frame()
    {
        sNowMicroseconds += uint64_t(kFrameMs) * 1000;
        gxStateStack::GetInstance()->Update(kFrameMs);
        return window.DrawFrame(
            tessel::video::SColor(255, 0, 0, 0), [&] { loading->Render(); }, 3);
    }

    zktest::TempFolder folder{"loading_logo_window"};
    gamewindowtest::GameWindowDevice window;
    std::unique_ptr<Game> game;
    std::unique_ptr<GameOptions> options;
    double logoTime = 0.0;
    // Owned by the stack.
    GS_LoadingSystem* loading = nullptr;
};

TEST_F(LoadingLogoWindowTest, TheLicensorLogoFillsTheWindowThenTheSplash)
{
    loading = new GS_LoadingSystem(GS_LoadingSystem::kModeFirstStart);
    gxStateStack::GetInstance()->PushState(loading);
    const double start = GameClock::GetTime();
    std::vector<uint8_t> pixels = Frame();
    ASSERT_EQ(gxStateStack::GetInstance()->GetCurrentState(), loading);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 3);
    const size_t all = size_t(kWidth) * kHeight;

    // The logo, read from its file, over every pixel of the window, for as
    // long as its display time lasts.
    ASSERT_EQ(loading->GetBackgroundName(), GS_LoadingSystem::kLicensorLogo);
    ASSERT_NE(loading->GetBackgroundPicture(), nullptr);
    EXPECT_TRUE(loading->GetBackgroundPicture()->IsValid()) << "morvit.png was not read";
    EXPECT_EQ(Matching(pixels, kLogo), all);
    // Shown as the state came up, within the first frame.
    const double logoEnd = loading->GetLogoEndTime();
    EXPECT_GE(logoEnd, start + logoTime);
    EXPECT_LE(logoEnd, start + logoTime + double(kFrameMs) / 1000.0 + 1e-6);
    int frames = 0;
    while (GameClock::GetTime() + double(kFrameMs) / 1000.0 < logoEnd && frames < 1000) {
        pixels = Frame();
        ++frames;
    }
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(GS_LoadingSystem::AreLogosShowing());
    EXPECT_EQ(Matching(pixels, kLogo), all) << "after " << frames << " frames";

    // The frame whose clock passes the display time brings the splash, read
    // from its file, over every pixel; no logo is left.
    pixels = Frame();
    EXPECT_GE(GameClock::GetTime(), logoEnd);
    EXPECT_FALSE(GS_LoadingSystem::AreLogosShowing());
    ASSERT_EQ(loading->GetBackgroundName(), "splash");
    ASSERT_NE(loading->GetBackgroundPicture(), nullptr);
    EXPECT_TRUE(loading->GetBackgroundPicture()->IsValid()) << "splash.png was not read";
    EXPECT_EQ(Matching(pixels, kSplash), all);
    EXPECT_EQ(Matching(pixels, kLogo), size_t(0));
}

}  // namespace loadinglogowindowtest

#endif
