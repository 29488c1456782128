#pragma once

#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

class IGUIFont;

// A text on screen, optionally over a filled background.
class IGUIStaticText : public IGUIElement {
public:
    using IGUIElement::IGUIElement;

    virtual void setWordWrap(bool wordWrap) = 0;
    virtual bool isWordWrapEnabled() const = 0;
    // The text colour instead of the skin's.
    virtual void setOverrideColor(video::SColor color) = 0;
    virtual void setBackgroundColor(video::SColor color) = 0;
    // The font instead of the skin's default font; null returns to it.
    virtual void setOverrideFont(IGUIFont* font) = 0;
    // The height of the whole text in the font it draws with.
    virtual s32 getTextHeight() const = 0;
};

}  // namespace tessel::gui
