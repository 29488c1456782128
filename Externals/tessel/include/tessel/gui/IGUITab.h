#pragma once

#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

// One page of a tab control; its caption is the element text.
class IGUITab : public IGUIElement {
public:
    using IGUIElement::IGUIElement;

    // The page's index in its tab control, -1 before it has one.
    virtual s32 getNumber() const = 0;
    virtual void setDrawBackground(bool draw = true) = 0;
    virtual void setBackgroundColor(video::SColor color) = 0;
    virtual bool isDrawingBackground() const = 0;
    virtual video::SColor getBackgroundColor() const = 0;
    virtual void setTextColor(video::SColor color) = 0;
    virtual video::SColor getTextColor() const = 0;
};

}  // namespace tessel::gui
