/*
 * Implements a widget tree held together by parent, first-child and next-sibling links, with
 * window positions relative to the parent. Detach and AppendChild keep the links consistent, and
 * DestroyTree builds on Detach. Hit-testing adds positions up on the way down, while
 * AbsolutePosition adds them on the way up. The layout functions move only a node's direct window
 * children and rely on sizes set beforehand, which for text nodes is the work of SetText.
 */
#include "Game/TrackEditor/UIWidgets.h"

#include <algorithm>
#include <cmath>

#include "tessel/core/dimension2d.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/IGUIFont.h"

using tessel::core::vector2di;

namespace {

// The node's window position, (0, 0) for plain nodes.
vector2di PositionOf(UINode* node)
{
    UIWindow* window = node->AsWindow();
    return window != nullptr ? window->position : vector2di(0, 0);
}

// Here origin is the corner of the parent. Children are searched even when the point misses their
// parent's box, because a row or ring may extend beyond it.
UINode* HitFrom(UINode* node, const vector2di& origin, const vector2di& point)
{
    // Siblings are walked in a loop, so a long palette row costs no stack.
    for (; node != nullptr; node = node->nextSibling) {
        if ((node->flags & UINode::kHidden) != 0) {
            return nullptr;
        }
        // One cast a node: a long row is mostly this loop.
        UIWindow* window = node->AsWindow();
        const vector2di corner = window != nullptr ? origin + window->position : origin;
        if (window != nullptr && (node->flags & UINode::kFrameless) == 0) {
            const vector2di end = corner + window->size;
            // Right and bottom edges are excluded, so boxes that touch never share a pixel and a
            // window of size (0, 0) is never hit.
            if (corner.X <= point.X && point.X < end.X && corner.Y <= point.Y && point.Y < end.Y) {
                return node;
            }
        }
        if (node->firstChild != nullptr) {
            if (UINode* hit = HitFrom(node->firstChild, corner, point)) {
                return hit;
            }
        }
    }
    return nullptr;
}

// Lays the window children one after another along one axis and centres
// them on 0 along it; answers the length.
int32_t LayoutLine(UINode* node, int32_t spacing, bool alongX)
{
    int32_t length = 0;
    bool first = true;
    for (UINode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
        UIWindow* window = child->AsWindow();
        if (window == nullptr) {
            continue;
        }
        // Spacing goes before every window but the first. Widths 40, 60 and 20 with spacing 8
        // start at 0, 48 and 116 and end at 136; the shift by -68 below turns the starts into -68,
        // -20 and 48.
        if (!first) {
            length += spacing;
        }
        first = false;
        window->position = alongX ? vector2di(length, 0) : vector2di(0, length);
        length += alongX ? window->size.X : window->size.Y;
    }
    UINode::OffsetChildren(node, alongX ? vector2di(-length / 2, 0) : vector2di(0, -length / 2));
    return length;
}

}  // namespace

int32_t UINode::Depth(const UINode* node)
{
    int32_t depth = -1;
    for (; node != nullptr; node = node->parent) {
        ++depth;
    }
    return depth;
}

int32_t UINode::ChildCount(const UINode* node)
{
    int32_t count = 0;
    for (const UINode* child = node != nullptr ? node->firstChild : nullptr; child != nullptr;
         child = child->nextSibling) {
        // Plain nodes count too, although the layouts skip them.
        ++count;
    }
    return count;
}

int32_t UINode::IndexInParent(const UINode* node)
{
    if (node == nullptr || node->parent == nullptr) {
        return -1;
    }
    int32_t index = 0;
    for (const UINode* child = node->parent->firstChild; child != nullptr; child = child->nextSibling, ++index) {
        if (child == node) {
            return index;
        }
    }
    return -1;
}

UINode* UINode::LastChild(const UINode* node)
{
    UINode* child = node != nullptr ? node->firstChild : nullptr;
    while (child != nullptr && child->nextSibling != nullptr) {
        child = child->nextSibling;
    }
    return child;
}

UINode* UINode::PreviousSibling(const UINode* node)
{
    if (node == nullptr || node->parent == nullptr) {
        return nullptr;
    }
    for (UINode* child = node->parent->firstChild; child != nullptr; child = child->nextSibling) {
        if (child->nextSibling == node) {
            return child;
        }
    }
    return nullptr;
}

