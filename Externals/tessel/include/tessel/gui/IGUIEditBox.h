#pragma once

#include "tessel/core/dimension2d.h"
#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

class IGUIFont;

// An editable text field: one line or several, optionally word-wrapped or
// masked as a password, with a maximum length, a selection and a blinking
// cursor.
class IGUIEditBox : public IGUIElement {
public:
    IGUIEditBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_EDIT_BOX, environment, parent, id, rectangle)
    {
    }

    // The font instead of the skin's default font; null returns to it.
    virtual void setOverrideFont(IGUIFont* font) = 0;
    // The text colour instead of the skin's; enables it.
    virtual void setOverrideColor(video::SColor color) = 0;
    virtual void enableOverrideColor(bool enable) = 0;
    // The text frame follows at the next draw.
    virtual void setDrawBorder(bool border) = 0;
    // EGUIA_LOWERRIGHT and EGUIA_CENTER move the text; the other values lay
    // out like EGUIA_UPPERLEFT.
    virtual void setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical) = 0;
    virtual void setWordWrap(bool enable) = 0;
    virtual bool isWordWrapEnabled() const = 0;
    // Line breaks in the text start new lines and Return inserts one.
    virtual void setMultiLine(bool enable) = 0;
    virtual bool isMultiLineEnabled() const = 0;
    // Scrolls to keep the cursor in view.
    virtual void setAutoScroll(bool enable) = 0;
    virtual bool isAutoScrollEnabled() const = 0;
    // Switched on, every character shows as `passwordChar`, and word wrap
    // and multi-line go off.
    virtual void setPasswordBox(bool passwordBox, wchar_t passwordChar = L'*') = 0;
    virtual bool isPasswordBox() const = 0;
    // The size of the laid-out text.
    virtual core::dimension2di getTextSize() const = 0;
    // 0: no limit. A limit below the length cuts the text.
    virtual void setMax(u32 max) = 0;
    virtual u32 getMax() const = 0;
};

}  // namespace tessel::gui
