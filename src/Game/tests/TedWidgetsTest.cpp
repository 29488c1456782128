// The track editor's widget tree and palette popup without a window: hit
// testing, the layouts and the popup's category and highlight tracking.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/GameData/DataManager.h"
#include "Game/TrackEditor/TedPalette.h"
#include "Game/TrackEditor/UIPopup.h"
#include "Game/TrackEditor/UIWidgets.h"
#include "MkdataLists.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/TempFolder.h"

namespace tedwidgetstest {

using tessel::core::vector2di;

// Every character 8 x 12 pixels, so a text node is 8 n + 16 by 28.
class FixedFont : public tessel::gui::IGUIFont {
public:
    void draw(const wchar_t*, const tessel::core::recti&, tessel::video::SColor, bool, bool,
              const tessel::core::recti*) override
    {
    }
    tessel::core::dimension2di getDimension(const wchar_t* text) const override
    {
        // wcslen counts wide characters, so UTF-8 text measures right only once it has been
        // decoded. "abc" is 24 by 12, and with the inset of 8 on each side its node is 40 by 28.
        return tessel::core::dimension2di(8 * static_cast<int>(std::wcslen(text)), 12);
    }
};

// The new window belongs to the parent's tree and is freed with it; the returned pointer is only
// borrowed. It is appended last, so the order of the calls is the order of the siblings, and its
// position is relative to the window above it.
UIWindow* AddWindow(UINode* parent, vector2di position, vector2di size)
{
    auto* window = new UIWindow();
    window->position = position;
    window->size = size;
    UINode::AppendChild(parent, window);
    return window;
}

// Frees a tree at the end of a test.
struct TreeOwner {
    // Takes over the root and with it everything attached by the end of the test. A root may have
    // one owner only, or the tree would be freed twice.
    explicit TreeOwner(UINode* node) : root(node) {}
    ~TreeOwner() { UINode::DestroyTree(root); }
    UINode* root;
};

TEST(TedWidgetsTest, TreeLinksFollowAppendAndDetach)
{
    TreeOwner tree(new UIWindow());
    UIWindow* a = AddWindow(tree.root, {0, 0}, {1, 1});
    UIWindow* b = AddWindow(tree.root, {0, 0}, {1, 1});
    UIWindow* c = AddWindow(tree.root, {0, 0}, {1, 1});
    UIWindow* grandchild = AddWindow(b, {0, 0}, {1, 1});
    EXPECT_EQ(UINode::Depth(tree.root), 0);
    EXPECT_EQ(UINode::Depth(grandchild), 2);
    // Null counts as -1, so the rule "the parent's depth plus one" holds for the root too.
    EXPECT_EQ(UINode::Depth(nullptr), -1);
    EXPECT_EQ(UINode::ChildCount(tree.root), 3);
    EXPECT_EQ(UINode::IndexInParent(c), 2);
    EXPECT_EQ(UINode::IndexInParent(tree.root), -1);
    EXPECT_EQ(UINode::LastChild(tree.root), c);
    EXPECT_EQ(UINode::PreviousSibling(c), b);
    EXPECT_EQ(UINode::PreviousSibling(a), nullptr);

    // Detaching takes b out together with its subtree, clears b's own links and joins a to c.
    // Until b is appended again, destroying the root would not free it.
    UINode::Detach(b);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(b->nextSibling, nullptr);
    EXPECT_EQ(a->nextSibling, c);
    EXPECT_EQ(grandchild->parent, b);
    // Appending a node of another tree moves it.
    UINode::AppendChild(tree.root, b);
    // An appended node goes to the end, so the order is now a, c, b rather than the original one.
    EXPECT_EQ(UINode::IndexInParent(b), 2);
    // No Detach is needed before moving a node that still has a parent: c leaves the root's list
    // and only a and b remain there.
    UINode::AppendChild(a, c);
    EXPECT_EQ(UINode::ChildCount(tree.root), 2);
    EXPECT_EQ(tree.root->firstChild, a);
    EXPECT_EQ(a->firstChild, c);
    EXPECT_EQ(UINode::AbsolutePosition(c), vector2di(0, 0));
}

// A root window at (10, 10), 100 square; A at (0, 0) in it, 50 square, with
// A1 at (10, 10) in A, 10 square; B at (60, 0), 20 square. A plain node
// without a window holds C at (0, 60), 10 square.
struct HitTree {
    // In absolute coordinates the root covers 10 to 110 both ways, A covers 10 to 60, A1 covers 20
    // to 30, B spans (70, 10) to (90, 30) and C spans (10, 70) to (20, 80). The order of the calls
    // is also the pre-order that hit testing follows: root, A, A1, B, plain, C.
    HitTree()
    {
        root = new UIWindow();
        root->position = {10, 10};
        root->size = {100, 100};
        a = AddWindow(root, {0, 0}, {50, 50});
        a1 = AddWindow(a, {10, 10}, {10, 10});
        b = AddWindow(root, {60, 0}, {20, 20});
        // It has no position of its own, so C is placed from the root's corner.
        plain = new UINode();
        UINode::AppendChild(root, plain);
        c = AddWindow(plain, {0, 60}, {10, 10});
    }
    ~HitTree() { UINode::DestroyTree(root); }
    UIWindow* root;
    UIWindow* a;
    UIWindow* a1;
    UIWindow* b;
    UINode* plain;
    UIWindow* c;
};

// The point (25, 25) lies in the root, A and A1 at once, so the flags alone decide which of them
// is hit. A frameless node is passed over but its children are still tried; a hidden node ends the
// walk for itself, its children and the siblings after it.
TEST(TedWidgetsTest, HitTestingTakesTheFirstWindowInPreOrder)
{
    const struct {
        const char* name;
        // Functions rather than pointers, because the nodes exist only once the loop below has
        // built the tree for the case.
        std::function<void(HitTree&)> flag;
        vector2di point;
        std::function<UINode*(HitTree&)> expected;
    } cases[] = {
        {"a node before its children", [](HitTree&) {}, {25, 25}, [](HitTree& t) { return t.root; }},
        {"the far edge is outside", [](HitTree&) {}, {110, 50}, [](HitTree&) { return nullptr; }},
        {"a child before its children",
         [](HitTree& t) { t.root->flags = UINode::kFrameless; },
         {25, 25},
         [](HitTree& t) { return t.a; }},
        {"a frameless node's children still hit",
         [](HitTree& t) { t.root->flags = t.a->flags = UINode::kFrameless; },
         {25, 25},
         [](HitTree& t) { return t.a1; }},
        {"a frameless node itself is not hit",
         [](HitTree& t) { t.root->flags = t.a->flags = UINode::kFrameless; },
         {12, 12},
         [](HitTree&) { return nullptr; }},
        {"a later sibling",
         [](HitTree& t) { t.root->flags = UINode::kFrameless; },
         {75, 15},
         [](HitTree& t) { return t.b; }},
        {"a hidden node hides its later siblings",
         [](HitTree& t) {
             t.root->flags = UINode::kFrameless;
             // The point lies in B, which carries no flag itself but comes after A.
             t.a->flags = UINode::kHidden;
         },
         {75, 15},
         [](HitTree&) { return nullptr; }},
        {"a hidden node hides its children",
         [](HitTree& t) {
             t.root->flags = UINode::kFrameless;
             // A1 lies under the point and is not flagged, yet the walk never gets down to it.
             t.a->flags = UINode::kHidden;
         },
         {25, 25},
         [](HitTree&) { return nullptr; }},
        {"earlier siblings stay hit",
         [](HitTree& t) {
             t.root->flags = UINode::kFrameless;
             // A comes before B in the list, so it has been hit before the walk reaches the hidden
             // node.
             t.b->flags = UINode::kHidden;
         },
         {25, 25},
         [](HitTree& t) { return t.a; }},
        {"a plain node passes its origin on",
         [](HitTree& t) { t.root->flags = UINode::kFrameless; },
         {15, 75},
         [](HitTree& t) { return t.c; }},
        {"a hidden root hides everything",
         [](HitTree& t) { t.root->flags = UINode::kHidden; },
         {25, 25},
         [](HitTree&) { return nullptr; }},
    };
    for (const auto& c : cases) {
        // Each case needs a new tree, since the flags it sets would otherwise carry over into the
        // next one.
        HitTree tree;
        c.flag(tree);
        EXPECT_EQ(UINode::HitTest(tree.root, c.point), c.expected(tree)) << c.name;
    }
    EXPECT_EQ(UINode::HitTest(nullptr, {0, 0}), nullptr);
}

TEST(TedWidgetsTest, AbsolutePositionsAddTheWindowsAbove)
{
    HitTree tree;
    EXPECT_EQ(UINode::AbsolutePosition(tree.a1), vector2di(20, 20));
    EXPECT_EQ(UINode::AbsolutePosition(tree.c), vector2di(10, 70));
    // A1's corner is at (20, 20), so (25, 30) becomes (5, 10) inside it; ToAbsolute adds the same
    // corner back.
    EXPECT_EQ(UINode::ToLocal(tree.a1, {25, 30}), vector2di(5, 10));
    EXPECT_EQ(UINode::ToAbsolute(tree.a1, {5, 10}), vector2di(25, 30));
}

// Children of the given sizes under a new root.
UINode* Children(const std::vector<vector2di>& sizes)
{
    // The children all start at (0, 0), so any other position seen later comes from the layout
    // under test. The caller owns the returned root.
    auto* root = new UIWindow();
    for (const vector2di& size : sizes) {
        AddWindow(root, {0, 0}, size);
    }
    return root;
}

// Gives the positions relative to the node, in sibling order. The children have to be windows, as
// the result of AsWindow is used unchecked.
std::vector<vector2di> Positions(const UINode* node)
{
    std::vector<vector2di> positions;
    for (UINode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
        positions.push_back(child->AsWindow()->position);
    }
    return positions;
}

TEST(TedWidgetsTest, RowsAndColumnsCentreOnTheirNode)
{
    TreeOwner row(Children({{10, 5}, {20, 6}, {30, 7}}));
    // The width is 10 + 20 + 30 plus two gaps of 8, or 76. The row starts at -38, and each item
    // begins one width and one gap after the last: -38 + 18 = -20, then -20 + 28 = 8.
    EXPECT_EQ(UINode::LayoutRow(row.root, 8), 76);
    EXPECT_EQ(Positions(row.root), (std::vector<vector2di>{{-38, 0}, {-20, 0}, {8, 0}}));

    TreeOwner column(Children({{5, 10}, {6, 20}, {7, 31}}));
    // Only the heights count: 10 + 20 + 31 + 16 = 77. X stays 0, so the children line up at their
    // left edges and are not centred across the column.
    EXPECT_EQ(UINode::LayoutColumn(column.root, 8), 77);
    // -77 / 2 truncates to -38.
    EXPECT_EQ(Positions(column.root), (std::vector<vector2di>{{0, -38}, {0, -20}, {0, 8}}));

    TreeOwner empty(Children({}));
    // No children means no gaps either, so the width is 0 and not -8.
    EXPECT_EQ(UINode::LayoutRow(empty.root, 8), 0);
    TreeOwner one(Children({{11, 4}}));
    EXPECT_EQ(UINode::LayoutRow(one.root, 8), 11);
    // A single item has no gap, and -11 / 2 truncates to -5.
    EXPECT_EQ(Positions(one.root), (std::vector<vector2di>{{-5, 0}}));
}

TEST(TedWidgetsTest, RingsPutEvenLabelsRightAndOddOnesLeft)
{
    // Heights step by label height plus gap, here 10 + 8 = 18, from minus the radius to plus the
    // radius, so five labels need a radius of 36. A label to the right has its left edge on the
    // circle; one to the left is moved out by its whole width as well: -31.18 - 20 gives -51.
    // Where the circle meets the vertical axis a label is centred on it, so a width of 20 gives
    // -10.
    const struct {
        std::vector<vector2di> sizes;
        std::vector<vector2di> positions;
    } cases[] = {
        // One label is a column of one.
        {{{20, 10}}, {{0, -5}}},
        // Centres at -18, 0 and 18 on a circle of radius 18.
        {{{20, 10}, {20, 10}, {20, 10}}, {{-10, -18}, {-38, 0}, {-10, 18}}},
        // Radius 36: the second and fourth 31.18 out, to the left of it.
        {{{20, 10}, {20, 10}, {20, 10}, {20, 10}, {20, 10}}, {{-10, -36}, {-51, -18}, {36, 0}, {-51, 18}, {-10, 36}}},
        // Two: both on the axis, each centred.
        {{{20, 10}, {40, 10}}, {{-10, -9}, {-20, 9}}},
    };
    for (const auto& c : cases) {
        TreeOwner ring(Children(c.sizes));
        UINode::LayoutRing(ring.root, 8);
        EXPECT_EQ(Positions(ring.root), c.positions) << c.sizes.size() << " labels";
    }
}

TEST(TedWidgetsTest, KeepInsideShiftsTheChildrenAsAWhole)
{
    // Two children spanning (-20, -10) to (30, 20) around the root.
    const struct {
        const char* name;
        vector2di root;
        vector2di shift;
    } cases[] = {
        {"inside", {100, 100}, {0, 0}},
        {"past the left edge", {5, 100}, {15, 0}},
        {"past the top", {100, 4}, {0, 6}},
        {"past the right edge", {190, 100}, {-20, 0}},
        {"past the bottom corner", {195, 195}, {-25, -15}},
        {"on the edges", {20, 180}, {0, 0}},
    };
    for (const auto& c : cases) {
        TreeOwner tree(new UIWindow());
        tree.root->AsWindow()->position = c.root;
        AddWindow(tree.root, {-20, -10}, {10, 10});
        AddWindow(tree.root, {0, 0}, {30, 20});
        UINode::KeepInside(tree.root, {200, 200});
        // Both children move by the same amount, which keeps their layout; the second started at
        // (0, 0), so its position is the shift itself.
        EXPECT_EQ(Positions(tree.root), (std::vector<vector2di>{vector2di(-20, -10) + c.shift, c.shift})) << c.name;
    }
}

TEST(TedWidgetsTest, ScrollingARowCentresTheItemWhoseSlotHoldsThePointer)
{
    // Five items 20 wide, 8 apart: centres at -56, -28, 0, 28 and 56.
    const struct {
        int32_t pointerX;
        int32_t item;  // the item centred under the pointer
    } cases[] = {
        {0, 2}, {15, 2}, {16, 3}, {-15, 2}, {-16, 1}, {-17, 1}, {40, 4}, {100, 4}, {-32, 0}, {-100, 0},
    };
    for (const auto& c : cases) {
        TreeOwner row(Children({{20, 10}, {20, 10}, {20, 10}, {20, 10}, {20, 10}}));
        UINode::LayoutRow(row.root, 8);
        // The scroll moves a row that is already laid out. For a pointer at 16, item 3 has its
        // centre at 28, so the whole row shifts by -12.
        UINode::ScrollRowTo(row.root, {c.pointerX, 5}, 16);
        const std::vector<vector2di> positions = Positions(row.root);
        EXPECT_EQ(positions[c.item].X + 10, c.pointerX) << c.pointerX;
        // The row keeps its spacing.
        EXPECT_EQ(positions[4].X - positions[0].X, 112) << c.pointerX;
    }
    TreeOwner empty(Children({}));
    UINode::ScrollRowTo(empty.root, {10, 0}, 16);
    EXPECT_EQ(empty.root->firstChild, nullptr);
}

TEST(TedWidgetsTest, TextNodesFitTheirTextAndInset)
{
    boost::intrusive_ptr<FixedFont> font(new FixedFont());
    TreeOwner tree(new UIWindow());
    // AddItems returns the first of the new nodes; the others follow as its siblings. In the last
    // string the "t" also ends the hex escape before it, which a letter from a to f would not do.
    UIText* first = UIText::AddItems(font.get(), tree.root, {"abc", "", "\xC3\xA9t\xC3\xA9"});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, vector2di(40, 28));
    EXPECT_EQ(first->nextSibling->AsWindow()->size, vector2di(24, 28));  // measured as "-"
    EXPECT_STREQ(first->nextSibling->GetText(), "");
    // Three characters of UTF-8 in five bytes.
    EXPECT_EQ(UINode::LastChild(tree.root)->AsWindow()->size, vector2di(40, 28));
    // An empty list has no first node to return.
    EXPECT_EQ(UIText::AddItems(font.get(), tree.root, {}), nullptr);
    // Without a font only the inset counts; other nodes are left alone.
    UIText::SetText(nullptr, first, "longer");
    // The inset of 8 on each side is all that is left, while the text is still stored.
    EXPECT_EQ(first->size, vector2di(16, 16));
    EXPECT_STREQ(first->GetText(), "longer");
    UIWindow* window = AddWindow(tree.root, {0, 0}, {3, 3});
    // A plain window has no text to set, so the call leaves both its size and its text untouched.
    UIText::SetText(font.get(), window, "abc");
    EXPECT_EQ(window->size, vector2di(3, 3));
    EXPECT_EQ(window->GetText(), nullptr);
    EXPECT_EQ(window->AsText(), nullptr);
}

