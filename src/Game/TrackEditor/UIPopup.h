#pragma once

#include <boost/intrusive_ptr.hpp>

#include "Game/TrackEditor/UIWidgets.h"
#include "tessel/core/vector2d.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class IVideoDriver;
}

// A two-level menu over the widget tree: a ring of category labels opened
// around the pointer and, in place of the category under the pointer, a row
// of its items that scrolls to keep the item under the pointer centred.
// Subclasses say what the categories and their items are. The popup owns its
// tree.
struct UIPopup {
    UIPopup() = default;
    UIPopup(const UIPopup&) = delete;
    UIPopup& operator=(const UIPopup&) = delete;
    virtual ~UIPopup();

    // Pixels between the labels and between the items.
    static constexpr int32_t kSpacing = 8;
    // Pixels of pointer travel per item when a row scrolls.
    static constexpr int32_t kScrollCell = 16;

    // Takes the game's UI font at a size that follows the screen's width.
    virtual void Init(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& screenSize);
    virtual void Close();
    virtual bool IsOpen() const { return root != nullptr; }
    virtual void Open(const tessel::core::vector2di& point);
    virtual void FillCategories(UIWindow* root) = 0;
    virtual void Update(const tessel::core::vector2di& point);
    virtual void Draw();
    virtual void DestroyTreeOfPopup();
    virtual void OpenCategory(UINode* node);
    virtual void FillCategory(UINode* node) = 0;
    virtual void ScrollCategory(const tessel::core::vector2di& point);
    virtual void CloseCategory();
    virtual void Highlight(UINode* node);
    // Flips the highlighted node's bit back: Highlight sets it once only.
    virtual void ClearHighlight();

    UINode* GetHighlighted() const { return IsOpen() ? highlighted : nullptr; }

    // The colours a node draws in, by its flags.
    struct Colours {
        tessel::video::SColor box;
        tessel::video::SColor text;
    };
    static Colours ColoursFor(uint32_t flags);

    tessel::video::IVideoDriver* driver = nullptr;
    tessel::core::vector2di screenSize{0, 0};
    UIWindow* root = nullptr;
    boost::intrusive_ptr<tessel::gui::IGUIFont> font;
    UINode* openCategory = nullptr;
    UINode* highlighted = nullptr;
};
