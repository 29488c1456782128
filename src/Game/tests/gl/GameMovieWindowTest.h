#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameWindowDevice.h"
#include "GameWindowSampleData.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieDescription.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/text/EditTextCharacter.h"
#include "tessel/IDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"
#include "zktest/RgbFrame.h"
#include "zktest/ScopedEnv.h"
#include "zktest/SdlControl.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION) && defined(MKDATA_PROGRAM)

namespace gamewindowtest {

using zktest::Box;
using zktest::Counted;
using zktest::Rgb;
using zktest::RgbFrame;

// The clip's box of a movie's layout index (in the menu design space of
// 1136 x 640) in the pixels of a window of `width` x `height`, over which
// the movie is stretched, kept inside the window; empty, with a failure,
// when the index has no such clip.
inline Box LayoutBox(const Json::Value& layout, const std::string& clip, int width, int height)
{
    const Json::Value& bounds = layout["clips"][clip];
    if (!bounds.isArray() || bounds.size() != 4) {
        ADD_FAILURE() << clip << " is not in the layout index";
        return Box{};
    }
    const double sx = width / 1136.0;
    const double sy = height / 640.0;
    return Box{int(std::ceil(bounds[0].asDouble() * sx)), int(std::ceil(bounds[1].asDouble() * sy)),
               int(std::floor(bounds[2].asDouble() * sx)), int(std::floor(bounds[3].asDouble() * sy))}
        .Inside(width, height);
}

// The flat colour of the first shape a clip of the movie's root places
// under itself, as the movies' description gives it; black, with a
// failure, when it gives none.
inline Rgb MovieColour(const Json::Value& description, const char* movie, const char* instance)
{
    int rgb[3] = {};
    if (!moviedescription::InstanceColour(description, movie, instance, rgb)) {
        ADD_FAILURE() << "no colour for " << instance << " of " << movie << " in " << UI_MOVIES_DESCRIPTION;
        return Rgb{};
    }
    return Rgb{rgb[0], rgb[1], rgb[2]};
}

// A screen of one colour under the UI's movies, as a race or the town is
// under its popups.
class ColourScreen : public GS_StateBase {
public:
    ColourScreen(const Rgb& colour, int width, int height) : m_colour(colour), m_width(width), m_height(height) {}
    void Render() override
    {
        tessel::video::IVideoDriver* driver = Game::GetInstance()->GetVideoDriver();
        driver->begin2DMode();
        driver->draw2DRectangle(tessel::video::SColor(255, m_colour.r, m_colour.g, m_colour.b),
                                tessel::core::recti(0, 0, m_width, m_height));
        driver->end2DMode();
    }

private:
    Rgb m_colour;
    int m_width;
    int m_height;
};

// The UI host's movies as a person sees them: the sample data (movies,
// their font, the kit's string tables, the game's lists) in the test's
// folder, the movies' layout indexes in its "index" folder, a window of
// half the menu design size (every movie is stretched over it), the game on
// that window with its language, and the UI host on the window's input. A
// test loads its movies and pushes its screen after SetUp.
class GameMovieWindowTest : public ::testing::Test {
public:
    static constexpr int kWidth = 568;
    static constexpr int kHeight = 320;
    // The game's frame time at 60 frames a second.
    static constexpr int64_t kFrame = 16;

protected:
    explicit GameMovieWindowTest(const char* folderName) : folder(folderName) {}

    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_TRUE(WriteSampleData(folder));

        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        input = zkf::InputManager::GetInstance();
        ASSERT_NE(input, nullptr);
        Game* game = Game::CreateInstance();
        game->SetVideoDriver(window.driver);
        game->SetSceneManager(window.device->getSceneManager());
        MenuStringManager::DestroyInstance();
        MenuStringManager::SetFileSystem(window.device->getFileSystem());
        game->InitLanguage();
        // Made again for this window: the vehicle display takes its size.
        DialogVehicleManager::DestroyInstance();
        FlashManager::GetInstance()->Init(window.device, input);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        ZKLegacy::System::gxStateStack::DestroyInstance();
        TycoonObjectManager::DestroyInstance();
        DialogVehicleManager::DestroyInstance();
        FlashManager::DestroyInstance();
        MenuStringManager::DestroyInstance();
        // The engine's sound threads end before the window's framework goes.
        AuloSoundManager::DestroyInstance();
        TutorialManager::DestroyInstance();
        if (Game* game = Game::GetInstance()) {
            game->SetSceneManager(nullptr);
            game->SetVideoDriver(nullptr);
        }
        Game::DestroyInstance();
        // The profile saves pending changes when it goes: not outside the
        // test's folder.
        DataManager::GetUserData()->SetChanged(false);
        UserData::DestroyInstance();
        DataManager::DestroyInstance();
        window.Close();
    }