// Three labels "A", "BB" and "CCC"; the first opens to three items, the
// second to none, the third to one.
struct TestPopup : UIPopup {
    TestPopup()
    {
        font = new FixedFont();
        // Open keeps the ring inside this size, so it has to be set before the popup is opened.
        screenSize = {400, 400};
    }
    void FillCategories(UIWindow* node) override { UIText::AddItems(font.get(), node, {"A", "BB", "CCC"}); }
    void FillCategory(UINode* node) override
    {
        static const std::vector<std::string> items[] = {{"x1", "x2", "x3"}, {}, {"z"}};
        // A label's place in the ring selects its items, so this table needs an entry for each
        // name in FillCategories; the second one is empty on purpose, for the test of an empty
        // row.
        UIText::AddItems(font.get(), node, items[UINode::IndexInParent(node)]);
    }
};

// The popup has to be open and the index below the number of labels, as the links are followed
// without a check.
UINode* Label(const UIPopup& popup, int index)
{
    UINode* label = popup.root->firstChild;
    for (int i = 0; i < index; ++i) {
        label = label->nextSibling;
    }
    return label;
}

// The middle in screen coordinates, rounded down: a label of 24 by 28 gives its corner plus (12,
// 14). The node has to be a window.
vector2di Centre(UINode* node)
{
    const vector2di size = node->AsWindow()->size;
    return UINode::AbsolutePosition(node) + vector2di(size.X / 2, size.Y / 2);
}

