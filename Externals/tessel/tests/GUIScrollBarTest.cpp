/*
 * Checks a scroll bar's geometry, its limits and the ways to move it: arrows, keys, wheel, slider
 * and tray. With length L and thickness t, the arrows are squares of side t at the ends and the
 * slider is a third one, so its travel is L - 3t. A pointer is matched to the slider's middle,
 * giving (x - 1.5t) / (L - 3t) of the maximum. Drawing matters to the state as well: draw() places
 * the slider and carries out the timed steps of a held tray, so tests draw before they press or
 * after they advance the clock. Moves are counted through the notices the recording parent hears.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUIScrollBar.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/io/CAttributes.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::vector2di;

class GUIScrollBarTest : public guitest::ElementTest {
protected:
    // Keeps the new bar in m_Bar and returns it as its concrete class, under the fixture's parent
    // and with ID 5. A second call replaces the handle, so from then on the fixture no longer
    // keeps the earlier bar itself.
    gui::CGUIScrollBar* makeBar(bool horizontal, const recti& rectangle)
    {
        m_Bar = environment->addScrollBar(horizontal, rectangle, parent.get(), 5);
        return static_cast<gui::CGUIScrollBar*>(m_Bar.get());
    }
    // The number of position reports the parent heard.
    int reports() const
    {
        int count = 0;
        for (const guitest::SHeard& h : parent->heard) {
            count += h.kind == gui::GUI_SCROLL_BAR_CHANGED ? 1 : 0;
        }
        return count;
    }
    // Sends press and release straight to the button, one pixel inside its upper left corner, in
    // absolute coordinates. Both must hit the button to make a click.
    static void click(gui::IGUIElement* button)
    {
        const recti& r = button->getAbsolutePosition();
        const int x = r.UpperLeftCorner.X + 1;
        const int y = r.UpperLeftCorner.Y + 1;
        mouse(button, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, x, y);
        mouse(button, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, x, y);
    }

    boost::intrusive_ptr<gui::IGUIScrollBar> m_Bar;
};

TEST_F(GUIScrollBarTest, TheEnvironmentMakesABarWithItsArrows)
{
    gui::CGUIScrollBar* bar = makeBar(true, recti(10, 20, 110, 30));
    EXPECT_EQ(bar->getType(), gui::EGUIET_SCROLL_BAR);
    EXPECT_STREQ(bar->getTypeName(), "scrollBar");
    EXPECT_EQ(bar->getParent(), parent.get());
    EXPECT_EQ(bar->getID(), 5);
    EXPECT_TRUE(bar->isTabStop());
    EXPECT_EQ(bar->getPos(), 0);
    // The defaults that later tests count on: a range of 0 to 100, small steps of 10 and large
    // steps of 50.
    EXPECT_EQ(bar->getMax(), 100);
    EXPECT_EQ(bar->getSmallStep(), 10);
    EXPECT_EQ(bar->getLargeStep(), 50);
    ASSERT_NE(bar->getUpButton(), nullptr);
    ASSERT_NE(bar->getDownButton(), nullptr);
    EXPECT_EQ(bar->getChildren().size(), 2u);
    for (gui::CGUIButton* arrow : {bar->getUpButton(), bar->getDownButton()}) {
        EXPECT_TRUE(arrow->isInternalPart());
        // The bar is the tab stop, not its arrows, so tabbing meets the whole control once.
        EXPECT_FALSE(arrow->isTabStop());
        EXPECT_FALSE(arrow->isNotClipped());
    }
    // The bar is 100 by 10, so the arrows are squares of 10. Their rectangles are relative to the
    // bar and leave out its corner (10, 20).
    EXPECT_EQ(bar->getUpButton()->getRelativePosition(), recti(0, 0, 10, 10));
    EXPECT_EQ(bar->getDownButton()->getRelativePosition(), recti(90, 0, 100, 10));
}

// Arrow rectangles, alignments and icons of both orientations.
TEST_F(GUIScrollBarTest, ArrowsSitAtTheEndsWithTheSkinsIcons)
{
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    // Set before the bars are made, since the arrows are checked for their icons and bank without
    // any draw in between.
    static_cast<gui::CGUISkin*>(environment->getSkin())->setSpriteBank(bank.get());
    constexpr auto UL = gui::EGUIA_UPPERLEFT;
    constexpr auto LR = gui::EGUIA_LOWERRIGHT;
    const struct {
        bool horizontal;
        recti bar;
        recti up, down;
        // In the order left, right, top, bottom. Along the bar both edges of an arrow are tied to
        // the same end, so it keeps its length when the bar is resized; across the bar the edges
        // are tied to opposite sides, so it stretches with the thickness.
        gui::EElementAlignment upAlign[4], downAlign[4];
        // The skin's cursor icons: left and right across, up and down along.
        s32 upIcon, downIcon;
    } cases[] = {
        {true, {0, 0, 120, 16}, {0, 0, 16, 16}, {104, 0, 120, 16}, {UL, UL, UL, LR}, {LR, LR, UL, LR}, 231, 232},
        {false, {0, 0, 16, 120}, {0, 0, 16, 16}, {0, 104, 16, 120}, {UL, LR, UL, UL}, {UL, LR, LR, LR}, 229, 230},
    };
    for (const auto& c : cases) {
        gui::CGUIScrollBar* bar = makeBar(c.horizontal, c.bar);
        gui::CGUIButton* up = bar->getUpButton();
        gui::CGUIButton* down = bar->getDownButton();
        EXPECT_EQ(up->getRelativePosition(), c.up);
        EXPECT_EQ(down->getRelativePosition(), c.down);
        const gui::EElementAlignment upAlign[4] = {up->getAlignLeft(), up->getAlignRight(), up->getAlignTop(),
                                                   up->getAlignBottom()};
        const gui::EElementAlignment downAlign[4] = {down->getAlignLeft(), down->getAlignRight(), down->getAlignTop(),
                                                     down->getAlignBottom()};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(upAlign[i], c.upAlign[i]) << c.horizontal << " " << i;
            EXPECT_EQ(downAlign[i], c.downAlign[i]) << c.horizontal << " " << i;
        }
        // The up arrow is checked in its raised state and the down arrow in its pressed one, so
        // both states are seen to carry an icon.
        EXPECT_EQ(up->getSprite(gui::EGBS_BUTTON_UP).index, c.upIcon);
        EXPECT_EQ(down->getSprite(gui::EGBS_BUTTON_DOWN).index, c.downIcon);
        EXPECT_EQ(up->getSpriteBank(), bank.get());
    }
}

TEST_F(GUIScrollBarTest, SettersClampAndFallBack)
{
    gui::CGUIScrollBar* bar = makeBar(true, recti(0, 0, 100, 10));
    using Check = std::function<void(gui::CGUIScrollBar*)>;
    // The cases share one bar and run in order. The third brings the maximum back to 100 after the
    // first two set it to 0, and the position cases need that; a new case that changes the maximum
    // must restore it, as the last one does.
    const struct {
        const char* name;
        Check check;
    } cases[] = {
        {"max 0 disables the arrows",
         [](gui::CGUIScrollBar* b) {
             b->setMax(0);
             EXPECT_EQ(b->getMax(), 0);
             EXPECT_FALSE(b->getUpButton()->isEnabled());
             EXPECT_FALSE(b->getDownButton()->isEnabled());
         }},
        {"a negative max gives 0",
         [](gui::CGUIScrollBar* b) {
             b->setMax(-5);
             EXPECT_EQ(b->getMax(), 0);
             EXPECT_FALSE(b->getUpButton()->isEnabled());
         }},
        {"a positive max enables them again",
         [](gui::CGUIScrollBar* b) {
             b->setMax(100);
             EXPECT_TRUE(b->getUpButton()->isEnabled());
             EXPECT_TRUE(b->getDownButton()->isEnabled());
         }},
        {"small step 0 gives 10",
         [](gui::CGUIScrollBar* b) {
             // Moves the step away from its default first, so that 10 afterwards can come only
             // from the fallback.
             b->setSmallStep(3);
             b->setSmallStep(0);
             EXPECT_EQ(b->getSmallStep(), 10);
         }},
        {"large step -1 gives 50",
         [](gui::CGUIScrollBar* b) {
             b->setLargeStep(7);
             b->setLargeStep(-1);
             EXPECT_EQ(b->getLargeStep(), 50);
         }},
        {"a position beyond the max gives the max",
         [](gui::CGUIScrollBar* b) {
             b->setPos(1000);
             EXPECT_EQ(b->getPos(), 100);
         }},
        {"a negative position gives 0",
         [](gui::CGUIScrollBar* b) {
             b->setPos(-3);
             EXPECT_EQ(b->getPos(), 0);
         }},
        {"a smaller max clamps the position",
         [](gui::CGUIScrollBar* b) {
             b->setPos(80);
             // Lowering the maximum below the position pulls the position down with it, from 80 to
             // 30, so it does not stay out of range.
             b->setMax(30);
             EXPECT_EQ(b->getPos(), 30);
             b->setMax(100);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(bar);
    }
}

struct SliderCase {
    const char* name;
    bool horizontal;
    recti bar;
    s32 max;
    s32 pos;
    recti slider;  // absolute, after drawing
};

// With L = 100 and t = 10 the travel is 70, and the slider starts at 10 + 70 * pos / max: 10 for
// 0, 45 for 50 and 80 for 100. The moved bar adds its corner, 20 + 80 = 100.
const SliderCase kSliderCases[] = {
    {"HorizontalAtZero", true, {0, 0, 100, 10}, 100, 0, {10, 0, 20, 10}},
    {"HorizontalAtTheMax", true, {0, 0, 100, 10}, 100, 100, {80, 0, 90, 10}},
    {"HorizontalHalfway", true, {0, 0, 100, 10}, 100, 50, {45, 0, 55, 10}},
    {"VerticalAtTheMax", false, {0, 0, 10, 100}, 100, 100, {0, 80, 10, 90}},
    {"MovedByTheParentCorner", true, {20, 30, 120, 40}, 100, 100, {100, 30, 110, 40}},
    // No room beyond the arrows and the slider: it stays next to the up arrow.
    {"NoLongerThanThreeThicknesses", true, {0, 0, 30, 10}, 100, 100, {10, 0, 20, 10}},
    {"ShorterThanThreeThicknesses", true, {0, 0, 20, 10}, 100, 60, {10, 0, 20, 10}},
    // Without a maximum the whole bar is the tray.
    {"NoMaximumNoSlider", true, {0, 0, 100, 10}, 0, 0, {0, 0, 100, 10}},
};

class GUIScrollBarSlider : public GUIScrollBarTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(GUIScrollBarSlider, IsPlacedAlongTheBar)
{
    const SliderCase& c = GetParam();
    gui::CGUIScrollBar* bar = makeBar(c.horizontal, c.bar);
    // The maximum goes first, because setPos clamps to the one in force.
    bar->setMax(c.max);
    bar->setPos(c.pos);
    driver->fills.clear();
    // Places the slider: its rectangle is read only after this call.
    bar->draw();
    EXPECT_EQ(bar->getSliderRect(), c.slider);
    gui::IGUISkin* skin = environment->getSkin();
    ASSERT_GE(driver->fills.size(), 1u);
    EXPECT_EQ(driver->fills[0], (guitest::SFill{c.bar, skin->getColor(gui::IGUISkin::kScrollBarColor).color}));
    // The slider's raised pane, then the two arrows' panes: four fills each,
    // the first over the whole pane in "3DDarkShadow".
    const bool slider = c.max != 0;
    // One fill for the tray and four for each pane: 1 + 3 * 4 = 13 with a slider, 1 + 2 * 4 = 9
    // without.
    ASSERT_EQ(driver->fills.size(), slider ? 13u : 9u);
    if (slider) {
        EXPECT_EQ(driver->fills[1], (guitest::SFill{c.slider, skin->getColor(gui::IGUISkin::kDarkShadowColor).color}));
    }
}

// The case names become part of the test names, so they must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GUIScrollBarSlider, ::testing::ValuesIn(kSliderCases),
                         [](const ::testing::TestParamInfo<SliderCase>& info) { return info.param.name; });

TEST_F(GUIScrollBarTest, APointerOnAShortBarMeansPositionZero)
{
    // With t = 10 the travel L - 3t is 0, -10 and -25 for these lengths. There is nothing to
    // divide by or the sign would flip, so the answer is 0 wherever the pointer is.
    for (const s32 length : {30, 20, 5}) {
        gui::CGUIScrollBar* bar = makeBar(true, recti(0, 0, length, 10));
        for (const s32 x : {-100, 0, 15, 25, 300}) {
            EXPECT_EQ(bar->getPosFromMousePos(vector2di(x, 5)), 0) << length << " " << x;
        }
    }
    // On a long one it is not clamped; setPos clamps it.
    gui::CGUIScrollBar* bar = makeBar(false, recti(0, 0, 10, 100));
    // Here the travel is 70 and the middle of the slider starts at 15. So 50 gives 35 / 70 of 100,
    // 5 gives -10 / 70, cut to -14, and 32000 gives 31985 / 70, cut to 45692.
    EXPECT_EQ(bar->getPosFromMousePos(vector2di(5, 15)), 0);
    EXPECT_EQ(bar->getPosFromMousePos(vector2di(5, 50)), 50);
    EXPECT_EQ(bar->getPosFromMousePos(vector2di(5, 5)), -14);
    EXPECT_EQ(bar->getPosFromMousePos(vector2di(5, 32000)), 45692);
}

TEST_F(GUIScrollBarTest, TheArrowsMoveByTheSmallStepAndAlwaysReport)
{
    gui::CGUIScrollBar* bar = makeBar(true, recti(0, 0, 100, 10));
    click(bar->getUpButton());
    EXPECT_EQ(bar->getPos(), 0);
    // The position was already 0 and did not move, yet the click is reported, unlike a key press
    // that changes nothing.
    EXPECT_EQ(reports(), 1);
    // The notice names the bar as its caller, not the arrow that was clicked.
    EXPECT_EQ(parent->heard.back().caller, bar);
    click(bar->getDownButton());
    click(bar->getDownButton());
    EXPECT_EQ(bar->getPos(), 20);
    EXPECT_EQ(reports(), 3);
    click(bar->getUpButton());
    EXPECT_EQ(bar->getPos(), 10);
}

TEST_F(GUIScrollBarTest, KeysMoveItAndReportOnlyAChange)
{
    gui::CGUIScrollBar* bar = makeBar(true, recti(0, 0, 100, 10));
    bar->setMax(200);
    // The steps build on each other, starting from 0. Up, Left and Page Up lower the position, by
    // 10 or by 50; their opposites raise it. At either end a key is still consumed but sends no
    // report.
    const struct {
        int key;
        s32 pos;
        bool reported;
    } steps[] = {
        {gui::kKeyHome, 0, false},       {gui::kKeyEnd, 200, true},   {gui::kKeyEnd, 200, false},
        {gui::kKeyUp, 190, true},        {gui::kKeyLeft, 180, true},  {gui::kKeyPageUp, 130, true},
        {gui::kKeyPageDown, 180, true},  {gui::kKeyRight, 190, true}, {gui::kKeyDown, 200, true},
        {gui::kKeyPageDown, 200, false}, {gui::kKeyHome, 0, true},    {gui::kKeyHome, 0, false},
    };
    for (const auto& step : steps) {
        const int before = reports();
        EXPECT_TRUE(key(bar, zkf::IET_KEY_PRESSED, step.key));
        EXPECT_EQ(bar->getPos(), step.pos) << step.key;
        EXPECT_EQ(reports() - before, step.reported ? 1 : 0) << step.key;
    }
    // Other keys go on to the parent.
    EXPECT_FALSE(key(bar, zkf::IET_KEY_PRESSED, 30));
    EXPECT_EQ(parent->inputEvents, 1);
}

TEST_F(GUIScrollBarTest, TheWheelActsOnlyWithTheFocus)
{
    gui::CGUIScrollBar* bar = makeBar(true, recti(0, 0, 100, 10));
    bar->setPos(50);
    // Without the focus the event is not consumed, and the position stays as it was.
    EXPECT_FALSE(mouse(bar, zkf::IET_MOUSE_WHEEL, -1, 5, 5, -1.0f));
    EXPECT_EQ(bar->getPos(), 50);
    EXPECT_EQ(reports(), 0);
    ASSERT_TRUE(environment->setFocus(bar));
    EXPECT_TRUE(mouse(bar, zkf::IET_MOUSE_WHEEL, -1, 5, 5, -1.0f));
    EXPECT_EQ(bar->getPos(), 60);
    // The fraction is dropped before the step is applied: 2.7 counts as 2 notches of 10, from 60
    // to 40. A negative delta raises the position.
    EXPECT_TRUE(mouse(bar, zkf::IET_MOUSE_WHEEL, -1, 5, 5, 2.7f));
    EXPECT_EQ(bar->getPos(), 40);
    // A wild delta neither overflows nor leaves the range.
    EXPECT_TRUE(mouse(bar, zkf::IET_MOUSE_WHEEL, -1, 5, 5, -1e30f));
    EXPECT_EQ(bar->getPos(), 100);
    EXPECT_EQ(reports(), 3);
}

TEST_F(GUIScrollBarTest, TheTrayHeldFarAwayStepsEveryTwoHundredMilliseconds)
{
    // t = 20, L = 400: a pointer at x = 350 means (350 - 30) / 340 of 1000.
    gui::CGUIScrollBar* bar = makeBar(true, recti(0, 0, 400, 20));
    bar->setMax(1000);
    bar->draw();  // places the slider at 20 to 40
    ASSERT_TRUE(mouse(bar, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 350, 10));
    // 320 / 340 of 1000 is 941.2, cut to 941. The press only sets this goal; the position moves in
    // draw().
    EXPECT_EQ(bar->getDesiredPos(), 941);
    EXPECT_EQ(bar->getPos(), 0);
    bar->draw();  // the first step comes at once
    EXPECT_EQ(bar->getPos(), 50);
    // A step needs more than 200 ms since the last one, so 200 does nothing and one more
    // millisecond brings it. Seventeen steps of 50 lead from 50 to 900.
    for (s32 expected = 100; expected <= 900; expected += 50) {
        advance(200);
        bar->draw();
        EXPECT_EQ(bar->getPos(), expected - 50) << "not yet at 200 ms";
        advance(1);
        bar->draw();
        EXPECT_EQ(bar->getPos(), expected);
    }
    advance(201);
    bar->draw();
    // A full step would reach 950, so the last one is cut short at the goal.
    EXPECT_EQ(bar->getPos(), 941);
    // The first step, the seventeen of the loop and the shortened one make 19. At the goal the
    // repeat goes quiet, so a later draw adds no report.
    EXPECT_EQ(reports(), 19);
    advance(201);
    bar->draw();
    EXPECT_EQ(reports(), 19);
    // Leaving the bar stops the repeat; the release ends the drag.
    EXPECT_TRUE(mouse(bar, zkf::IET_MOUSE_MOVED, -1, 100, 100));
    EXPECT_TRUE(mouse(bar, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 100, 100));
    EXPECT_FALSE(bar->isDragging());
}

TEST_F(GUIScrollBarTest, DraggingTheSliderSetsThePosition)
{
    gui::CGUIScrollBar* bar = makeBar(true, recti(0, 0, 100, 10));
    bar->draw();  // the slider at 10 to 20
    // 15 is the middle of the slider, which stands for position 0, so the press itself changes
    // nothing and the first report comes from the move.
    ASSERT_TRUE(mouse(bar, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 15, 5));
    EXPECT_TRUE(bar->isDragging());
    // (50 - 15) / 70 of 100.
    EXPECT_TRUE(mouse(bar, zkf::IET_MOUSE_MOVED, -1, 50, 5));
    EXPECT_EQ(bar->getPos(), 50);
    EXPECT_EQ(reports(), 1);
    // Outside the bar the slider still follows along its axis.
    EXPECT_TRUE(mouse(bar, zkf::IET_MOUSE_MOVED, -1, 200, 80));
    // (200 - 15) / 70 of 100 is 264, which is clamped to the maximum.
    EXPECT_EQ(bar->getPos(), 100);
    EXPECT_TRUE(mouse(bar, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 200, 80));
    EXPECT_FALSE(bar->isDragging());
    // The two moves made the two reports; the release added none.
    EXPECT_EQ(reports(), 2);
    // Without a drag, moves go to the parent.
    EXPECT_FALSE(mouse(bar, zkf::IET_MOUSE_MOVED, -1, 30, 5));
    EXPECT_EQ(bar->getPos(), 100);
}

TEST_F(GUIScrollBarTest, TheFiveAttributesRoundTrip)
{
    gui::CGUIScrollBar* bar = makeBar(false, recti(0, 0, 16, 200));
    // The maximum is raised before the position, or 120 would be clamped to the default 100. The
    // values set here all differ from the defaults, so the copy cannot match by chance.
    bar->setMax(300);
    bar->setPos(120);
    bar->setSmallStep(3);
    bar->setLargeStep(30);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    bar->serializeAttributes(attributes.get());
    // The element's own 17 attributes come first and the bar's five follow, which is why their
    // names are looked up from index 17.
    ASSERT_EQ(attributes->getAttributeCount(), 17 + 5);
    const char* const names[] = {"Horizontal", "Value", "Max", "SmallStep", "LargeStep"};
    for (s32 i = 0; i < 5; ++i) {
        EXPECT_STREQ(attributes->getAttributeName(17 + i), names[i]);
    }
    // Made directly, so that m_Bar goes on holding the source bar. The returned handle ends with
    // this statement, and the parent's reference keeps the copy alive.
    gui::CGUIScrollBar* copy =
        static_cast<gui::CGUIScrollBar*>(environment->addScrollBar(true, recti(0, 0, 50, 10), parent.get()).get());
    copy->deserializeAttributes(attributes.get());
    EXPECT_FALSE(copy->isHorizontal());
    EXPECT_EQ(copy->getMax(), 300);
    // The copy began with a maximum of 100, so 120 survives only if the new maximum is in force
    // before the position is clamped, although Value is written ahead of Max.
    EXPECT_EQ(copy->getPos(), 120);
    EXPECT_EQ(copy->getSmallStep(), 3);
    EXPECT_EQ(copy->getLargeStep(), 30);
    EXPECT_EQ(copy->getRelativePosition(), recti(0, 0, 16, 200));
    // The arrows follow the new orientation.
    EXPECT_EQ(copy->getDownButton()->getRelativePosition(), recti(0, 184, 16, 200));
}

}  // namespace
