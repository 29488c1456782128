#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "GameWindowDevice.h"
#include "GameWindowSampleData.h"
#include "tessel/IDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Mouse.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

namespace flashmanagerdrawwindowtest {

// A quarter of the design space.
constexpr int kWidth = 284;
constexpr int kHeight = 160;

// The kit's movies of the sample data drawn by the manager into a window,
// which is read back.
class FlashManagerDrawWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_TRUE(gamewindowtest::WriteMinimalSampleData(folder));
        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        input = zkf::InputManager::GetInstance();
        ASSERT_NE(input, nullptr);
        manager = std::make_unique<FlashManager>();
        manager->Init(window.device, input);
    }
    void TearDown() override
    {
        Game::DestroyInstance();
        manager.reset();
        window.Close();
    }

    // Clears to black, draws the movies and reads the window back (RGB
    // rows, top row first).
    std::vector<uint8_t> DrawFrame()
    {
        return window.DrawFrame(
            tessel::video::SColor(255, 0, 0, 0), [&] { manager->Render(); }, 3);
    }
    // The number of pixels that differ between two pictures.
    static size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        if (a.size() != b.size()) {
            return size_t(-1);
        }
        size_t count = 0;
        for (size_t i = 0; i + 2 < a.size(); i += 3) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
                ++count;
            }
        }
        return count;
    }
    CFlashFX* Load(const char* movie)
    {
        CFlashFX* fx = manager->LoadMovie(movie, 1, 0);
        EXPECT_TRUE(fx != nullptr && fx->getRoot() != nullptr) << movie;
        return fx;
    }

    zktest::TempFolder folder{"flash_manager_draw"};
    gamewindowtest::GameWindowDevice window;
    zkf::InputManager* input = nullptr;
    std::unique_ptr<FlashManager> manager;
};

// While the game's dialog flag is set only "dialog_bubble.swf" is drawn,
// though every movie still advances. The world map, shown as its screen
// shows it, covers the stage (the loading screen lets the picture under it
// show), so that the other movies change most of the window.
TEST_F(FlashManagerDrawWindowTest, TheDialogFlagDrawsOnlyTheDialogMovie)
{
    const char* const others[] = {"worldmap.swf", "load.swf", "hud.swf"};
    for (const char* movie : others) {
        ASSERT_NE(Load(movie), nullptr);
    }
    ASSERT_NE(Load("dialog_bubble.swf"), nullptr);
    manager->SetVisible("worldmap.swf", "mc_worldmap", true);
    manager->Update(16);
    const std::vector<uint8_t> all = DrawFrame();
    for (const char* movie : others) {
        manager->SetMovieVisible(movie, false);
    }
    const std::vector<uint8_t> dialogAlone = DrawFrame();
    for (const char* movie : others) {
        manager->SetMovieVisible(movie, true);
    }
    ASSERT_GT(Differing(all, dialogAlone), size_t(kWidth * kHeight / 2));

    Game* game = Game::CreateInstance();
    ASSERT_NE(game, nullptr);
    game->SetDialogOnly(true);
    const struct {
        const char* movie;
        const char* clip;
    } playing[] = {{"hud.swf", "level_gauge.bar"}, {"load.swf", "spinning"}};
    for (const auto& clip : playing) {
        manager->GotoFrame(clip.movie, clip.clip, 0, true);
    }
    for (int frame = 0; frame < 3; ++frame) {
        manager->Update(100);
    }
    for (const auto& clip : playing) {
        EXPECT_GT(manager->GetCharacterHandle(clip.movie, clip.clip).getCurrentFrame(), 0) << clip.movie;
        manager->GotoFrame(clip.movie, clip.clip, 0, false);
    }
    EXPECT_EQ(Differing(DrawFrame(), dialogAlone), size_t(0));
    game->SetDialogOnly(false);
    EXPECT_GT(Differing(DrawFrame(), dialogAlone), size_t(kWidth * kHeight / 2));
}

// A hidden movie draws nothing but still advances and follows the mouse as
// its cursor 0; a movie whose input is off keeps drawing and ignores it.
TEST_F(FlashManagerDrawWindowTest, HiddenMoviesAdvanceAndMoviesWithoutInputDraw)
{
    const std::vector<uint8_t> empty = DrawFrame();
    CFlashFX* hud = Load("hud.swf");
    ASSERT_NE(hud, nullptr);
    manager->Update(16);
    manager->GotoFrame("hud.swf", "level_gauge.bar", 0, false);
    const std::vector<uint8_t> shown = DrawFrame();
    ASSERT_GT(Differing(shown, empty), size_t(0));
    zkf::Mouse* mouse = input->GetMouse(0);
    ASSERT_NE(mouse, nullptr);

    manager->SetMovieVisible("hud.swf", false);
    manager->GotoFrame("hud.swf", "level_gauge.bar", 0, true);
    // The pointer's state as the window left it, without an event: only
    // the manager's cursor 0 carries it to the movie.
    mouse->SetCursor(0, true, 100, 60);
    manager->Update(100);
    manager->Update(100);
    EXPECT_GT(manager->GetCharacterHandle("hud.swf", "level_gauge.bar").getCurrentFrame(), 0);
    EXPECT_EQ(hud->GetCursorRecord(0).x, 100.0f);
    EXPECT_EQ(hud->GetCursorRecord(0).y, 60.0f);
    EXPECT_EQ(hud->swfcore::RenderFX::getCursorState(0).x, 100.0f);
    EXPECT_EQ(hud->swfcore::RenderFX::getCursorState(0).y, 60.0f);
    EXPECT_EQ(Differing(DrawFrame(), empty), size_t(0));

    manager->GotoFrame("hud.swf", "level_gauge.bar", 0, false);
    manager->SetMovieVisible("hud.swf", true);
    manager->DisableMovieInput("hud.swf");
    mouse->SetCursor(0, true, 20, 30);
    manager->Update(16);
    EXPECT_EQ(hud->GetCursorRecord(0).x, 20.0f);
    EXPECT_EQ(hud->swfcore::RenderFX::getCursorState(0).x, 100.0f);
    EXPECT_EQ(hud->swfcore::RenderFX::getCursorState(0).y, 60.0f);
    EXPECT_EQ(Differing(DrawFrame(), shown), size_t(0));
    manager->EnableMovieInput("hud.swf");
    manager->Update(16);
    EXPECT_EQ(hud->swfcore::RenderFX::getCursorState(0).x, 20.0f);
}

}  // namespace flashmanagerdrawwindowtest