TEST(TedWidgetsTest, APopupOpensItsRingAroundThePointer)
{
    TestPopup popup;
    EXPECT_FALSE(popup.IsOpen());
    popup.Open({200, 200});
    ASSERT_TRUE(popup.IsOpen());
    EXPECT_EQ(popup.root->position, vector2di(200, 200));
    // Labels 24, 32 and 40 wide, 28 high: centres 36 above, level and 36
    // below the pointer.
    EXPECT_EQ(Positions(popup.root), (std::vector<vector2di>{{-12, -36}, {-68, 0}, {-20, 36}}));
    EXPECT_EQ(popup.GetHighlighted(), nullptr);

    // Near the corner the ring moves in as a whole.
    popup.Open({5, 390});
    EXPECT_EQ(Positions(popup.root),
              (std::vector<vector2di>{{-12 + 63, -36 - 54}, {-68 + 63, -54}, {-20 + 63, 36 - 54}}));
    popup.Close();
    EXPECT_FALSE(popup.IsOpen());
    EXPECT_EQ(popup.root, nullptr);
}

TEST(TedWidgetsTest, HoveringALabelOpensItsRowAndHighlightsTheItemUnderThePointer)
{
    TestPopup popup;
    popup.Open({200, 200});
    UINode* first = Label(popup, 0);
    const vector2di pointer = Centre(first);
    // One update both opens the row and picks its item, so no second frame is needed before
    // something is highlighted.
    popup.Update(pointer);
    EXPECT_EQ(popup.openCategory, first);
    // The open label turns frameless: it can no longer be hit itself, but the items that now lie
    // over it can.
    EXPECT_EQ(first->flags, UINode::kFrameless);
    ASSERT_EQ(UINode::ChildCount(first), 3);
    // The row scrolled its middle item under the pointer.
    UINode* middle = first->firstChild->nextSibling;
    // The pointer is 12 to the right of the label's corner, which is less than a slot of 16, so
    // the middle of the three items is chosen.
    EXPECT_EQ(Centre(middle).X, pointer.X);
    EXPECT_EQ(popup.GetHighlighted(), middle);
    EXPECT_EQ(middle->flags, UINode::kPaletteItem | UINode::kHighlighted);
    EXPECT_EQ(first->firstChild->flags, UINode::kPaletteItem);

    // The bit is set once: staying on the item keeps it.
    popup.Update(pointer);
    popup.Update(pointer);
    EXPECT_EQ(middle->flags, UINode::kPaletteItem | UINode::kHighlighted);
    // Moving right by a slot brings the next item under the pointer.
    popup.Update(pointer + vector2di(16, 0));
    UINode* last = UINode::LastChild(first);
    EXPECT_EQ(popup.GetHighlighted(), last);
    EXPECT_EQ(middle->flags, UINode::kPaletteItem);
    // Off the row and the labels nothing is highlighted; the row stays.
    popup.Update({395, 5});
    EXPECT_EQ(popup.GetHighlighted(), nullptr);
    EXPECT_EQ(last->flags, UINode::kPaletteItem);
    EXPECT_EQ(popup.openCategory, first);
    popup.Close();
    // The highlighted node belonged to the tree that Close takes down, so the popup must not keep
    // pointing at it.
    EXPECT_EQ(popup.GetHighlighted(), nullptr);
}

