#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/video/ITexture.h"

namespace tessel::gui {

// The engine GUI's push button. It answers the left mouse button, Enter and
// Space, draws the skin's pane (pressed or not), the image of its state, the
// sprite of its state animated from the last change, and its caption; the
// window and the scroll bar make their small buttons of it.
class CGUIButton : public IGUIButton {
public:
    // The sprite of one state; index -1 draws none.
    struct SSprite {
        s32 index = -1;
        video::SColor color{0};
        bool loop = false;
    };

    // A tab stop, appended to its group's tab order.
    CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
               bool noClip = false);
    ~CGUIButton() override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;

    void setOverrideFont(IGUIFont* font = nullptr) override;
    void setImage(video::ITexture* image, const core::recti& rectangle) override;
    void setImage(video::ITexture* image = nullptr) override;
    void setPressedImage(video::ITexture* image, const core::recti& rectangle) override;
    void setPressedImage(video::ITexture* image = nullptr) override;
    void setSpriteBank(IGUISpriteBank* bank = nullptr) override;
    void setSprite(EGUIButtonState state, s32 index, video::SColor color = video::SColor(0xFFFFFFFFu),
                   bool loop = false) override;
    void setIsPushButton(bool isPushButton = true) override { m_IsPushButton = isPushButton; }
    void setPressed(bool pressed = true) override;
    bool isPressed() const override { return m_Pressed; }
    void setUseAlphaChannel(bool useAlphaChannel = true) override { m_UseAlphaChannel = useAlphaChannel; }
    bool isAlphaChannelUsed() const override { return m_UseAlphaChannel; }
    bool isPushButton() const override { return m_IsPushButton; }
    void setDrawBorder(bool border = true) override { m_DrawBorder = border; }
    bool isDrawingBorder() const override { return m_DrawBorder; }

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // "Pressed" counts only for a push button.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    IGUIFont* getOverrideFont() const { return m_OverrideFont.get(); }
    IGUISpriteBank* getSpriteBank() const { return m_SpriteBank.get(); }
    // The sprite of `state`; states outside 0 to 5 answer none.
    SSprite getSprite(int state) const;
    video::ITexture* getImage() const { return m_Image.get(); }
    video::ITexture* getPressedImage() const { return m_PressedImage.get(); }
    const core::recti& getImageRect() const { return m_ImageRect; }
    const core::recti& getPressedImageRect() const { return m_PressedImageRect; }
    // The virtual time of the last change of the pressed state.
    u32 getClickTime() const { return m_ClickTime; }

private:
    // Tells the parent of a click; the button stays alive through it, as the
    // parent may unlink it (a window's close button closes its window).
    void sendClick();
    void drawState(video::ITexture* image, const core::recti& imageRect, const SSprite& sprite, bool shifted);

    bool m_Pressed = false;
    bool m_IsPushButton = false;
    bool m_UseAlphaChannel = false;
    bool m_DrawBorder = true;
    u32 m_ClickTime = 0;
    boost::intrusive_ptr<IGUISpriteBank> m_SpriteBank;
    boost::intrusive_ptr<IGUIFont> m_OverrideFont;
    SSprite m_Sprites[EGBS_COUNT];
    boost::intrusive_ptr<video::ITexture> m_Image;
    boost::intrusive_ptr<video::ITexture> m_PressedImage;
    core::recti m_ImageRect{0, 0, 0, 0};
    core::recti m_PressedImageRect{0, 0, 0, 0};
};

}  // namespace tessel::gui
