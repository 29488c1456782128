/*
 * Runs a popup menu whose state is a widget tree and two pointers into it, the open category and
 * the highlighted item. Open builds the first level, Update hit-tests the pointer to open, scroll
 * and highlight, and Draw walks the tree. Init comes first, since it supplies the driver, font and
 * screen size. Whatever frees nodes must also reset the two pointers.
 */
#include "Game/TrackEditor/UIPopup.h"

#include <iterator>

#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"

using tessel::core::vector2di;

namespace {

// Screen pixels of width per pixel of font size.
constexpr int32_t kWidthPerFontPixel = 80;

struct FlagColours {
    uint32_t flag;  // 0: the plain row, which always applies
    UIPopup::Colours colours;
};

using tessel::video::SColor;

// The first row whose flag the node has gives its colours.
constexpr FlagColours kFlagColours[] = {
    {UINode::kBlack, {SColor(255, 0, 0, 0), SColor(255, 0, 0, 0)}},
    {UINode::kHighlighted, {SColor(255, 128, 128, 128), SColor(255, 255, 255, 255)}},
    {UINode::kPaletteItem, {SColor(255, 0, 0, 0), SColor(255, 255, 255, 255)}},
    {0, {SColor(255, 45, 111, 188), SColor(255, 255, 255, 0)}},
};

// Paints a parent before its children, so children end up on top. Positions add up on the way
// down: a child at (10, 5) in a window at (100, 50) is drawn at (110, 55).
void DrawNodes(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font, UINode* node, const vector2di& origin)
{
    for (; node != nullptr; node = node->nextSibling) {
        if ((node->flags & UINode::kHidden) != 0) {
            // HitFrom stops at the same node, so what is not drawn cannot be hit either.
            return;
        }
        UIWindow* window = node->AsWindow();
        const vector2di corner = origin + (window != nullptr ? window->position : vector2di(0, 0));
        if (window != nullptr && (node->flags & UINode::kFrameless) == 0) {
            const UIPopup::Colours colours = UIPopup::ColoursFor(node->flags);
            GameUtils::DrawRectangle(driver, corner, colours.box, window->size);
            const UIText* text = node->AsText();
            if (text != nullptr && !text->text.empty() && font != nullptr) {
                GameUtils::DrawTextWithFont(driver, font, corner + text->inset, colours.text,
                                            WidenUtf8(text->text.c_str()).c_str());
            }
        }
        DrawNodes(driver, font, node->firstChild, corner);
    }
}

}  // namespace

UIPopup::~UIPopup()
{
    // A virtual call from here would no longer reach a subclass's DestroyTreeOfPopup.
    UINode::DestroyTree(root);
}

UIPopup::Colours UIPopup::ColoursFor(uint32_t flags)
{
    // Row order is priority: an item with flags 5, palette item and highlighted, takes the
    // highlighted colours.
    for (const FlagColours& row : kFlagColours) {
        if (row.flag == 0 || (flags & row.flag) != 0) {
            return row.colours;
        }
    }
    return kFlagColours[std::size(kFlagColours) - 1].colours;
}

void UIPopup::Init(tessel::video::IVideoDriver* videoDriver, const vector2di& screen)
{
    driver = videoDriver;
    screenSize = screen;
    font.reset();
    Game* game = Game::GetInstance();
    tessel::io::IReadFile* file = game != nullptr ? game->GetFontFile() : nullptr;
    // Integer division: 1280 pixels give size 16, and a screen under 80 gives 0, which leaves the
    // font null and DrawNodes without text.
    const int32_t pixels = screen.X / kWidthPerFontPixel;
    if (driver != nullptr && file != nullptr && pixels > 0) {
        boost::intrusive_ptr<tessel::gui::CGUITTFontFace> face(new tessel::gui::CGUITTFontFace(file));
        font = new tessel::gui::CGUITTFont(driver, face.get(), static_cast<tessel::u32>(pixels));
    }
    UINode::DestroyTree(root);
    root = nullptr;
    openCategory = nullptr;
    highlighted = nullptr;
}

void UIPopup::Close()
{
    DestroyTreeOfPopup();
}

void UIPopup::Open(const vector2di& point)
{
    // Opening again starts from a fresh ring rather than leaking the old one.
    DestroyTreeOfPopup();
    root = new UIWindow();
    root->position = point;
    // LayoutRing needs the labels' sizes, and KeepInside needs the finished ring. KeepInside moves
    // the labels, while root stays at the point.
    FillCategories(root);
    UINode::LayoutRing(root, kSpacing);
    UINode::KeepInside(root, screenSize);
    openCategory = nullptr;
    highlighted = nullptr;
}

void UIPopup::Update(const vector2di& point)
{
    if (!IsOpen()) {
        return;
    }
    UINode* category = UINode::HitTest(root, point);
    // Depth 1 is a label, depth 2 an item. CloseCategory frees only the old row, so this pointer
    // survives it.
    if (category != nullptr && UINode::Depth(category) == 1 && category != openCategory) {
        CloseCategory();
        OpenCategory(category);
    }
    ScrollCategory(point);
    // Opening and scrolling may have changed what lies under the pointer.
    UINode* hit = UINode::HitTest(root, point);
    if (hit == highlighted) {
        return;
    }
    ClearHighlight();
    if (hit != nullptr && UINode::Depth(hit) > 1) {
        Highlight(hit);
    }
}

void UIPopup::Draw()
{
    if (!IsOpen() || driver == nullptr) {
        return;
    }
    DrawNodes(driver, font.get(), root, vector2di(0, 0));
}

void UIPopup::DestroyTreeOfPopup()
{
    UINode::DestroyTree(root);
    root = nullptr;
    openCategory = nullptr;
    highlighted = nullptr;
}

void UIPopup::OpenCategory(UINode* node)
{
    if (node == nullptr) {
        return;
    }
    // The previous category must already be closed, since openCategory remembers only one.
    node->flags = UINode::kFrameless;
    FillCategory(node);
    UINode::LayoutRow(node, kSpacing);
    for (UINode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
        child->flags = UINode::kPaletteItem;
    }
    openCategory = node;
}

void UIPopup::ScrollCategory(const vector2di& point)
{
    if (openCategory == nullptr) {
        return;
    }
    const vector2di local = UINode::ToLocal(openCategory, point);
    if (UINode::ChildrenContain(openCategory, local)) {
        UINode::ScrollRowTo(openCategory, local, kScrollCell);
    }
}

void UIPopup::CloseCategory()
{
    if (openCategory == nullptr) {
        return;
    }
    openCategory->flags = 0;
    // Must precede the deletion below, because it writes to the flags of an item in this row.
    ClearHighlight();
    while (openCategory->firstChild != nullptr) {
        UINode::DestroyTree(openCategory->firstChild);
    }
    openCategory = nullptr;
}

void UIPopup::Highlight(UINode* node)
{
    if (node == nullptr) {
        return;
    }
    node->flags |= UINode::kHighlighted;
    highlighted = node;
}

void UIPopup::ClearHighlight()
{
    if (highlighted != nullptr) {
        // Turns flags 5 back into 4. The bit must still be set, or the toggle would switch it on.
        highlighted->flags ^= UINode::kHighlighted;
    }
    highlighted = nullptr;
}