TEST(TedWidgetsTest, ACategorySwitchClearsTheHighlightAndAnEmptyCategoryOpensEmpty)
{
    TestPopup popup;
    popup.Open({200, 200});
    UINode* first = Label(popup, 0);
    UINode* second = Label(popup, 1);
    popup.Update(Centre(first));
    ASSERT_NE(popup.GetHighlighted(), nullptr);

    popup.Update(Centre(second));
    EXPECT_EQ(popup.openCategory, second);
    EXPECT_EQ(popup.GetHighlighted(), nullptr);
    // The first label is back, without its row.
    EXPECT_EQ(first->flags, 0u);
    EXPECT_EQ(first->firstChild, nullptr);
    EXPECT_EQ(UINode::HitTest(popup.root, Centre(first)), first);
    // The empty row: nothing under the pointer, nothing to highlight.
    EXPECT_EQ(second->firstChild, nullptr);
    // The open label is frameless and has no children, so the pointer hits nothing over it. A
    // further update leaves it that way.
    popup.Update(Centre(second));
    EXPECT_EQ(popup.GetHighlighted(), nullptr);
    EXPECT_EQ(UINode::HitTest(popup.root, Centre(second)), nullptr);

    // Closing the category brings its label back.
    popup.CloseCategory();
    EXPECT_EQ(popup.openCategory, nullptr);
    EXPECT_EQ(UINode::HitTest(popup.root, Centre(second)), second);
}

