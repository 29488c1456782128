// The developer overlay drawn on Mesa and read back: its see-through boxes
// blend over a known clear colour, its texts sit where they should, and a
// larger target scales every rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/GameData/DebugMenu.h"
#include "Game/Render/RenderUtils.h"
#include "GameWindowTest.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/SystemFont.h"

namespace debugmenuwindowtest {

using tessel::core::recti;
using tessel::core::vector2di;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kFontFace = "DejaVuSans.ttf";

struct Rgb {
    float r, g, b;
};

// The overlay's colours, and what a box of alpha 175 leaves over what was
// there: GL's source-alpha blend.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kPanel{86, 158, 173};
constexpr Rgb kBox{231, 229, 157};
constexpr float kAlpha = 175.0f / 255.0f;

Rgb Over(const Rgb& top, const Rgb& below)
{
    return {top.r * kAlpha + below.r * (1 - kAlpha), top.g * kAlpha + below.g * (1 - kAlpha),
            top.b * kAlpha + below.b * (1 - kAlpha)};
}

const Rgb kPanelOnBlack = Over(kPanel, kBlack);
const Rgb kBoxOnPanel = Over(kBox, kPanelOnBlack);

// A read-back picture, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<tessel::u8> rows;

    const tessel::u8* At(int x, int y) const { return rows.data() + (static_cast<size_t>(y) * width + x) * 4; }
    // Within 2 of the expectation on each channel: rounding of the blend.
    bool Is(int x, int y, const Rgb& colour) const
    {
        const tessel::u8* p = At(x, y);
        return std::abs(p[0] - colour.r) <= 2.0f && std::abs(p[1] - colour.g) <= 2.0f &&
               std::abs(p[2] - colour.b) <= 2.0f;
    }
    std::string Describe(int x, int y) const
    {
        const tessel::u8* p = At(x, y);
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + " " +
               std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
    // The pixels of `area` (lower right exclusive) that are not `colour`.
    std::vector<vector2di> Others(const recti& area, const Rgb& colour) const
    {
        std::vector<vector2di> found;
        for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y) {
            for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x) {
                if (!Is(x, y, colour)) {
                    found.emplace_back(x, y);
                }
            }
        }
        return found;
    }
};

class DebugMenuWindowTest : public gamewindowtest::GameWindowTest {
protected:
    DebugMenuWindowTest() : GameWindowTest("debug_menu_window", kWidth, kHeight) {}

    void SetUp() override
    {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const std::string fontPath = zktest::SystemFont(kFontFace);
        fontFile = device->getFileSystem()->createAndOpenFile(fontPath.c_str());
        ASSERT_TRUE(fontFile) << fontPath;
        game->SetFontFile(fontFile.get());
    }
    void TearDown() override
    {
        game.reset();
        fontFile = nullptr;
        GameWindowTest::TearDown();
    }

    // Clears the current target to black, draws the overlay and reads the
    // target back.
    Picture DrawAndRead(DebugMenu& menu, int width, int height)
    {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.rows.resize(static_cast<size_t>(width) * height * 4);
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        menu.Draw();
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        EXPECT_TRUE(driver->readPixelsChecked(recti(0, 0, width, height), tessel::video::EPF_R8G8B8A8, 0,
                                              picture.rows.data(), 0, 0, false));
        return picture;
    }

    // The line height of the overlay's font at a target `width` wide.
    int LineHeight(int width)
    {
        boost::intrusive_ptr<tessel::gui::CGUITTFontFace> face(new tessel::gui::CGUITTFontFace(fontFile.get()));
        boost::intrusive_ptr<tessel::gui::CGUITTFont> font(
            new tessel::gui::CGUITTFont(driver, face.get(), static_cast<tessel::u32>(DebugMenu::GetFontSize(width))));
        return font->getDimension(L"A").Height;
    }

    boost::intrusive_ptr<tessel::io::IReadFile> fontFile;
};

