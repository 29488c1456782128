#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

class IGUIFont;

// A block of read-only text, optionally over a filled background and inside
// a sunken border, aligned in its rectangle on one line or word-wrapped.
class IGUIStaticText : public IGUIElement {
public:
    IGUIStaticText(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_STATIC_TEXT, environment, parent, id, rectangle)
    {
    }

    // The font instead of the skin's default font; null returns to it.
    virtual void setOverrideFont(IGUIFont* font) = 0;
    virtual boost::intrusive_ptr<IGUIFont> getOverrideFont() const = 0;
    // The text colour instead of the skin's; enables it.
    virtual void setOverrideColor(video::SColor color) = 0;
    virtual video::SColor getOverrideColor() const = 0;
    virtual void enableOverrideColor(bool enable) = 0;
    virtual bool isOverrideColorEnabled() const = 0;
    // Also switches the background on.
    virtual void setBackgroundColor(video::SColor color) = 0;
    // Also switches the border on.
    virtual void setBorderColor(const video::SColor& color) = 0;
    virtual void setDrawBackground(bool draw) = 0;
    virtual void setDrawBorder(bool draw) = 0;
    // EGUIA_LOWERRIGHT puts the text at the right (bottom), EGUIA_CENTER in
    // the middle; the other values lay out like EGUIA_UPPERLEFT.
    virtual void setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical) = 0;
    virtual void setWordWrap(bool wordWrap) = 0;
    virtual bool isWordWrapEnabled() const = 0;
    // One line, or every broken line with word wrap, without line spacing.
    virtual s32 getTextHeight() const = 0;
    // The whole text, or the widest broken line with word wrap.
    virtual s32 getTextWidth() const = 0;
};

}  // namespace tessel::gui
