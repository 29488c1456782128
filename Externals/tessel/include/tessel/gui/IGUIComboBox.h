#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A drop-down choice of texts: the selected one shows in the box, and the
// arrow at its right end opens a list below it. The parent hears
// GUI_COMBO_BOX_CHANGED when the user picks an entry from the list.
class IGUIComboBox : public IGUIElement {
public:
    IGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_COMBO_BOX, environment, parent, id, rectangle)
    {
    }

    virtual u32 getItemCount() const = 0;
    // Null out of range.
    virtual const wchar_t* getItem(u32 index) const = 0;
    // Appends; the first entry of an empty box becomes selected.
    virtual u32 addItem(const wchar_t* text) = 0;
    // Removing the selected entry leaves none selected; removing one before
    // it keeps the same entry selected.
    virtual void removeItem(u32 index) = 0;
    virtual void clear() = 0;
    // -1 for none.
    virtual s32 getSelected() const = 0;
    // -1 selects none; an index below -1 or past the entries changes nothing.
    // No event.
    virtual void setSelected(s32 index) = 0;
    virtual void setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical) = 0;
};

}  // namespace tessel::gui
