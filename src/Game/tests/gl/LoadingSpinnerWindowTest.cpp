// The loading screen's spinner as the game plays it in its own window: the
// application on the sample data, its frames driven one by one on an
// injected clock, shows "load.swf" while it loads, and from the splash on
// the spinner visible and turning a frame at every frame of the game.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/GameClock.h"
#include "Game/Application.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_LoadingSystem.h"
#include "MkdataLists.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/os/Timer.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/io/Fs.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

#if defined(MKDATA_PROGRAM)

namespace loadingspinnerwindowtest {

// Longer than a frame of the movie (30 a second): every frame of the game
// is due a frame of the movie, and the loading movie, whose catch-up is
// off, takes one at most.
constexpr uint64_t kFrameMs = 40;
constexpr int32_t kSpinnerFrames = 8;

uint64_t gClock = 0;

uint64_t TestClock()
{
    return gClock;
}

// The game clock (the logo's and the splash's times) on the same clock, in
// microseconds.
uint64_t TestEngineClock()
{
    return gClock * 1000;
}

bool NoCloudSaves(const char*)
{
    return false;
}

bool NetworkUp(int32_t)
{
    return true;
}

class LoadingSpinnerWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_FALSE(data.Path().empty());
        RunMkdata("minimal '" + data.Path() + "'");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(data.Path());
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        gClock = 1000;
        Application::SetClock(TestClock);
        tessel::os::Timer::setTimeSource(&TestEngineClock);
        GameClock::Reset();
        GS_LoadingSystem::ResetLogoCounter();
        Game::SetCloudSaveStarter(NoCloudSaves);
        SystemSanityCheck::SetNetworkTest(NetworkUp);
        app = Application::GetInstance();
        globals->GetFs()->SetDataDir(data.Path().c_str());
        globals->GetFs()->SetHomeDir(home.Path().c_str());
        ASSERT_TRUE(app->Prepare());
    }
    void TearDown() override
    {
        if (app != nullptr) {
            app->Destroy();
        }
        Application::SetClock(nullptr);
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
        GS_LoadingSystem::ResetLogoCounter();
        Game::SetCloudSaveStarter(nullptr);
        SystemSanityCheck::SetNetworkTest(nullptr);
        globals.reset();
        std::filesystem::current_path(previous);
    }

    // One iteration of the main loop, a frame's time after the last.
    void Frame()
    {
        gClock += kFrameMs;
        app->Update();
    }

    char program[8] = "zkgame";
    char* argv[2] = {program, nullptr};
    zktest::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::ScopedEnv resolution{"ZK_RESOLUTION", "568x320"};
    zktest::ScopedEnv deviceName{"DEVICE", nullptr};
    zktest::TempFolder data{"spinner_data"};
    zktest::TempFolder home{"spinner_home"};
    std::filesystem::path previous;
    std::unique_ptr<zkf::AppGlobals> globals;
    Application* app = nullptr;
};

TEST_F(LoadingSpinnerWindowTest, TheSpinnerTurnsWhileTheGameLoads)
{
    Game* game = nullptr;
    FlashManager* flash = nullptr;
    // Up to the loading step that shows the loading movie and past the
    // licensor logo, whose end brings the splash and the spinner (the bound
    // only keeps a fault from looping).
    for (int frames = 0; frames < 100; ++frames) {
        Frame();
        game = Game::GetInstance();
        flash = FlashManager::GetInstance();
        if (game != nullptr && game->GetLoadStep() > 15 && flash->GetMovie("load.swf") != nullptr &&
            !GS_LoadingSystem::AreLogosShowing()) {
            break;
        }
    }
    ASSERT_NE(game, nullptr);
    ASSERT_NE(flash->GetMovie("load.swf"), nullptr);
    ASSERT_FALSE(game->IsLoadingComplete());
    // Drawn, and the spinner with it.
    EXPECT_TRUE(flash->GetMovie("load.swf")->IsVisible());
    EXPECT_TRUE(flash->IsVisible("load.swf", "spinning"));

    std::vector<int32_t> seen;
    seen.push_back(flash->GetCharacterHandle("load.swf", "spinning").getCurrentFrame());
    for (int i = 0; i < kSpinnerFrames + 2 && !game->IsLoadingComplete(); ++i) {
        Frame();
        seen.push_back(flash->GetCharacterHandle("load.swf", "spinning").getCurrentFrame());
    }
    ASSERT_EQ(seen.size(), size_t(kSpinnerFrames + 3)) << "the loading ended first";
    // One frame further at every frame of the game, round and round.
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % kSpinnerFrames) << "after frame " << i;
    }
    EXPECT_TRUE(flash->IsVisible("load.swf", "spinning"));
}

}  // namespace loadingspinnerwindowtest

#endif
