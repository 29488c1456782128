#pragma once

#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class ITexture;
}

namespace tessel::gui {

class IGUIFont;
class IGUISpriteBank;

// The states a button keeps a sprite for. Only the first two are drawn (up
// while not pressed, down while pressed); the others are stored.
enum EGUIButtonState : int {
    EGBS_BUTTON_UP = 0,
    EGBS_BUTTON_DOWN,
    EGBS_BUTTON_MOUSE_OVER,
    EGBS_BUTTON_MOUSE_OFF,
    EGBS_BUTTON_FOCUSED,
    EGBS_BUTTON_NOT_FOCUSED,
    EGBS_COUNT,
};

// A push button: a skinned pane with optional images and sprites per state
// and a centred caption. Its parent hears of a click with
// GUI_BUTTON_CLICKED.
class IGUIButton : public IGUIElement {
public:
    IGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_BUTTON, environment, parent, id, rectangle)
    {
    }

    // Null returns to the skin's button font.
    virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
    // `rectangle` is the part of the texture drawn. Without a pressed image
    // the texture becomes that too.
    virtual void setImage(video::ITexture* image, const core::recti& rectangle) = 0;
    // The whole texture; a null texture keeps the old rectangle.
    virtual void setImage(video::ITexture* image = nullptr) = 0;
    virtual void setPressedImage(video::ITexture* image, const core::recti& rectangle) = 0;
    virtual void setPressedImage(video::ITexture* image = nullptr) = 0;
    virtual void setSpriteBank(IGUISpriteBank* bank = nullptr) = 0;
    // Without a sprite bank the state is left without sprite (index -1).
    virtual void setSprite(EGUIButtonState state, s32 index, video::SColor color = video::SColor(0xFFFFFFFFu),
                           bool loop = false) = 0;
    // A push button stays pressed after a click until the next one.
    virtual void setIsPushButton(bool isPushButton = true) = 0;
    // A change restarts the state's sprite animation.
    virtual void setPressed(bool pressed = true) = 0;
    virtual bool isPressed() const = 0;
    virtual void setUseAlphaChannel(bool useAlphaChannel = true) = 0;
    virtual bool isAlphaChannelUsed() const = 0;
    virtual bool isPushButton() const = 0;
    virtual void setDrawBorder(bool border = true) = 0;
    virtual bool isDrawingBorder() const = 0;
};

}  // namespace tessel::gui