TEST_F(DebugMenuWindowTest, DrawsThePanelTheBoxesAndTheTextsAtTheDesignSize)
{
    DebugMenu menu;
    ASSERT_TRUE(driver->beginScene());
    const Picture picture = DrawAndRead(menu, kWidth, kHeight);
    driver->endScene();
    EXPECT_EQ(menu.GetPanelRect(), recti(100, 100, 950, 650));

    // The panel's corners, just inside and just outside, and a panel pixel
    // away from the title bar and the buttons.
    const struct {
        int x, y;
        Rgb colour;
    } points[] = {
        {100, 100, kPanelOnBlack},
        {949, 649, kPanelOnBlack},
        {949, 100, kPanelOnBlack},
        {100, 649, kPanelOnBlack},
        {99, 99, kBlack},
        {950, 650, kBlack},
        {99, 649, kBlack},
        {950, 400, kBlack},
        {120, 600, kPanelOnBlack},
        {850, 600, kPanelOnBlack},
        // The title bar right of its text, a button's corner and the second
        // blank box's.
        {755, 155, kBoxOnPanel},
        {300, 110, kBoxOnPanel},
        {269, 205, kBoxOnPanel},
        {780, 350, kBoxOnPanel},
        {899, 449, kBoxOnPanel},
        {900, 449, kPanelOnBlack},
    };
    for (const auto& p : points) {
        EXPECT_TRUE(picture.Is(p.x, p.y, p.colour)) << picture.Describe(p.x, p.y);
    }

    // The blank boxes hold no text.
    for (int32_t blank : {DebugMenu::kBlank1, DebugMenu::kBlank2}) {
        const std::vector<vector2di> text = picture.Others(menu.GetButtonRect(blank), kBoxOnPanel);
        EXPECT_TRUE(text.empty()) << "box " << blank << ": " << picture.Describe(text[0].X, text[0].Y);
    }

    // The title is written inside its bar, from 10 pixels in.
    const std::vector<vector2di> title = picture.Others(menu.GetTitleRect(), kBoxOnPanel);
    ASSERT_GT(title.size(), 50u);
    for (const vector2di& p : title) {
        EXPECT_GE(p.Y, 120) << picture.Describe(p.X, p.Y);
    }

    // Every label is written one line below the text offset (10, 40): its
    // first line is empty.
    const int lineHeight = LineHeight(kWidth);
    ASSERT_GT(lineHeight, 5);
    for (int32_t button = DebugMenu::kResetGame; button <= DebugMenu::kGameSpeed100; ++button) {
        const recti box = menu.GetButtonRect(button);
        const std::vector<vector2di> label = picture.Others(box, kBoxOnPanel);
        ASSERT_GT(label.size(), 20u) << button;
        for (const vector2di& p : label) {
            EXPECT_GE(p.Y, box.UpperLeftCorner.Y + 40 + lineHeight) << button << ": " << picture.Describe(p.X, p.Y);
            // Descenders may reach a little below the line.
            EXPECT_LT(p.Y, box.UpperLeftCorner.Y + 40 + 2 * lineHeight + lineHeight / 2)
                << button << ": " << picture.Describe(p.X, p.Y);
            EXPECT_GE(p.X, box.UpperLeftCorner.X + 9) << button << ": " << picture.Describe(p.X, p.Y);
        }
    }
}

TEST_F(DebugMenuWindowTest, DoublesEveryCoordinateOnATargetTwiceTheSize)
{
    constexpr int kBigWidth = 2048;
    constexpr int kBigHeight = 1536;
    RenderTargetWithDepth target;
    RenderUtils::CreateRenderTargetWithDepth(driver, target, "DebugMenuBig", kBigWidth, kBigHeight);
    ASSERT_TRUE(target.renderTarget);
    DebugMenu menu;
    ASSERT_TRUE(driver->beginScene());
    ASSERT_TRUE(driver->pushRenderTarget(target.renderTarget));
    ASSERT_EQ(driver->getCurrentRenderTargetArea(), recti(0, 0, kBigWidth, kBigHeight));
    const Picture picture = DrawAndRead(menu, kBigWidth, kBigHeight);
    driver->popRenderTarget();
    driver->endScene();
    EXPECT_EQ(menu.GetPanelRect(), recti(200, 200, 1900, 1300));

    const struct {
        int x, y;
        Rgb colour;
    } points[] = {
        {200, 200, kPanelOnBlack},  {1899, 1299, kPanelOnBlack}, {199, 199, kBlack},        {1900, 1300, kBlack},
        {240, 1200, kPanelOnBlack}, {600, 220, kBoxOnPanel},     {1519, 319, kBoxOnPanel},  {1520, 319, kPanelOnBlack},
        {300, 400, kBoxOnPanel},    {539, 599, kBoxOnPanel},     {540, 599, kPanelOnBlack}, {1560, 700, kBoxOnPanel},
        {1799, 899, kBoxOnPanel},   {1800, 899, kPanelOnBlack},
    };
    for (const auto& p : points) {
        EXPECT_TRUE(picture.Is(p.x, p.y, p.colour)) << picture.Describe(p.x, p.y);
    }
    for (int32_t blank : {DebugMenu::kBlank1, DebugMenu::kBlank2}) {
        const std::vector<vector2di> text = picture.Others(menu.GetButtonRect(blank), kBoxOnPanel);
        EXPECT_TRUE(text.empty()) << "box " << blank << ": " << picture.Describe(text[0].X, text[0].Y);
    }
    // The label's offset doubles too, and the font grows with the width.
    const int lineHeight = LineHeight(kBigWidth);
    const recti box = menu.GetButtonRect(DebugMenu::kResetGame);
    const std::vector<vector2di> label = picture.Others(box, kBoxOnPanel);
    ASSERT_GT(label.size(), 50u);
    for (const vector2di& p : label) {
        EXPECT_GE(p.Y, box.UpperLeftCorner.Y + 80 + lineHeight) << picture.Describe(p.X, p.Y);
        EXPECT_GE(p.X, box.UpperLeftCorner.X + 18) << picture.Describe(p.X, p.Y);
    }
}

}  // namespace debugmenuwindowtest