TEST(TedWidgetsTest, ColoursFollowTheFirstFlagThatApplies)
{
    using tessel::video::SColor;
    const SColor blue(255, 45, 111, 188);
    const SColor yellow(255, 255, 255, 0);
    const SColor black(255, 0, 0, 0);
    const SColor white(255, 255, 255, 255);
    const SColor grey(255, 128, 128, 128);
    // The order is black, then highlighted, then palette item, then the default. An item that is
    // highlighted is therefore grey, while a black node stays black even with the highlight bit.
    // Frameless has no colours of its own and falls through to the default.
    const struct {
        uint32_t flags;
        SColor box;
        SColor text;
    } cases[] = {
        {0, blue, yellow},
        {UINode::kPaletteItem, black, white},
        {UINode::kPaletteItem | UINode::kHighlighted, grey, white},
        {UINode::kBlack | UINode::kHighlighted, black, black},
        {UINode::kFrameless, blue, yellow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UIPopup::ColoursFor(c.flags).box, c.box) << c.flags;
        EXPECT_EQ(UIPopup::ColoursFor(c.flags).text, c.text) << c.flags;
    }
}

// Writes down the boxes and texts drawn, in order.
class RecordingDriver : public tessel::video::CNullDriver {
public:
    RecordingDriver() : CNullDriver(nullptr) {}
    // The clip rectangle is not recorded. Each entry holds the upper left corner, the size and the
    // colour without its alpha.
    void draw2DRectangle(const tessel::core::recti& r, tessel::video::SColor color, const tessel::core::recti*) override
    {
        calls.push_back("box " + std::to_string(r.UpperLeftCorner.X) + "," + std::to_string(r.UpperLeftCorner.Y) + " " +
                        std::to_string(r.getWidth()) + "x" + std::to_string(r.getHeight()) + " " +
                        std::to_string(color.getRed()) + "," + std::to_string(color.getGreen()) + "," +
                        std::to_string(color.getBlue()));
    }
    std::vector<std::string> calls;
};

