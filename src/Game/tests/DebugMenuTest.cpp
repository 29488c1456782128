/*
 * Checks the debug menu's geometry, hit testing, labels and font size, and how the menu and the
 * debug drawing helpers behave when there is no video driver. Expected rectangles and points are
 * kept in tables, and each row gets a menu of its own that is laid out for the row's target size
 * before it is queried. The same layout serves both the rectangle getters and the hit test, so the
 * two tables have to agree on where a button's edges lie. Labels and font sizes are asked of the
 * class itself and need no layout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Game/GameData/DebugMenu.h"
#include "Game/Render/RenderUtils.h"

namespace debugmenutest {

using tessel::core::recti;
using tessel::core::vector2di;

struct LayoutCase {
    int32_t width;
    int32_t height;
    // Rectangles are given as left, top, right, bottom. The far edge is the scaled origin plus the
    // scaled size: at width 1136 the left 100 becomes 110 and the width 850 becomes 942, giving
    // 1052, where scaling the edge 950 directly would give 1053.
    recti panel;
    recti title;
    recti firstButton;
    // Third column, third row: 570 is 150 + 2 * 210 and 500 is 200 + 2 * 150, so this box pins
    // both steps of the grid.
    recti lastLabelled;
    recti secondBlank;
};

// The design space at its own size and at twice it: every edge doubles.
// A target of another shape scales x and y apart.
const LayoutCase kLayouts[] = {
    {1024, 768, recti(100, 100, 950, 650), recti(300, 110, 760, 160), recti(150, 200, 270, 300),
     recti(570, 500, 690, 600), recti(780, 350, 900, 450)},
    {2048, 1536, recti(200, 200, 1900, 1300), recti(600, 220, 1520, 320), recti(300, 400, 540, 600),
     recti(1140, 1000, 1380, 1200), recti(1560, 700, 1800, 900)},
    // 1136 / 1024 and 640 / 768 truncate each origin and size on its own.
    {1136, 640, recti(110, 83, 1052, 541), recti(332, 91, 842, 132), recti(166, 166, 299, 249),
     recti(632, 416, 765, 499), recti(865, 291, 998, 374)},
};

TEST(DebugMenuTest, LaysOutScaledFromTheDesignSpace)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // A new menu for each row, so that no rectangle from the previous size can satisfy a
        // check.
        DebugMenu menu;
        menu.UpdateLayout(c.width, c.height);
        EXPECT_EQ(menu.GetPanelRect(), c.panel);
        EXPECT_EQ(menu.GetTitleRect(), c.title);
        EXPECT_EQ(menu.GetButtonRect(DebugMenu::kResetGame), c.firstButton);
        EXPECT_EQ(menu.GetButtonRect(DebugMenu::kGameSpeed100), c.lastLabelled);
        EXPECT_EQ(menu.GetButtonRect(DebugMenu::kBlank2), c.secondBlank);
        // Every button has the first one's size.
        for (int32_t i = 0; i < DebugMenu::kButtonCount; ++i) {
            EXPECT_EQ(menu.GetButtonRect(i).getWidth(), c.firstButton.getWidth()) << i;
            EXPECT_EQ(menu.GetButtonRect(i).getHeight(), c.firstButton.getHeight()) << i;
            const recti box = menu.GetButtonRect(i);
            // Both corners inside the panel mean the whole box is, as the rectangles are
            // axis-aligned.
            EXPECT_TRUE(c.panel.isPointInside(box.UpperLeftCorner) && c.panel.isPointInside(box.LowerRightCorner)) << i;
        }
    }
}

TEST(DebugMenuTest, NoButtonOutOfRange)
{
    DebugMenu menu;
    menu.UpdateLayout(1024, 768);
    // The indices just below and just past the valid range give a default rectangle.
    EXPECT_EQ(menu.GetButtonRect(-1), recti());
    EXPECT_EQ(menu.GetButtonRect(DebugMenu::kButtonCount), recti());
}

struct HitCase {
    int32_t width;
    int32_t height;
    vector2di point;
    // The expected button index, or -1 when the point is on none.
    int32_t button;
};

// Both ends of a box count as inside: the first button spans x 150 to 270, so 270 hits and 271
// misses. At twice the size the same edge is 540, and 541 misses.
const HitCase kHits[] = {
    // The edges of a button belong to it.
    {1024, 768, vector2di(150, 200), DebugMenu::kResetGame},
    {1024, 768, vector2di(270, 300), DebugMenu::kResetGame},
    {1024, 768, vector2di(271, 250), -1},
    {1024, 768, vector2di(149, 250), -1},
    {1024, 768, vector2di(210, 199), -1},
    // Between two buttons of a column, and between two columns.
    {1024, 768, vector2di(210, 325), -1},
    {1024, 768, vector2di(315, 250), -1},
    {1024, 768, vector2di(210, 350), DebugMenu::kLevelUp},
    {1024, 768, vector2di(210, 600), DebugMenu::kMoveHourForward},
    {1024, 768, vector2di(360, 200), DebugMenu::kAddCoins},
    {1024, 768, vector2di(480, 450), DebugMenu::kAddCash},
    {1024, 768, vector2di(600, 250), DebugMenu::kSkipTasks},
    {1024, 768, vector2di(600, 400), DebugMenu::kGameSpeed10},
    {1024, 768, vector2di(690, 600), DebugMenu::kGameSpeed100},
    // The blank boxes are buttons too; what a tap on them does is up to
    // the builder.
    {1024, 768, vector2di(780, 200), DebugMenu::kBlank1},
    {1024, 768, vector2di(900, 450), DebugMenu::kBlank2},
    // Where the fourth column would have its third row, the title, the
    // panel's corner and off the panel.
    {1024, 768, vector2di(840, 550), -1},
    {1024, 768, vector2di(500, 130), -1},
    {1024, 768, vector2di(100, 100), -1},
    {1024, 768, vector2di(0, 0), -1},
    {1024, 768, vector2di(-5, 250), -1},
    // At twice the size a design-space edge has moved away.
    {2048, 1536, vector2di(270, 300), -1},
    {2048, 1536, vector2di(300, 400), DebugMenu::kResetGame},
    {2048, 1536, vector2di(540, 600), DebugMenu::kResetGame},
    {2048, 1536, vector2di(541, 600), -1},
    {2048, 1536, vector2di(1800, 900), DebugMenu::kBlank2},
};

TEST(DebugMenuTest, HitsTheButtonUnderThePoint)
{
    for (const HitCase& c : kHits) {
        DebugMenu menu;
        menu.UpdateLayout(c.width, c.height);
        EXPECT_EQ(menu.HitButton(c.point), c.button)
            << c.width << "x" << c.height << " at (" << c.point.X << ", " << c.point.Y << ")";
    }
}

TEST(DebugMenuTest, LabelsTheEightActionsOnly)
{
    const struct {
        int32_t button;
        const char* label;
    } cases[] = {
        {DebugMenu::kResetGame, "Reset the Game"},
        {DebugMenu::kLevelUp, "Level Up"},
        {DebugMenu::kMoveHourForward, "Move 1h forward"},
        {DebugMenu::kAddCoins, "Add 10^6 Coins"},
        {DebugMenu::kAddCash, "Add 10^6 Cash"},
        {DebugMenu::kSkipTasks, "Skip Tasks"},
        {DebugMenu::kGameSpeed10, "Game Speed*10"},
        {DebugMenu::kGameSpeed100, "Game Speed*100"},
        {DebugMenu::kBlank1, nullptr},
        {DebugMenu::kBlank2, nullptr},
        {-1, nullptr},
        {DebugMenu::kButtonCount, nullptr},
    };
    for (const auto& c : cases) {
        const char* label = DebugMenu::GetLabel(c.button);
        if (c.label == nullptr) {
            // A box without text, or an index out of range, answers a null pointer and not an
            // empty string, so a caller has to test for it before using the label.
            EXPECT_EQ(label, nullptr) << c.button;
        } else {
            ASSERT_NE(label, nullptr) << c.button;
            EXPECT_STREQ(label, c.label);
        }
    }
}

TEST(DebugMenuTest, FontSizeFollowsTheTargetWidth)
{
    // The widths around 1152 and 1184 pin where the size steps. A plain 13 * width / 1024 would
    // already reach 15 at 1183 (15.02), but 14 is expected there and 15 at 1184. Very narrow
    // targets give 0.
    const struct {
        int32_t width;
        int32_t size;
    } cases[] = {
        {1136, 14}, {1024, 13}, {2048, 26}, {1151, 14}, {1152, 14}, {1183, 14}, {1184, 15}, {31, 0}, {0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DebugMenu::GetFontSize(c.width), c.size) << c.width;
    }
}

TEST(DebugMenuTest, StartsClosedWithoutSkippingAndDrawsNothingWithoutADevice)
{
    DebugMenu menu;
    EXPECT_FALSE(menu.m_DebugMenuOpen);
    EXPECT_FALSE(menu.m_DebugSkipTasks);
    // Without a driver the last layout stays, and Draw has nothing to draw on.
    menu.UpdateLayout(2048, 1536);
    // The size set before this call is twice the design space, so falling back to the design
    // layout would show up in the panel check below.
    menu.UpdateLayout();
    menu.Draw();
    EXPECT_EQ(menu.GetPanelRect(), recti(200, 200, 1900, 1300));
}

TEST(DebugMenuTest, DebugDrawingWithoutADriverDoesNothing)
{
    // A non-zero start value shows that a failed projection leaves the output point untouched
    // instead of zeroing it.
    vector2di screen(7, 7);
    EXPECT_FALSE(RenderUtils::ProjectToScreen(nullptr, tessel::core::vector3df(0, 0, 0), screen));
    EXPECT_EQ(screen, vector2di(7, 7));
    EXPECT_EQ(RenderUtils::MeasureDebugText(nullptr, nullptr, L"a\nb"), vector2di(0, 0));
    // This call and the three after it return nothing to compare; the test passes if they come
    // back without using the null driver.
    RenderUtils::BeginDebugDraw(nullptr);
    RenderUtils::DrawDebugLine(nullptr, {}, {}, tessel::video::SColor(255, 0, 0, 0));
    RenderUtils::DrawDebugRectangle(nullptr, recti(0, 0, 1, 1), tessel::video::SColor(255, 0, 0, 0));
    RenderUtils::DrawDebugText(nullptr, nullptr, vector2di(0, 0), tessel::video::SColor(255, 0, 0, 0), L"a");
}

}  // namespace debugmenutest
