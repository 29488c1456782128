// The tutorial's conversation as a person sees it: the sample data's
// "dialog" picture over the whole window, the two speakers' vehicles on it,
// the bubble of "dialog_bubble.swf" typing the first script, and no other
// movie drawn until the script has been tapped through.
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameTestDevice.h"
#include "GameWindowDevice.h"
#include "MkdataLists.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieDescription.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/IDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"
#include "zktest/RunProgram.h"
#include "zktest/ScopedEnv.h"
#include "zktest/SdlControl.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION) && defined(MKDATA_PROGRAM)

namespace dialogwindowtest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "dialog_bubble.swf";
// A movie of the town's set, whose strip along the foot shows whenever it
// is drawn.
constexpr const char* kOtherMovie = "grandprix.swf";
// Half the design space: every movie is stretched over the window.
constexpr int kWidth = 568;
constexpr int kHeight = 320;
constexpr double kDesignWidth = 1136.0;
constexpr double kDesignHeight = 640.0;
constexpr int64_t kFrame = 16;
constexpr int kTolerance = 10;

struct Rgb {
    int r, g, b;
};
// The screen below the dialog.
constexpr Rgb kScreen = {20, 40, 160};
// The sample data's dialogue picture, the two speakers' paint, drawn unlit,
// and, as the movies' descriptions give them, the bubble's band along the
// top, its body (alpha 245) and the other movie's strip.
constexpr Rgb kPicture = {150, 90, 60};
constexpr Rgb kKorvale = {217, 31, 26};
constexpr Rgb kBrundt = {38, 153, 51};
constexpr Rgb kBand = {255, 120, 200};
constexpr Rgb kBubble = {255, 248, 230};
constexpr int kBubbleAlpha = 245;
constexpr Rgb kStrip = {143, 27, 74};

Rgb Over(const Rgb& top, int alpha, const Rgb& below)
{
    const auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b)};
}

// A screen of one colour, as a race or the town is under the dialog.
class ColourScreen : public GS_StateBase {
public:
    void Render() override
    {
        tessel::video::IVideoDriver* driver = Game::GetInstance()->GetVideoDriver();
        driver->begin2DMode();
        driver->draw2DRectangle(tessel::video::SColor(255, kScreen.r, kScreen.g, kScreen.b),
                                tessel::core::recti(0, 0, kWidth, kHeight));
        driver->end2DMode();
    }
};

// A box in window pixels: [left, top, right, bottom).
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

using moviedescription::ReadJson;

class DialogWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        // The sample data (movies, their font, the picture, the speakers'
        // vehicles, the kit's string tables) and, in a folder of its own,
        // the movies' layout indexes.
        RunMkdata("minimal '" + folder.Path() + "'");
        std::filesystem::create_directories(folder / "index");
        const zktest::CommandOutcome indexed =
            zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                               (folder / "index") + "' 2>&1");
        ASSERT_EQ(indexed.exitCode, 0) << indexed.output;
        ASSERT_TRUE(ReadJson(folder / "index/dialog_bubble.swf.layout.json", layout));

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
        ASSERT_NE(FlashManager::GetInstance()->LoadMovie(kOtherMovie, 1, 0), nullptr);
        ASSERT_NE(FlashManager::GetInstance()->LoadMovie(kMovie, 1, 0), nullptr);
        FlashManager::GetInstance()->Update(0);
        TutorialManager::GetInstance()->SetStep(61);

        screen = new ColourScreen();
        Stack()->PushState(screen);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), screen);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        gxStateStack::DestroyInstance();
        DialogVehicleManager::DestroyInstance();
        FlashManager::DestroyInstance();
        MenuStringManager::DestroyInstance();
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

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }

    // The clip's box of the layout index, in window pixels, kept inside the
    // window.
    Box ClipBox(const std::string& clip) const
    {
        const Json::Value& bounds = layout["clips"][clip];
        Box box;
        if (!bounds.isArray() || bounds.size() != 4) {
            ADD_FAILURE() << clip << " is not in the layout index";
            return box;
        }
        const double sx = kWidth / kDesignWidth;
        const double sy = kHeight / kDesignHeight;
        box.left = std::max(0, int(std::ceil(bounds[0].asDouble() * sx)));
        box.top = std::max(0, int(std::ceil(bounds[1].asDouble() * sy)));
        box.right = std::min(kWidth, int(std::floor(bounds[2].asDouble() * sx)));
        box.bottom = std::min(kHeight, int(std::floor(bounds[3].asDouble() * sy)));
        return box;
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
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Frame();
        }
    }
    // A click in the middle of the window: pressed in one frame, released in
    // the next.
    void Click()
    {
        const int x = kWidth / 2;
        const int y = kHeight / 2;
        ASSERT_TRUE(zktest::PushSdlMouseMotion(x, y));
        Frame();
        ASSERT_TRUE(zktest::PushSdlMouseButton(1, true, x, y));
        Frame();
        ASSERT_TRUE(zktest::PushSdlMouseButton(1, false, x, y));
        Frame();
    }
    // The current state and then the movies drawn over black, read back as
    // RGB rows, top row first.
    std::vector<uint8_t> Draw()
    {
        return window.DrawFrame(
            tessel::video::SColor(255, 0, 0, 0),
            [&] {
                if (ZKLegacy::System::gxGameState* state = Stack()->GetCurrentState()) {
                    state->Render();
                }
                FlashManager::GetInstance()->Render();
            },
            3);
    }
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels.data() + (size_t(y) * kWidth + size_t(x)) * 3;
    }
    static bool Near(const uint8_t* p, const Rgb& c, int tolerance = kTolerance)
    {
        return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
               std::abs(p[2] - c.b) <= tolerance;
    }
    static std::string Show(const uint8_t* p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
    // The pixels of the box near the colour.
    static int Count(const std::vector<uint8_t>& pixels, const Box& box, const Rgb& colour, int tolerance = kTolerance)
    {
        int count = 0;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                count += Near(At(pixels, x, y), colour, tolerance) ? 1 : 0;
            }
        }
        return count;
    }
    static int Area(const Box& box) { return (box.right - box.left) * (box.bottom - box.top); }

    zktest::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder folder{"dialog_window"};
    Json::Value layout;
    gamewindowtest::GameWindowDevice window;
    zkf::InputManager* input = nullptr;
    // Owned by the stack.
    ColourScreen* screen = nullptr;
};