void UINode::Detach(UINode* node)
{
    if (node == nullptr || node->parent == nullptr) {
        return;
    }
    if (node->parent->firstChild == node) {
        node->parent->firstChild = node->nextSibling;
    } else if (UINode* previous = PreviousSibling(node)) {
        previous->nextSibling = node->nextSibling;
    }
    node->parent = nullptr;
    // A stale sibling link would drag the old siblings along into the next parent's list.
    node->nextSibling = nullptr;
}

void UINode::AppendChild(UINode* parent, UINode* node)
{
    if (parent == nullptr || node == nullptr) {
        return;
    }
    // Detaching comes first so that LastChild cannot find the node itself, which would link it to
    // itself when it is already last. The parent must not be the node or lie below it, or the
    // links would form a loop.
    Detach(node);
    if (UINode* last = LastChild(parent)) {
        last->nextSibling = node;
    } else {
        parent->firstChild = node;
    }
    node->parent = parent;
}

void UINode::DestroyTree(UINode* node)
{
    if (node == nullptr) {
        return;
    }
    // Unlinks the node so its parent keeps no dangling pointer. It also lets the loop below end,
    // as each call moves firstChild on to the next child.
    Detach(node);
    while (node->firstChild != nullptr) {
        DestroyTree(node->firstChild);
    }
    delete node;
}

UINode* UINode::HitTest(UINode* node, const vector2di& point)
{
    return HitFrom(node, vector2di(0, 0), point);
}

vector2di UINode::AbsolutePosition(const UINode* node)
{
    vector2di position(0, 0);
    for (; node != nullptr; node = node->parent) {
        // AsWindow is not const, hence the cast; the node is only read.
        position += PositionOf(const_cast<UINode*>(node));
    }
    return position;
}

vector2di UINode::ToLocal(const UINode* node, const vector2di& point)
{
    return point - AbsolutePosition(node);
}

vector2di UINode::ToAbsolute(const UINode* node, const vector2di& point)
{
    return point + AbsolutePosition(node);
}

void UINode::ChildrenBounds(const UINode* node, vector2di& min, vector2di& max)
{
    min = vector2di(0, 0);
    max = vector2di(0, 0);
    bool first = true;
    for (UINode* child = node != nullptr ? node->firstChild : nullptr; child != nullptr; child = child->nextSibling) {
        const UIWindow* window = child->AsWindow();
        if (window == nullptr) {
            continue;
        }
        const vector2di end = window->position + window->size;
        // The first window replaces the zeros. Otherwise a lone child spanning 10 to 30 would give
        // bounds from 0 to 30.
        if (first) {
            min = window->position;
            max = end;
            first = false;
            continue;
        }
        min = vector2di(std::min(min.X, window->position.X), std::min(min.Y, window->position.Y));
        max = vector2di(std::max(max.X, end.X), std::max(max.Y, end.Y));
    }
}

bool UINode::ChildrenContain(const UINode* node, const vector2di& point)
{
    vector2di min;
    vector2di max;
    ChildrenBounds(node, min, max);
    // Gaps between children count as inside, so a popup row keeps scrolling while the pointer
    // crosses the spacing. Without windows only (0, 0) is contained.
    return min.X <= point.X && point.X <= max.X && min.Y <= point.Y && point.Y <= max.Y;
}

void UINode::OffsetChildren(UINode* node, const vector2di& offset)
{
    for (UINode* child = node != nullptr ? node->firstChild : nullptr; child != nullptr; child = child->nextSibling) {
        if (UIWindow* window = child->AsWindow()) {
            window->position += offset;
        }
    }
}

int32_t UINode::LayoutRow(UINode* node, int32_t spacing)
{
    return node != nullptr ? LayoutLine(node, spacing, true) : 0;
}

int32_t UINode::LayoutColumn(UINode* node, int32_t spacing)
{
    return node != nullptr ? LayoutLine(node, spacing, false) : 0;
}

