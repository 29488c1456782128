// The loading screen's spinner as the game plays it in its own window: the
// application on the sample data, its frames driven one by one on an
// injected clock, shows "load.swf" while it loads, and from the splash on
// the spinner visible and turning a frame at every frame of the game.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_LoadingSystem.h"
#include "GameAppWindowTest.h"
#include "swfcore/display/CharacterHandle.h"

#if defined(MKDATA_PROGRAM)

namespace loadingspinnerwindowtest {

// Longer than a frame of the movie (30 a second): every frame of the game
// is due a frame of the movie, and the loading movie, whose catch-up is
// off, takes one at most.
constexpr uint64_t kFrameMs = 40;
constexpr int32_t kSpinnerFrames = 8;

bool NetworkUp(int32_t)
{
    return true;
}

// No pixel is read: a small window does.
class LoadingSpinnerWindowTest : public gamewindowtest::GameAppWindowTest {
protected:
    LoadingSpinnerWindowTest() : GameAppWindowTest("spinner", NetworkUp, kFrameMs, "284x160") {}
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