// Writes into the driver's own list, so that the order between boxes and texts can be checked as
// well.
class RecordingFont : public FixedFont {
public:
    explicit RecordingFont(RecordingDriver& driver) : mDriver(driver) {}
    void draw(const wchar_t* text, const tessel::core::recti& position, tessel::video::SColor color, bool, bool,
              const tessel::core::recti*) override
    {
        // Records the length rather than the text, and of the colour only blue, which is enough to
        // tell the default yellow text (0) from white (255).
        mDriver.calls.push_back("text " + std::to_string(std::wcslen(text)) + " at " +
                                std::to_string(position.UpperLeftCorner.X) + "," +
                                std::to_string(position.UpperLeftCorner.Y) + " " + std::to_string(color.getBlue()));
    }

private:
    // A plain reference, so the driver has to outlive the font.
    RecordingDriver& mDriver;
};

// A popup whose tree the test builds itself.
struct GivenTree : UIPopup {
    // With nothing to fill in, Open leaves a bare root to which the test attaches its own nodes.
    void FillCategories(UIWindow*) override {}
    void FillCategory(UINode*) override {}
};

TEST(TedWidgetsTest, DrawingWalksTheTreeAsHitTestingDoes)
{
    // Declared before the popup and so released after it, since the popup's font writes into this
    // driver.
    boost::intrusive_ptr<RecordingDriver> driver(new RecordingDriver());
    GivenTree popup;
    popup.driver = driver.get();
    popup.font = new RecordingFont(*driver);
    popup.Open({100, 50});
    // The root would otherwise draw a box of its own ahead of the others.
    popup.root->flags = UINode::kFrameless;
    UIWindow* a = AddWindow(popup.root, {10, 10}, {20, 10});
    AddWindow(a, {2, 2}, {5, 5})->flags = UINode::kPaletteItem;
    auto* label = new UIText();
    label->position = {0, 30};
    UIText::SetText(popup.font.get(), label, "ab");
    UINode::AppendChild(popup.root, label);
    AddWindow(popup.root, {40, 0}, {4, 4})->flags = UINode::kFrameless;
    // The hidden window also stops the one after it, which has no flags and still must not appear
    // below.
    AddWindow(popup.root, {50, 0}, {4, 4})->flags = UINode::kHidden;
    AddWindow(popup.root, {60, 0}, {4, 4});

    popup.Draw();
    // A parent's box comes before those of its children, and a label's box before its text, so
    // that later drawing lands on top. The label is 2 * 8 + 16 = 32 wide, and its text starts 8 in
    // from the corner (100, 80).
    const std::vector<std::string> expected = {
        "box 110,60 20x10 45,111,188",
        "box 112,62 5x5 0,0,0",
        "box 100,80 32x28 45,111,188",
        "text 2 at 108,88 0",
    };
    EXPECT_EQ(driver->calls, expected);

    // Closed, nothing is drawn.
    popup.Close();
    driver->calls.clear();
    popup.Draw();
    EXPECT_TRUE(driver->calls.empty());
}