void UINode::LayoutRing(UINode* node, int32_t spacing)
{
    // The column supplies each window's height on the circle and sets every x to 0, so below c.X
    // is half the width.
    LayoutColumn(node, spacing);
    std::vector<UIWindow*> windows;
    for (UINode* child = node != nullptr ? node->firstChild : nullptr; child != nullptr; child = child->nextSibling) {
        if (UIWindow* window = child->AsWindow()) {
            windows.push_back(window);
        }
    }
    // A single window keeps its place in the column, and front and back need a list that is not
    // empty.
    if (windows.size() < 2) {
        return;
    }
    const auto centre = [](const UIWindow* w) { return w->position + vector2di(w->size.X / 2, w->size.Y / 2); };
    const float top = static_cast<float>(centre(windows.front()).Y);
    const float bottom = static_cast<float>(centre(windows.back()).Y);
    const float middle = (top + bottom) / 2;
    const float half = (bottom - top) / 2;
    for (size_t i = 0; i < windows.size(); ++i) {
        const vector2di c = centre(windows[i]);
        const float dy = static_cast<float>(c.Y) - middle;
        // Never negative: every centre lies between the first and the last,
        // but rounding could take the square a hair below zero.
        const float s = std::sqrt(std::max(half * half - dy * dy, 0.0f));
        float x = 0;
        if (s < 2) {
            x = static_cast<float>(-c.X);
        } else if (i % 2 == 1) {
            x = -(s + 2 * static_cast<float>(c.X));
        } else {
            x = s;
        }
        windows[i]->position = vector2di(static_cast<int32_t>(x), static_cast<int32_t>(dy));
    }
}

void UINode::KeepInside(UINode* node, const vector2di& screen)
{
    vector2di min;
    vector2di max;
    ChildrenBounds(node, min, max);
    const vector2di low = ToAbsolute(node, min);
    // Positive values are the overhang past the right or bottom edge. On a screen 800 wide,
    // children from 700 to 850 give 50 and move to 650 to 800.
    const vector2di high = ToAbsolute(node, max) - screen;
    vector2di shift(0, 0);
    if (low.X < 0) {
        shift.X -= low.X;
    }
    if (low.Y < 0) {
        shift.Y -= low.Y;
    }
    if (high.X > 0) {
        shift.X -= high.X;
    }
    if (high.Y > 0) {
        shift.Y -= high.Y;
    }
    OffsetChildren(node, shift);
}

void UINode::ScrollRowTo(UINode* node, const vector2di& point, int32_t cell)
{
    const int32_t count = ChildCount(node);
    if (count == 0 || cell <= 0) {
        return;
    }
    // With 5 children and a cell of 16, x = 20 gives 1 + 2 = 3, the fourth child, and x = -40
    // gives 0. Division truncates toward zero, so -15 to 15 all pick the middle child. The check
    // above guards the division and keeps the clamp's upper limit from going below 0.
    const int32_t index = std::clamp(point.X / cell + count / 2, 0, count - 1);
    UINode* child = node->firstChild;
    for (int32_t i = 0; i < index; ++i) {
        child = child->nextSibling;
    }
    const UIWindow* window = child->AsWindow();
    if (window == nullptr) {
        return;
    }
    // The shift is measured from where the child is now, so repeating the call with the same point
    // moves nothing.
    OffsetChildren(node, vector2di(point.X - (window->position.X + window->size.X / 2), 0));
}

void UIText::SetText(tessel::gui::IGUIFont* font, UINode* node, const std::string& text)
{
    UIText* textNode = node != nullptr ? node->AsText() : nullptr;
    if (textNode == nullptr) {
        return;
    }
    vector2di measured(0, 0);
    if (font != nullptr) {
        const tessel::core::dimension2di size =
            font->getDimension(WidenUtf8(text.empty() ? "-" : text.c_str()).c_str());
        measured = vector2di(size.Width, size.Height);
    }
    // With the default inset of 8, a text of 50 by 12 gives a box of 66 by 28, and a null font
    // leaves 16 by 16.
    textNode->size = measured + textNode->inset * 2;
    textNode->text = text;
}

UIText* UIText::AddItems(tessel::gui::IGUIFont* font, UINode* parent, const std::vector<std::string>& texts)
{
    UIText* first = nullptr;
    // Returns before creating nodes, which would have no tree to own them.
    if (parent == nullptr) {
        return first;
    }
    for (const std::string& text : texts) {
        auto* item = new UIText();
        SetText(font, item, text);
        UINode::AppendChild(parent, item);
        if (first == nullptr) {
            first = item;
        }
    }
    return first;
}

std::wstring WidenUtf8(const char* text)
{
    std::wstring wide;
    if (text == nullptr) {
        return wide;
    }
    tessel::u32 codePoint = 0;
    // The loop relies on the decoder to advance the text pointer and to answer false at the end.
    while (tessel::gui::decodeUtf8Char(text, codePoint)) {
        // The callers here pass the result on through c_str(), where a 0 inside would cut the text
        // short.
        if (codePoint != 0) {
            wide.push_back(static_cast<wchar_t>(codePoint));
        }
    }
    return wide;
}
