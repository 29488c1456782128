#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A horizontal or vertical scroll bar holding a position from 0 to a
// maximum. Its parent hears of every change with GUI_SCROLL_BAR_CHANGED.
class IGUIScrollBar : public IGUIElement {
public:
    using IGUIElement::IGUIElement;

    virtual s32 getMax() const = 0;
    // Values below 1 give 0, which disables both arrows.
    virtual void setMax(s32 max) = 0;
    virtual s32 getSmallStep() const = 0;
    // Values below 1 give 10.
    virtual void setSmallStep(s32 step) = 0;
    virtual s32 getLargeStep() const = 0;
    // Values below 1 give 50.
    virtual void setLargeStep(s32 step) = 0;
    virtual s32 getPos() const = 0;
    // Clamped to 0 .. the maximum.
    virtual void setPos(s32 pos) = 0;
};

}  // namespace tessel::gui