// The palette over a template table written by the content tool.
class TedPaletteTest : public ::testing::Test {
protected:
    // Takes the CSV through the content tool's binary form, so the palette reads a table loaded in
    // the same format as packed data. It has to run before a test asks for names.
    void LoadTemplates(const std::string& csv)
    {
        WriteMkdataList(m_folder, "element_templates", csv);
        const std::string bytes = m_folder.Read("element_templates.data");
        ASSERT_TRUE(m_templates.LoadList(DataManager::kElementTemplates, reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<int64_t>(bytes.size())));
    }

    zktest::TempFolder m_folder{"ted-palette"};
    DataManager m_templates;
};

TEST_F(TedPaletteTest, CategoriesListTheirTypesTemplatesByName)
{
    LoadTemplates(
        "name,type,coin_bonus\nTRK_STRAIGHT,0,0\nTRK_LOOP,0,0\nTRK_STRAIGHT_DIRT,1,0\nBDG_SHOP,2,0\n"
        "RD_UTURN,10,0\n");
    // TRK_LOOP comes first although the table lists it second: the names are sorted. Types match
    // as whole numbers, so 1 does not bring in the entry of type 10, and a type without templates
    // gives an empty list.
    const struct {
        int32_t type;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"TRK_LOOP", "TRK_STRAIGHT"}}, {1, {"TRK_STRAIGHT_DIRT"}}, {10, {"RD_UTURN"}}, {3, {}}, {-1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ted::CreatePopup::TemplateNames(m_templates, c.type), c.names) << c.type;
    }
}

TEST_F(TedPaletteTest, TheRingHoldsTheElevenCategoriesInTypeOrder)
{
    // No template table is loaded and no font is set: the labels of the ring depend on neither.
    ted::CreatePopup popup;
    popup.screenSize = {1000, 1000};
    popup.Open({500, 500});
    std::vector<std::string> labels;
    for (UINode* label = popup.root->firstChild; label != nullptr; label = label->nextSibling) {
        labels.push_back(label->GetText());
    }
    // The order matters beyond looks, since a label's place from 0 to 10 is its type number:
    // "LD_Road" is 0 and "SpeRoad_Uturn" is 10.
    EXPECT_EQ(labels, (std::vector<std::string>{"LD_Road", "LD_Dirty_Road", "LD_Building", "LD_Props", "Decoration_1x1",
                                                "Decoration_2x2", "Building_3x3", "Building_4x5", "SpeRoad_Straight",
                                                "SpeRoad_Curve", "SpeRoad_Uturn"}));
}

}  // namespace tedwidgetstest