    static ZKLegacy::System::gxStateStack* Stack() { return ZKLegacy::System::gxStateStack::GetInstance(); }

    // The layout index of the sample movie; false when it cannot be read.
    bool ReadLayout(const std::string& movie, Json::Value& layout) const
    {
        return moviedescription::ReadJson(folder / ("index/" + movie + ".layout.json"), layout);
    }
    // The clip's box of a layout index, in window pixels, kept inside the
    // window.
    static Box ClipBox(const Json::Value& layout, const std::string& clip)
    {
        return LayoutBox(layout, clip, kWidth, kHeight);
    }
    // The text of an edit field of a loaded movie.
    static std::string Text(const char* movie, const std::string& clip)
    {
        swfcore::CharacterHandle handle = FlashManager::GetInstance()->GetCharacterHandle(movie, clip.c_str());
        if (!handle.isEditText()) {
            ADD_FAILURE() << clip << " is no text field";
            return std::string();
        }
        return static_cast<swfcore::EditTextCharacter*>(handle.getCharacter())->getText().c_str();
    }

    // The bubble clip of the tutorial layer's slot, with `rest` after it.
    static std::string Bubble(int slot, const char* rest = "")
    {
        return std::string(TutorialManager::kLayerClip) + ".Dialog_" + std::to_string(slot) + rest;
    }
    // A part of a bubble's body that nothing of the bubble covers: below its
    // portrait icon, left of its text, as the hint movie's layout index
    // places them.
    static Box BubbleBody(const Json::Value& layout, int slot)
    {
        const Box icon = ClipBox(layout, Bubble(slot, ".anim.Icon"));
        const Box bubble = ClipBox(layout, Bubble(slot));
        return Box{icon.left, icon.bottom + 2, icon.right, bubble.bottom - 2};
    }

    // A screen of `colour` pushed on the empty stack and made current; null
    // (with a failure) when it did not become current.
    ColourScreen* PushScreen(const Rgb& colour)
    {
        auto* screen = new ColourScreen(colour, kWidth, kHeight);
        Stack()->PushState(screen);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), screen);
        return Stack()->GetCurrentState() == screen ? screen : nullptr;
    }

    // One frame of the game: the window's input pumped and dispatched, the
    // states, then the movies.
    void Frame()
    {
        input->Update();
        window.globals->GetEventManager()->DispatchEvents();
        Stack()->Update(kFrame);
        FlashManager::GetInstance()->Update(kFrame);
    }
    // Frames for `ms` milliseconds of the game.
    void FramesFor(int64_t ms)
    {
        for (int64_t t = 0; t < ms; t += kFrame) {
            Frame();
        }
    }
    // Frames until the screen has settled after a change (the state on top
    // clears the flag after a few updates); false when it never does.
    bool Settle()
    {
        for (int i = 0; i < 20 && Game::GetInstance()->IsStateChanging(); ++i) {
            Frame();
        }
        return !Game::GetInstance()->IsStateChanging();
    }
    // The window's mouse moved to (x, y), and its left button pressed or
    // released there; each is seen by a frame of its own.
    void MoveMouse(int x, int y)
    {
        ASSERT_TRUE(zktest::PushSdlMouseMotion(x, y));
        Frame();
    }
    void PressButton(int x, int y, bool down)
    {
        ASSERT_TRUE(zktest::PushSdlMouseButton(1, down, x, y));
        Frame();
    }
    // A click at (x, y): the move, the press and the release in three
    // frames.
    void Click(int x, int y)
    {
        MoveMouse(x, y);
        PressButton(x, y, true);
        PressButton(x, y, false);
    }

    // The current state and then the movies drawn over black, read back.
    RgbFrame Draw()
    {
        return window.DrawRgb(tessel::video::SColor(255, 0, 0, 0), [&] {
            if (ZKLegacy::System::gxGameState* state = Stack()->GetCurrentState()) {
                state->Render();
            }
            FlashManager::GetInstance()->Render();
        });
    }

    zktest::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder folder;
    GameWindowDevice window;
    zkf::InputManager* input = nullptr;
};

}  // namespace gamewindowtest

#endif
