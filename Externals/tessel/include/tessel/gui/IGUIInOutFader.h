#pragma once

#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

// Covers its rectangle with a colour that fades in (from opaque to
// transparent) or out (from transparent to opaque) over engine time.
class IGUIInOutFader : public IGUIElement {
public:
    IGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_IN_OUT_FADER, environment, parent, id, rectangle)
    {
    }

    // The transparent colour.
    virtual video::SColor getColor() const = 0;
    // The covering and the see-through colour; a running fade takes them at
    // once.
    virtual void setColor(video::SColor full, video::SColor transparent) = 0;
    // `color` opaque and fully transparent; its own alpha is ignored.
    virtual void setColor(video::SColor color) = 0;
    // Times in milliseconds of engine time.
    virtual void fadeIn(u32 time) = 0;
    virtual void fadeOut(u32 time) = 0;
    // Whether the end of the fade lies in the past.
    virtual bool isReady() const = 0;
};

}  // namespace tessel::gui
