#pragma once

#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

class IGUISpriteBank;

// The colours of a list box item; each falls back to a skin colour unless the
// item overrides it.
enum E_LIST_BOX_COLOR : int {
    // The skin's "ButtonText".
    ELBCOL_TEXT = 0,
    // The skin's "HighlightText", for the selected item.
    ELBCOL_TEXT_HL = 1,
    // The skin's "Icon".
    ELBCOL_ICON = 2,
    // The skin's "IconHighlight", for the selected item.
    ELBCOL_ICON_HL = 3,
    ELBCOL_COUNT
};

// A vertical list of texts, each with an optional icon from a sprite bank and
// optional colours of its own, scrolled by a bar of its own. The parent hears
// GUI_LIST_BOX_CHANGED when the user picks another item and
// GUI_LIST_BOX_SELECTED_AGAIN for a second click within half a second, Enter
// or Space.
class IGUIListBox : public IGUIElement {
public:
    IGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_LIST_BOX, environment, parent, id, rectangle)
    {
    }

    virtual u32 getItemCount() const = 0;
    // Null out of range.
    virtual const wchar_t* getListItem(u32 index) const = 0;
    // Appends; answers the new item's index. Icon -1 shows none.
    virtual s32 addItem(const wchar_t* text, s32 icon) = 0;
    virtual s32 addItem(const wchar_t* text) = 0;
    // The selection stays on the same item, or goes when it is this one.
    virtual void removeItem(u32 index) = 0;
    // -1 out of range.
    virtual s32 getIcon(u32 index) const = 0;
    virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
    virtual void clear() = 0;
    // -1 for none.
    virtual s32 getSelected() const = 0;
    // An index out of range selects none; no event.
    virtual void setSelected(s32 index) = 0;
    // Keeps the selection in view.
    virtual void setAutoScrollEnabled(bool scroll) = 0;
    virtual bool isAutoScrollEnabled() const = 0;
    virtual void setItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind, video::SColor color) = 0;
    // All four kinds.
    virtual void setItemOverrideColor(u32 index, video::SColor color) = 0;
    virtual void clearItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind) = 0;
    virtual void clearItemOverrideColor(u32 index) = 0;
    virtual bool hasItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind) const = 0;
    virtual video::SColor getItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind) const = 0;
    // The skin's colour of the kind; 0 without a skin.
    virtual video::SColor getItemDefaultColor(E_LIST_BOX_COLOR kind) const = 0;
    virtual void setItem(u32 index, const wchar_t* text, s32 icon) = 0;
    // Inserts before `index`; an index past the end appends. Answers where
    // the item went.
    virtual s32 insertItem(u32 index, const wchar_t* text, s32 icon) = 0;
    // The selection stays at its index.
    virtual void swapItems(u32 index1, u32 index2) = 0;
};

}  // namespace tessel::gui
