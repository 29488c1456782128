/*
 * Checks that a modal screen stretches over its parent, keeps the focus among its own descendants
 * and passes input upward while still reporting it as handled. The fixture supplies the
 * environment, a parent that records what it hears and a driver that records fills, so results are
 * read back from those records. Time is virtual and moves through advance(), which makes the
 * blinking exact to the millisecond. A screen does not outlast its children: taking out the last
 * one unlinks it, and closing a modal window takes its screen along.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUIModalScreen.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/io/CAttributes.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::vector2di;

// A modal screen that counts its destruction.
class CountedModalScreen : public gui::CGUIModalScreen {
public:
    CountedModalScreen(gui::IGUIEnvironment* environment, gui::IGUIElement* parent, int& destroyed)
        : gui::CGUIModalScreen(environment, parent, -1), m_Destroyed(destroyed)
    {
    }
    ~CountedModalScreen() override { ++m_Destroyed; }

private:
    // Held by reference, so the counter must outlive the screen: the destructor writes to it.
    int& m_Destroyed;
};

using GUIModalScreenTest = guitest::ElementTest;

TEST_F(GUIModalScreenTest, AModalWindowSitsInAModalScreenCoveringItsParent)
{
    const auto inner = new guitest::RecordingParent(environment.get(), parent.get(), recti(50, 40, 250, 240));
    const auto window = environment->addWindow(recti(10, 10, 110, 60), true, L"modal", inner);
    ASSERT_TRUE(window);
    gui::IGUIElement* screen = window->getParent();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getType(), gui::EGUIET_MODAL_SCREEN);
    EXPECT_STREQ(screen->getTypeName(), "modalScreen");
    EXPECT_EQ(screen->getParent(), inner);
    EXPECT_EQ(screen->getID(), -1);
    EXPECT_TRUE(screen->isTabGroup());
    // The inner parent is 200 by 200, and the screen fills it from its own corner. Absolute
    // positions add that parent's corner (50, 40), which takes the window's (10, 10) to (60, 50).
    EXPECT_EQ(screen->getRelativePosition(), recti(0, 0, 200, 200));
    EXPECT_EQ(screen->getAbsolutePosition(), recti(50, 40, 250, 240));
    EXPECT_EQ(window->getAbsolutePosition(), recti(60, 50, 160, 100));
    EXPECT_EQ(environment->getFocus(), window);
    // It follows the parent's size.
    inner->setDesiredRect(recti(50, 40, 350, 140));
    EXPECT_EQ(screen->getRelativePosition(), recti(0, 0, 300, 100));
    // A modal screen of its own under the root.
    const auto alone = environment->addModalScreen(nullptr);
    EXPECT_EQ(alone->getParent(), environment.get());
    EXPECT_EQ(alone->getAbsolutePosition(), recti(0, 0, 400, 300));
}

TEST_F(GUIModalScreenTest, AChildAddedGetsTheFocus)
{
    const auto screen = environment->addModalScreen(parent.get());
    const auto first = environment->addButton(recti(10, 10, 50, 30), screen.get());
    EXPECT_EQ(environment->getFocus(), first);
    const auto second = environment->addButton(recti(10, 40, 50, 60), screen.get());
    EXPECT_EQ(environment->getFocus(), second);
    // Focus moves freely inside.
    EXPECT_TRUE(environment->setFocus(first));
    // The screen itself counts as inside, so it may take the focus back from its own child.
    EXPECT_TRUE(environment->setFocus(screen));
}

// Whether the blinking frame is drawn `offset` virtual milliseconds after a
// refused focus change at a time that is a multiple of 70.
struct BlinkCase {
    u32 offset;
    bool frame;
};

TEST_F(GUIModalScreenTest, AClickBesideItsChildrenIsRefusedAndBlinksTheirFrames)
{
    const auto outside = environment->addButton(recti(300, 250, 350, 280), parent.get());
    const auto screen = environment->addModalScreen(parent.get());
    const auto window = environment->addWindow(recti(100, 100, 200, 150), false, nullptr, screen.get());
    ASSERT_EQ(environment->getFocus(), window);
    // The frame shows while the time divided by 70 is odd. Here 10010 / 70 = 143, so it is visible
    // from the moment of the refusal; an even quotient would begin with a gap.
    advance(10);  // 10010, a multiple of 70 with an odd quotient
    const u32 refused = os::Timer::getTime();
    ASSERT_EQ(refused % 70, 0u);
    EXPECT_FALSE(environment->setFocus(outside));
    EXPECT_EQ(environment->getFocus(), window);
    auto* modal = static_cast<gui::CGUIModalScreen*>(screen.get());
    EXPECT_EQ(modal->getMouseDownTime(), refused);

    // The window's rectangle grown by one pixel on each side.
    const guitest::SFill frame{recti(99, 99, 201, 151),
                               environment->getSkin()->getColor(gui::IGUISkin::kHighlightColor).color};
    // The quotient is 143 up to offset 69, then 144 from 70, 145 from 140, 146 from 210 and 147
    // from 280. Offset 300 still falls in 147, an odd one, but the blinking has ended by then; 420
    // gives 149 and stays dark for the same reason.
    const BlinkCase cases[] = {{0, true},    {69, true},  {70, false}, {139, false}, {140, true}, {209, true},
                               {210, false}, {280, true}, {299, true}, {300, false}, {420, false}};
    u32 now = refused;
    for (const BlinkCase& c : cases) {
        // The offsets must ascend, because this unsigned difference would wrap on a step back.
        advance(refused + c.offset - now);
        now = refused + c.offset;
        driver->fills.clear();
        screen->draw();
        const bool drawn = std::find(driver->fills.begin(), driver->fills.end(), frame) != driver->fills.end();
        EXPECT_EQ(drawn, c.frame) << c.offset;
        // Drawn before the window, which covers all but its one-pixel edge.
        if (drawn) {
            EXPECT_EQ(driver->fills.front(), frame);
        }
    }

    // A press on the screen beside the window restarts the blinking; the
    // focus stays inside.
    advance(1000);
    EXPECT_TRUE(dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 20, 20));
    EXPECT_EQ(modal->getMouseDownTime(), os::Timer::getTime());
    // The press may leave the focus on the screen or on something below it; both count as inside.
    EXPECT_TRUE(screen->isAncestorOf(environment->getFocus().get()) || environment->getFocus() == screen);
    // Without a skin it draws nothing, not even its children.
    environment->setSkin(nullptr);
    driver->fills.clear();
    screen->draw();
    EXPECT_TRUE(driver->fills.empty());
}

TEST_F(GUIModalScreenTest, InputReachingItGoesToTheParentAndIsConsumed)
{
    const auto screen = environment->addModalScreen(parent.get());
    const auto child = environment->addButton(recti(10, 10, 50, 30), screen.get());
    EXPECT_TRUE(key(screen.get(), zkf::IET_KEY_PRESSED, 30));
    EXPECT_TRUE(mouse(screen.get(), zkf::IET_MOUSE_MOVED, -1, 5, 5));
    EXPECT_TRUE(mouse(screen.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_RIGHT, 5, 5));
    // The three events were each forwarded once: consuming them does not hide them from the
    // parent.
    EXPECT_EQ(parent->inputEvents, 3);
    // The GUI notices of its children go up too, and are consumed.
    EXPECT_TRUE(key(child.get(), zkf::IET_KEY_PRESSED, gui::kKeyEnter));
    EXPECT_TRUE(key(child.get(), zkf::IET_KEY_RELEASED, gui::kKeyEnter));
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::GUI_BUTTON_CLICKED});
    // A close notice gets the parent's own answer.
    GUIEvent closed;
    closed.Caller = child.get();
    closed.EventType = gui::GUI_ELEMENT_CLOSED;
    // The parent does not consume this type yet, so its false comes back through the screen. After
    // the insert below, the same event returns true.
    EXPECT_FALSE(screen->OnEvent(closed));
    parent->consumed.insert(gui::GUI_ELEMENT_CLOSED);
    EXPECT_TRUE(screen->OnEvent(closed));
}

TEST_F(GUIModalScreenTest, TheLastChildLeavingFreesAScreenHeldOnlyByItsParent)
{
    int destroyed = 0;
    gui::IGUIElement* first = nullptr;
    gui::IGUIElement* second = nullptr;
    {
        // The end of this scope drops the handle and leaves the parent's reference as the last
        // one. The raw button pointers stay usable, since the screen still holds both children.
        boost::intrusive_ptr<CountedModalScreen> screen(
            new CountedModalScreen(environment.get(), parent.get(), destroyed));
        first = environment->addButton(recti(10, 10, 50, 30), screen.get()).get();
        second = environment->addButton(recti(10, 40, 50, 60), screen.get()).get();
    }
    first->removeFromParent();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(parent->getChildren().size(), 1u);
    // The screen is unlinked, and freed, inside its own removeChild.
    second->removeFromParent();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(parent->getChildren().empty());
}

TEST_F(GUIModalScreenTest, ClosingAModalWindowRemovesItsScreen)
{
    const auto window = environment->addWindow(recti(10, 10, 110, 60), true, nullptr, parent.get());
    gui::IGUIElement* close = window->getCloseButton().get();
    // Enter pressed and released on the button clicks it. The window then leaves its screen, which
    // is left without children and drops out of the parent in turn.
    key(close, zkf::IET_KEY_PRESSED, gui::kKeyEnter);
    key(close, zkf::IET_KEY_RELEASED, gui::kKeyEnter);
    EXPECT_EQ(window->getParent(), nullptr);
    EXPECT_TRUE(parent->getChildren().empty());
    // The click of the close button is not among the notices: the parent hears of the close alone.
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::GUI_ELEMENT_CLOSED});
}

TEST_F(GUIModalScreenTest, ItWritesAndReadsNoAttributes)
{
    const auto screen = environment->addModalScreen(parent.get());
    environment->addButton(recti(10, 10, 50, 30), screen.get());
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    screen->serializeAttributes(attributes.get());
    EXPECT_EQ(attributes->getAttributeCount(), 0);
    // Both values differ from the screen's state, an ID of -1 and visible, so reading either would
    // show in the checks below.
    attributes->addInt("Id", 9);
    attributes->addBool("Visible", false);
    screen->deserializeAttributes(attributes.get());
    EXPECT_EQ(screen->getID(), -1);
    EXPECT_TRUE(screen->isVisible());
}

}  // namespace
