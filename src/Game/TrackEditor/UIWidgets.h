#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/core/vector2d.h"

namespace tessel::gui {
class IGUIFont;
}

struct UIWindow;
struct UIText;

// A node of the track editor's small retained widget tree. The tree owns
// its nodes: DestroyTree frees a node with everything below it, so the
// classes have virtual destructors and are never copied.
struct UINode {
    // Bits of `flags`.
    static constexpr uint32_t kHighlighted = 1;
    static constexpr uint32_t kBlack = 2;
    static constexpr uint32_t kPaletteItem = 4;
    // Neither drawn nor hit, with its subtree and the siblings after it.
    static constexpr uint32_t kHidden = 8;
    // Not drawn and not hit itself; its children still are.
    static constexpr uint32_t kFrameless = 16;

    UINode() = default;
    UINode(const UINode&) = delete;
    UINode& operator=(const UINode&) = delete;
    virtual ~UINode() = default;

    virtual UIWindow* AsWindow() { return nullptr; }
    virtual UIText* AsText() { return nullptr; }
    // The text's UTF-8 characters; null for nodes without text.
    virtual const char* GetText() const { return nullptr; }

    uint32_t flags = 0;
    UINode* parent = nullptr;
    UINode* nextSibling = nullptr;
    UINode* firstChild = nullptr;

    // Ancestors of the node: 0 for a root, -1 for none.
    static int32_t Depth(const UINode* node);
    static int32_t ChildCount(const UINode* node);
    // -1 without a parent.
    static int32_t IndexInParent(const UINode* node);
    static UINode* LastChild(const UINode* node);
    static UINode* PreviousSibling(const UINode* node);
    static void Detach(UINode* node);
    // `node` becomes the last child of `parent`, leaving any tree it was in.
    static void AppendChild(UINode* parent, UINode* node);
    static void DestroyTree(UINode* node);

    // The first window under `point` (screen pixels) in pre-order from
    // `node`, whose origin is (0, 0): a node is tested before its children,
    // its children before its next siblings.
    static UINode* HitTest(UINode* node, const tessel::core::vector2di& point);
    // The sum of the window positions of the node and its ancestors.
    static tessel::core::vector2di AbsolutePosition(const UINode* node);
    static tessel::core::vector2di ToLocal(const UINode* node, const tessel::core::vector2di& point);
    static tessel::core::vector2di ToAbsolute(const UINode* node, const tessel::core::vector2di& point);

    // Layouts over the window children, in child order, relative to the
    // node's own position.
    // The union of the children's rectangles; (0, 0) and (0, 0) without any.
    static void ChildrenBounds(const UINode* node, tessel::core::vector2di& min, tessel::core::vector2di& max);
    // Edges included.
    static bool ChildrenContain(const UINode* node, const tessel::core::vector2di& point);
    static void OffsetChildren(UINode* node, const tessel::core::vector2di& offset);
    // Side by side, `spacing` apart, centred on x = 0 with their tops at 0;
    // answers the row's width.
    static int32_t LayoutRow(UINode* node, int32_t spacing);
    // The same downwards, centred on y = 0.
    static int32_t LayoutColumn(UINode* node, int32_t spacing);
    // A column bent into a circle as tall as the column: even children to the
    // right, odd ones to the left, the first and last centred on top and
    // bottom.
    static void LayoutRing(UINode* node, int32_t spacing);
    // Shifts the children as a whole so that their bounds lie within
    // (0, 0) to `screen`; bounds larger than the screen get both sides'
    // corrections added.
    static void KeepInside(UINode* node, const tessel::core::vector2di& screen);
    // Shifts a row along x so that the child whose slot (`cell` pixels per
    // child, counted from the row's centre) holds `point` (local) is centred
    // under it; beyond the ends the first or last child.
    static void ScrollRowTo(UINode* node, const tessel::core::vector2di& point, int32_t cell);
};

struct UIWindow : UINode {
    UIWindow* AsWindow() override { return this; }

    // Relative to the parent window.
    tessel::core::vector2di position{0, 0};
    tessel::core::vector2di size{0, 0};
};

struct UIText : UIWindow {
    UIText* AsText() override { return this; }
    const char* GetText() const override { return text.c_str(); }

    // Sizes a text node to fit `text` measured by `font` (an empty text
    // measures as "-"; a null font measures nothing) plus the inset on each
    // side, and stores the text. Other nodes are left alone.
    static void SetText(tessel::gui::IGUIFont* font, UINode* node, const std::string& text);
    // One new text node per string, set and appended in order; answers the
    // first (null for an empty list or a null parent).
    static UIText* AddItems(tessel::gui::IGUIFont* font, UINode* parent, const std::vector<std::string>& texts);

    // From the window's corner to the text's.
    tessel::core::vector2di inset{8, 8};
    std::string text;
};

// The text as wide characters for the engine's fonts; bytes that lead
// nothing become 0 and are dropped.
std::wstring WidenUtf8(const char* text);