// The first script of the tutorial: KORVALE left and talking, BRUNDT right.
// While it is up the window shows the picture, the vehicles and the bubble
// and nothing of the screen below or of the other movie; tapped through, it
// leaves and both come back.
TEST_F(DialogWindowTest, OnlyTheBubbleIsDrawnOverThePictureAndTheTwoVehicles)
{
    const Box whole{0, 0, kWidth, kHeight};
    const Box foot{0, kHeight - 3, kWidth, kHeight};
    const std::vector<uint8_t> before = Draw();
    ASSERT_EQ(before.size(), size_t(kWidth) * kHeight * 3);
    ASSERT_EQ(Count(before, foot, kStrip), Area(foot));
    ASSERT_EQ(Count(before, whole, kPicture), 0);

    auto* dialog = new GS_Dialog("DIALOG.IntroFPP_01.text");
    StateUtils::PushOverCurrent(dialog);
    Frame();
    ASSERT_EQ(Stack()->GetCurrentState(), dialog);
    EXPECT_TRUE(Game::GetInstance()->IsDialogOnly());
    // The vehicles' intro lasts a second; the first line is typed by then.
    Frames(1200 / kFrame);
    ASSERT_EQ(Stack()->GetCurrentState(), dialog);

    TraceLog trace;
    const std::vector<uint8_t> pixels = Draw();
    ASSERT_EQ(pixels.size(), before.size());
    EXPECT_EQ(trace.Count("DialogVehicleManager::DrawImage"), 1);
    // The screen below and the other movie are not drawn.
    EXPECT_EQ(Count(pixels, whole, kScreen), 0);
    EXPECT_EQ(Count(pixels, whole, kStrip), 0);
    // The picture fills the window between the bubble and the vehicles and
    // along the foot, where the other movie would be.
    const Box middle{kWidth / 2 - 10, kHeight / 2 - 5, kWidth / 2 + 10, kHeight / 2 + 5};
    EXPECT_EQ(Count(pixels, middle, kPicture), Area(middle));
    const Box footMiddle{kWidth / 2 - 10, kHeight - 3, kWidth / 2 + 10, kHeight};
    EXPECT_EQ(Count(pixels, footMiddle, kPicture), Area(footMiddle));
    // The bubble's band along the top and its body around the text.
    EXPECT_TRUE(Near(At(pixels, kWidth / 2, 2), kBand)) << Show(At(pixels, kWidth / 2, 2));
    const Box text = ClipBox("mc_dialog.mc_bubble.dialog_text");
    ASSERT_GT(Area(text), 0);
    EXPECT_GT(Count(pixels, text, Over(kBubble, kBubbleAlpha, kPicture)), Area(text) / 2);
    // KORVALE on the left, BRUNDT on the right; they meet in the middle.
    const Box left{0, 0, kWidth / 3, kHeight};
    const Box right{kWidth - kWidth / 3, 0, kWidth, kHeight};
    EXPECT_GT(Count(pixels, left, kKorvale), 100);
    EXPECT_EQ(Count(pixels, right, kKorvale), 0);
    EXPECT_GT(Count(pixels, right, kBrundt), 100);
    EXPECT_EQ(Count(pixels, left, kBrundt), 0);

    // One click for each speaker's block: the first block's second line
    // follows the first by itself.
    int clicks = 0;
    while (clicks < 4 && Stack()->GetCurrentState() == dialog) {
        Click();
        ++clicks;
        Frames(1500 / kFrame);
    }
    ASSERT_EQ(Stack()->GetCurrentState(), screen);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(Game::GetInstance()->IsDialogOnly());
    const std::vector<uint8_t> after = Draw();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(Count(after, whole, kPicture), 0);
    EXPECT_EQ(Count(after, foot, kStrip), Area(foot));
    EXPECT_EQ(Count(after, middle, kScreen), Area(middle));
    EXPECT_EQ(Count(after, left, kKorvale), 0);
    EXPECT_EQ(Count(after, right, kBrundt), 0);
}

}  // namespace dialogwindowtest

#endif
