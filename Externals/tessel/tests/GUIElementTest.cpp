/*
 * Exercises the base GUI element by itself, from layout and clipping to tab order and stored
 * attributes. The elements are built without an environment, so what the tests see comes from the
 * tree alone. A new rectangle or flag on one element affects those below it, and the tests then
 * read back rectangles, clip areas or the element under a point. Hit testing is checked on a small
 * fixed tree and again on a random one, against a plain recursive walk. Counted handles sit beside
 * the links of the tree, so a test can unlink an element and still inspect it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElement.h"
#include "tessel/io/CAttributes.h"

namespace {

using namespace tessel;
using core::recti;
using core::vector2di;
using gui::EElementAlignment;
using gui::IGUIElement;
using Element = boost::intrusive_ptr<IGUIElement>;

// The new element links itself under `parent` while it is constructed, so callers need no
// addChild(); a null parent makes a root.
Element MakeElement(IGUIElement* parent, const recti& rectangle, s32 id = -1)
{
    return new IGUIElement(gui::EGUIET_UNKNOWN, nullptr, parent, id, rectangle);
}

// One row of the layout test: the child's starting rectangle, an alignment for each edge, size
// limits and the amount by which the parent then grows.
struct LayoutCase {
    const char* name;
    recti child;
    EElementAlignment left, right, top, bottom;
    vector2di minSize;
    // A component of 0 sets no limit on that axis, which is how a row can bound the width only.
    vector2di maxSize;
    vector2di growth;  // of the 200 x 100 parent
    recti expected;    // the child's relative rectangle afterwards
};

constexpr auto UL = gui::EGUIA_UPPERLEFT;
constexpr auto LR = gui::EGUIA_LOWERRIGHT;
constexpr auto CE = gui::EGUIA_CENTER;
constexpr auto SC = gui::EGUIA_SCALE;

// Worked rows, for a parent going from 200 x 100 to 300 x 140: a scaled left edge at 20 is a tenth
// of the width and moves to 30, and a centred one at 10 moves by half of 100 to 60. With a growth
// of -3 the half is -1, not -2, so 10 becomes 9. A minimum width of 40 against a maximum of 20
// gives 20.
const LayoutCase kLayoutCases[] = {
    {"MinSizeWidensAZeroWidthRect", {10, 10, 10, 30}, UL, UL, UL, UL, {1, 1}, {0, 0}, {0, 0}, {10, 10, 11, 30}},
    {"MaxSizeLimitsOnlyTheWidth", {0, 0, 200, 300}, UL, UL, UL, UL, {1, 1}, {50, 0}, {0, 0}, {0, 0, 50, 300}},
    {"MaxWinsOverMin", {0, 0, 30, 10}, UL, UL, UL, UL, {40, 1}, {20, 0}, {0, 0}, {0, 0, 20, 10}},
    {"LowerRightKeepsItsDistances",
     {150, 60, 190, 90},
     LR,
     LR,
     LR,
     LR,
     {1, 1},
     {0, 0},
     {100, 40},
     {250, 100, 290, 130}},
    {"CenterMovesByHalfTheGrowth", {10, 10, 50, 50}, CE, CE, CE, CE, {1, 1}, {0, 0}, {100, 40}, {60, 30, 100, 70}},
    {"ScaleKeepsTheFractions", {20, 10, 100, 50}, SC, SC, SC, SC, {1, 1}, {0, 0}, {100, 40}, {30, 14, 150, 70}},
    {"AnOddShrinkTruncatesTowardZero", {10, 10, 50, 50}, CE, CE, UL, UL, {1, 1}, {0, 0}, {-3, 0}, {9, 10, 49, 50}},
    {"RightAndBottomFollowAlone", {10, 10, 50, 50}, UL, LR, UL, LR, {1, 1}, {0, 0}, {100, 40}, {10, 10, 150, 90}},
    {"ReversedEdgesAreSwapped", {50, 40, 10, 20}, UL, UL, UL, UL, {1, 1}, {0, 0}, {0, 0}, {10, 20, 50, 40}},
};

class GUIElementLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GUIElementLayout, FollowsTheParent)
{
    const LayoutCase& c = GetParam();
    Element parent = MakeElement(nullptr, recti(0, 0, 200, 100));
    Element child = MakeElement(parent.get(), c.child);
    child->setAlignment(c.left, c.right, c.top, c.bottom);
    child->setMinSize(c.minSize);
    child->setMaxSize(c.maxSize);
    // Resizing the parent makes the child follow, so its alignment and limits are put in place
    // first. Rows without growth set the same size once more and show just the limits or the
    // swapping of edges.
    parent->setDesiredRect(recti(0, 0, 200 + c.growth.X, 100 + c.growth.Y));
    EXPECT_EQ(child->getRelativePosition(), c.expected);
    EXPECT_EQ(child->getAbsolutePosition(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GUIElementLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(GUIElementTest, ClippingFollowsTheParentTheRootOrNothing)
{
    Element root = MakeElement(nullptr, recti(0, 0, 200, 100));
    Element parent = MakeElement(root.get(), recti(50, 50, 100, 80));
    // Relative to a parent at 50,50 this becomes 30,30 to 150,150, which sticks out of the parent
    // on all four sides and out of the 100 high root at the bottom.
    Element child = MakeElement(parent.get(), recti(-20, -20, 100, 100));
    EXPECT_EQ(child->getAbsolutePosition(), recti(30, 30, 150, 150));
    EXPECT_EQ(child->getAbsoluteClippingRect(), recti(50, 50, 100, 80));
    child->setNotClipped(true);
    EXPECT_EQ(child->getAbsoluteClippingRect(), recti(30, 30, 150, 100));
    child->setIgnoreAllClipping(true);
    EXPECT_EQ(child->getAbsoluteClippingRect(), recti(30, 30, 150, 150));
    // Outside its clip rectangle nothing is hit, though inside the element.
    child->setIgnoreAllClipping(false);
    child->setNotClipped(false);
    EXPECT_FALSE(child->containsPoint(vector2di(40, 40)));
    EXPECT_TRUE(child->containsPoint(vector2di(100, 80)));  // edges included
}

TEST(GUIElementTest, HitTestingPrefersLaterSiblingsAndSkipsHiddenSubtrees)
{
    Element root = MakeElement(nullptr, recti(0, 0, 200, 100));
    Element first = MakeElement(root.get(), recti(10, 10, 60, 60), 1);
    Element second = MakeElement(root.get(), recti(40, 40, 90, 90), 2);
    // Covers 40,40 to 50,50 in absolute terms, so at 45,45 three elements overlap above the root,
    // and the child of the later sibling wins.
    Element inner = MakeElement(second.get(), recti(0, 0, 10, 10), 3);
    EXPECT_EQ(root->findElementAt(vector2di(45, 45)), inner);
    EXPECT_EQ(root->findElementAt(vector2di(55, 55)), second);
    EXPECT_EQ(root->findElementAt(vector2di(20, 20)), first);
    EXPECT_EQ(root->findElementAt(vector2di(150, 20)), root);
    // Hiding takes `inner` out too, so 45,45 falls through to `first`, and 80,80, covered by
    // nothing else, to the root.
    second->setVisible(false);
    EXPECT_EQ(root->findElementAt(vector2di(45, 45)), first);
    EXPECT_EQ(root->findElementAt(vector2di(80, 80)), root);
    root->setVisible(false);
    EXPECT_EQ(root->findElementAt(vector2di(20, 20)), nullptr);
}

// The hit test as the element tree defines it: children from last to first,
// each answering for its own subtree, then the element itself.
IGUIElement* HitByDefinition(IGUIElement* element, const vector2di& point)
{
    // A hidden element ends the walk for its whole subtree, visible children included.
    if (!element->isVisible()) {
        return nullptr;
    }
    const auto& children = element->getChildren();
    // Counting down in the condition keeps the unsigned index from wrapping and skips the loop for
    // an element without children. The children are asked before this element's own rectangle is
    // looked at, because an unclipped child may lie outside it.
    for (size_t i = children.size(); i-- > 0;) {
        if (IGUIElement* found = HitByDefinition(children[i].get(), point)) {
            return found;
        }
    }
    return element->containsPoint(point) ? element : nullptr;
}

// Hit testing passes over subtrees away from the point; it answers as the
// full walk does after every kind of change that moves or clips elements:
// children sticking out of their parents, unclipped ones, ones moved to
// another parent before any layout, moved or resized ones, hidden ones,
// reversed rectangles and a whole tree moved.
TEST(GUIElementTest, HitTestingAnswersAsTheFullWalkAfterEveryChange)
{
    u32 seed = 2024;
    const auto next = [&seed](u32 below) {
        seed = seed * 1103515245u + 12345u;
        // Uses the upper half of the state, as the low bits of such a generator repeat quickly.
        // `below` must not be 0; the result runs from 0 to below - 1.
        return static_cast<s32>((seed >> 16) % below);
    };
    Element root = MakeElement(nullptr, recti(0, 0, 200, 160));
    std::vector<Element> all{root};
    const auto randomRect = [&next]() {
        // The corner may lie up to 20 outside the parent, and a width or height of 0 can come up.
        const s32 x = next(150) - 20;
        const s32 y = next(120) - 20;
        return recti(x, y, x + next(80), y + next(60));
    };
    const auto check = [&](const char* after) {
        // The grid begins and ends outside the root's area, giving 30 rows of 36 points, so misses
        // are compared as well as hits. A failed ASSERT leaves only this lambda; the steps after
        // it still run.
        for (s32 y = -25; y < 185; y += 7) {
            for (s32 x = -25; x < 225; x += 7) {
                const vector2di point(x, y);
                ASSERT_EQ(root->findElementAt(point).get(), HitByDefinition(root.get(), point))
                    << after << " at " << x << "," << y;
            }
        }
    };
    for (int i = 0; i < 60; ++i) {
        all.push_back(MakeElement(all[static_cast<size_t>(next(static_cast<u32>(all.size())))].get(), randomRect(), i));
    }
    check("building");
    for (int step = 0; step < 120; ++step) {
        IGUIElement* element = all[1 + static_cast<size_t>(next(static_cast<u32>(all.size() - 1)))].get();
        const char* what = "";
        switch (next(8)) {
        case 0:
            what = "unclipped";
            element->setNotClipped(next(2) == 0);
            break;
        case 1:
            what = "ignoring all clipping";
            element->setIgnoreAllClipping(next(2) == 0);
            break;
        case 2: {
            // Not below itself: a new parent outside its own subtree.
            IGUIElement* to = all[static_cast<size_t>(next(static_cast<u32>(all.size())))].get();
            // Hanging an element below itself would make a cycle, and the recursive walk would not
            // end. When the drawn parent is unsuitable the step changes nothing and is checked all
            // the same.
            if (to != element && !element->isAncestorOf(to)) {
                what = "moved to another parent";
                to->addChild(Element(element));
            }
            break;
        }
        case 3:
            what = "moved";
            element->move(vector2di(next(61) - 30, next(61) - 30));
            break;
        case 4:
            what = "given a new rectangle";
            element->setDesiredRect(randomRect());
            break;
        case 5:
            what = "given a reversed rectangle";
            // The left edge falls in 0 to 149 and the right in -40 to 109, so a rectangle drawn
            // here can be reversed on one axis, on both or on neither.
            element->setDesiredRect(recti(next(150), next(120), next(150) - 40, next(120) - 40));
            break;
        case 6:
            what = "hidden or shown";
            element->setVisible(!element->isVisible());
            break;
        default:
            what = "root moved";
            root->setDesiredRect(recti(next(40) - 20, next(40) - 20, 200, 160));
            break;
        }
        check(what);
    }
}

TEST(GUIElementTest, TreeLinksHoldOneReferencePerChild)
{
    Element a = MakeElement(nullptr, recti(0, 0, 100, 100));
    Element b = MakeElement(nullptr, recti(0, 0, 100, 100));
    Element child = MakeElement(a.get(), recti(10, 20, 30, 40), 7);
    // One reference is this test's handle, the other the parent's link.
    EXPECT_EQ(child->getReferenceCount(), 2);
    EXPECT_EQ(child->getParent(), a.get());
    b->addChild(child);  // moves it
    EXPECT_TRUE(a->getChildren().empty());
    EXPECT_EQ(b->getChildren().size(), 1u);
    EXPECT_TRUE(b->isAncestorOf(child.get()));
    EXPECT_FALSE(a->isAncestorOf(child.get()));
    EXPECT_EQ(b->findChildById(7), child);
    Element grandChild = MakeElement(child.get(), recti(0, 0, 1, 1), 8);
    EXPECT_EQ(b->findChildById(8), nullptr);
    EXPECT_EQ(b->findChildById(8, true), grandChild);
    Element other = MakeElement(b.get(), recti(0, 0, 1, 1), 9);
    EXPECT_TRUE(b->raiseChild(child));
    // Raising means moving to the end of the list, the place hit testing asks first.
    EXPECT_EQ(b->getChildren().back(), child);
    EXPECT_FALSE(b->raiseChild(a));
    child->removeFromParent();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getReferenceCount(), 1);
    b = nullptr;  // the parent goes first and unlinks its children
    // `other` outlives its parent through the handle here, so its parent pointer has to be
    // cleared.
    EXPECT_EQ(other->getParent(), nullptr);
}

TEST(GUIElementTest, TabOrdersAppendAndStayInsideTheirGroup)
{
    Element root = MakeElement(nullptr, recti(0, 0, 200, 100));
    root->setTabGroup(true);
    Element group = MakeElement(root.get(), recti(0, 0, 100, 100));
    group->setTabGroup(true);
    std::vector<Element> stops;
    for (int i = 0; i < 3; ++i) {
        stops.push_back(MakeElement(group.get(), recti(0, 0, 10, 10)));
        stops.back()->setTabStop(true);
        // -1 asks for the number after the highest in the group: with no ordered stops yet it
        // gives 1, then 2 and 3.
        stops.back()->setTabOrder(-1);
    }
    EXPECT_EQ(stops[0]->getTabOrder(), 1);
    EXPECT_EQ(stops[1]->getTabOrder(), 2);
    EXPECT_EQ(stops[2]->getTabOrder(), 3);
    EXPECT_EQ(stops[2]->findTabGroup(), group.get());

    // Under the root, the group's stops are not in the root's sequence.
    Element outside = MakeElement(root.get(), recti(0, 0, 10, 10));
    outside->setTabStop(true);
    outside->setTabOrder(5);
    Element first;
    Element closest;
    // Starting from 2, the root would want 3, but the stop with that order sits in the inner
    // group. The search offers 5 as the closest and returns false, since that is not the directly
    // following number.
    EXPECT_FALSE(root->findNextTabStop(2, false, false, first, closest));
    EXPECT_EQ(closest, outside);
    EXPECT_EQ(first, outside);
    first = closest = nullptr;
    EXPECT_TRUE(group->findNextTabStop(1, false, false, first, closest));
    EXPECT_EQ(closest, stops[1]);
    first = closest = nullptr;
    EXPECT_FALSE(group->findNextTabStop(3, false, false, first, closest));
    EXPECT_EQ(closest, nullptr);
    EXPECT_EQ(first, stops[0]);  // wraps around
}

TEST(GUIElementTest, AttributesRoundTrip)
{
    Element parent = MakeElement(nullptr, recti(0, 0, 200, 100));
    Element written = MakeElement(parent.get(), recti(1, 2, 30, 40), 42);
    written->setName("panel");
    written->setText(L"Caption \u00e9");
    written->setMinSize(vector2di(3, 4));
    written->setMaxSize(vector2di(50, 60));
    written->setNotClipped(true);
    written->setIgnoreAllClipping(true);
    written->setAlignment(gui::EGUIA_LOWERRIGHT, gui::EGUIA_CENTER, gui::EGUIA_SCALE, gui::EGUIA_LOWERRIGHT);
    written->setVisible(false);
    written->setEnabled(false);
    written->setTabStop(true);
    written->setTabGroup(true);
    written->setTabOrder(6);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    written->serializeAttributes(attributes.get());
    // One attribute for each property read back below: id, name, text, rectangle, two size limits,
    // two clipping switches, four alignments, visible, enabled and three tab settings.
    EXPECT_EQ(attributes->getAttributeCount(), 17);
    EXPECT_STREQ(attributes->getEnum("LeftAlign"), "lowerRight");

    Element read = MakeElement(parent.get(), recti(0, 0, 1, 1));
    read->deserializeAttributes(attributes.get());
    EXPECT_EQ(read->getID(), 42);
    EXPECT_STREQ(read->getName(), "panel");
    EXPECT_EQ(std::wstring(read->getText()), L"Caption \u00e9");
    EXPECT_EQ(read->getDesiredRect(), recti(1, 2, 30, 40));
    EXPECT_EQ(read->getMinSize(), vector2di(3, 4));
    EXPECT_EQ(read->getMaxSize(), vector2di(50, 60));
    EXPECT_TRUE(read->isNotClipped());
    EXPECT_TRUE(read->isIgnoringAllClipping());
    EXPECT_EQ(read->getAlignLeft(), gui::EGUIA_LOWERRIGHT);
    EXPECT_EQ(read->getAlignRight(), gui::EGUIA_CENTER);
    EXPECT_EQ(read->getAlignTop(), gui::EGUIA_SCALE);
    EXPECT_EQ(read->getAlignBottom(), gui::EGUIA_LOWERRIGHT);
    EXPECT_FALSE(read->isVisible());
    EXPECT_FALSE(read->isEnabled());
    EXPECT_TRUE(read->isTabStop());
    EXPECT_TRUE(read->isTabGroup());
    EXPECT_EQ(read->getTabOrder(), 6);

    // Absent attributes take the container's empty values.
    boost::intrusive_ptr<io::CAttributes> empty(new io::CAttributes());
    Element bare = MakeElement(parent.get(), recti(0, 0, 10, 10));
    bare->deserializeAttributes(empty.get());
    EXPECT_EQ(bare->getMinSize(), vector2di(1, 1));
    EXPECT_FALSE(bare->isVisible());
    EXPECT_EQ(bare->getAlignLeft(), -1);  // behaves as upper-left
    // The empty rectangle is widened to the minimum size of 1 x 1.
    EXPECT_EQ(bare->getRelativePosition(), recti(0, 0, 1, 1));
}

TEST(GUIElementTest, TextsAndTypeNames)
{
    struct {
        gui::EElementType type;
        const char* name;
    } const kinds[] = {
        {gui::EGUIET_BUTTON, "button"},          {gui::EGUIET_COLOR_SELECT_DIALOG, "colorSelectDialog"},
        {gui::EGUIET_STATIC_TEXT, "staticText"}, {gui::EGUIET_WINDOW, "window"},
        {gui::EGUIET_UNKNOWN, "unknown"},
    };
    for (const auto& kind : kinds) {
        Element element = new IGUIElement(kind.type, nullptr, nullptr, 0, recti());
        EXPECT_STREQ(element->getTypeName(), kind.name);
    }
    Element element = MakeElement(nullptr, recti());
    element->setText("A\xe9");  // bytes are Latin-1
    EXPECT_EQ(std::wstring(element->getText()), L"A\u00e9");
    // The cast picks the wide overload; null text is stored as empty.
    element->setText(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(std::wstring(element->getText()), L"");
}

}  // namespace
