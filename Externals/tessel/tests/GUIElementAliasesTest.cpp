/*
 * Pins the numeric values of the event kinds at compile time, then runs element operations under
 * their second names on a small tree: two siblings below the fixture's parent and one child inside
 * the first. Each call is checked through the state it shares with the other operations, so a
 * second name with behaviour of its own would show.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/EGUIEventType.h"

namespace {

using namespace tessel;
using guitest::ElementTest;
using guitest::recti;
using guitest::vector2di;

// The event kinds' second names share the values of the landed ones.
static_assert(gui::EGEK_FOCUS_LOST == 0 && gui::EGEK_FOCUSED == 1 && gui::EGEK_BUTTON_CLICKED == 5);
static_assert(gui::EGEK_SCROLL_BAR_CHANGED == 6 && gui::EGEK_CHECK_BOX_CHANGED == 7);
static_assert(gui::EGEK_LIST_BOX_CHANGED == 8 && gui::EGEK_LIST_BOX_SELECTED_AGAIN == 9);
static_assert(gui::EGEK_DIALOG_ACCEPTED == gui::GUI_DIALOG_CONFIRMED && gui::EGEK_DIALOG_CANCELLED == 11);
static_assert(gui::EGEK_MESSAGEBOX_YES == gui::GUI_MESSAGE_BOX_YES && gui::EGEK_MESSAGEBOX_NO == 13);
static_assert(gui::EGEK_MESSAGEBOX_OK == 14 && gui::EGEK_MESSAGEBOX_CANCEL == 15 && gui::EGEK_EDIT_BOX_ENTER == 16);
static_assert(gui::EGEK_TAB_CHANGED == 17 && gui::EGEK_MENU_ITEM_SELECTED == 18 && gui::EGEK_COMBO_BOX_CHANGED == 19);
static_assert(gui::EGEK_SPIN_BOX_CHANGED == 20 && gui::EGEK_TABLE_CHANGED == 21);
static_assert(gui::EGEK_TABLE_HEADER_CHANGED == 22 && gui::EGEK_TABLE_SELECTED_AGAIN == 23);
// Both names denote one type, so values pass between them without a cast, and overloads on the two
// would clash.
static_assert(std::is_same_v<gui::E_GUI_EVENT_KIND, gui::EGUIEventType>);

// Counts layout updates, so the alias is seen to reach an override.
class LayoutCounter : public gui::IGUIElement {
public:
    using IGUIElement::IGUIElement;
    void updateLayout() override
    {
        ++layouts;
        // The base still does the layout, so counting leaves the element's position as it would be
        // otherwise.
        IGUIElement::updateLayout();
    }
    int layouts = 0;
};

class GUIElementAliasesTest : public ElementTest {};

TEST_F(GUIElementAliasesTest, SecondNamesReachTheLandedOperations)
{
    boost::intrusive_ptr<LayoutCounter> a(
        new LayoutCounter(gui::EGUIET_UNKNOWN, environment.get(), parent.get(), 1, recti(10, 10, 50, 50)));
    boost::intrusive_ptr<LayoutCounter> b(
        new LayoutCounter(gui::EGUIET_UNKNOWN, environment.get(), parent.get(), 2, recti(20, 20, 60, 60)));
    boost::intrusive_ptr<gui::IGUIElement> inner(
        new gui::IGUIElement(gui::EGUIET_UNKNOWN, environment.get(), a.get(), 3, recti(1, 1, 5, 5)));

    // Adding the inner element may already have caused a layout, so only the difference is
    // checked.
    const int before = a->layouts;
    a->updateAbsolutePosition();
    EXPECT_EQ(a->layouts, before + 1);

    EXPECT_TRUE(a->isPointInside(vector2di(10, 10)));
    // x 10 is the first column inside, and 9 is just outside.
    EXPECT_FALSE(a->isPointInside(vector2di(9, 30)));

    EXPECT_TRUE(parent->bringToFront(a.get()));
    // The front is the end of the child list. An element that is not a direct child is refused.
    EXPECT_EQ(parent->getChildren().back(), a);
    EXPECT_FALSE(parent->bringToFront(inner.get()));

    inner->setSubElement(true);
    EXPECT_TRUE(inner->isInternalPart());

    // Descent is followed through more than one level: the parent holds it only by way of the
    // first sibling.
    EXPECT_TRUE(parent->isMyChild(inner.get()));
    EXPECT_TRUE(a->isMyChild(inner.get()));
    EXPECT_FALSE(b->isMyChild(inner.get()));

    // The test's own pointer keeps the element alive after its parent lets go, so it can still be
    // asked for its parent.
    inner->remove();
    EXPECT_EQ(inner->getParent(), nullptr);
    EXPECT_TRUE(a->getChildren().empty());
}

}  // namespace
