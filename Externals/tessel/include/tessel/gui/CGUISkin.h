#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::gui {

// The environment's skin in one of three styles: "windowsClassic" (type 0)
// with flat faces, "windowsMetallic" (1) and "burning" (2) with gradients.
// Types 0 and 1 share one colour set; type 2 and above take the second.
// Every pane is drawn from one-colour and four-colour driver rectangles, so
// a skin without a driver draws nothing.
class CGUISkin : public IGUISkin {
public:
    CGUISkin(int type, video::IVideoDriver* driver);
    ~CGUISkin() override;

    // 0 for a kind above 20.
    video::SColor getColor(int which) const override;
    void setColor(int which, video::SColor color) override;
    // 0 for a kind above 9.
    int getSize(int which) const override;
    // Text 0 for a kind above 7.
    const wchar_t* getDefaultText(int which) const override;
    void setDefaultText(int which, const wchar_t* text) override;
    void setSize(int which, int size) override;
    // A number without a font of its own, or out of range, answers font 0.
    IGUIFont* getFont(int which) const override;
    void setFont(IGUIFont* font, int which) override;
    IGUISpriteBank* getSpriteBank() const override { return m_SpriteBank.get(); }
    void setSpriteBank(IGUISpriteBank* bank) override { m_SpriteBank = bank; }
    // 0 for a kind above 22.
    u32 getIcon(int which) const override;
    void setIcon(int which, u32 sprite) override;

    void draw3DButtonPaneStandard(IGUIElement* element, const core::recti& rectangle,
                                  const core::recti* clip = nullptr) override;
    void draw3DButtonPanePressed(IGUIElement* element, const core::recti& rectangle,
                                 const core::recti* clip = nullptr) override;
    void draw3DSunkenPane(IGUIElement* element, video::SColor backgroundColor, bool flat, bool fillBackground,
                          const core::recti& rectangle, const core::recti* clip = nullptr) override;
    // The title bar lies two pixels inside the frame and is a window button
    // plus four high.
    core::recti draw3DWindowBackground(IGUIElement* element, bool drawTitleBar, video::SColor titleBarColor,
                                       const core::recti& rectangle, const core::recti* clip = nullptr) override;
    void draw3DMenuPane(IGUIElement* element, const core::recti& rectangle, const core::recti* clip = nullptr) override;
    void draw3DToolBar(IGUIElement* element, const core::recti& rectangle, const core::recti* clip = nullptr) override;
    // The active flag does not change the look.
    void draw3DTabButton(IGUIElement* element, bool active, const core::recti& rectangle,
                         const core::recti* clip = nullptr, EElementAlignment alignment = EGUIA_UPPERLEFT) override;
    void draw3DTabBody(IGUIElement* element, bool border, bool background, const core::recti& rectangle,
                       const core::recti* clip = nullptr, s32 tabHeight = -1,
                       EElementAlignment alignment = EGUIA_UPPERLEFT) override;
    // Opaque black over the sprite; nothing without a sprite bank.
    void drawIcon(IGUIElement* element, int icon, const core::vector2di& position, u32 startTime = 0,
                  u32 currentTime = 0, bool loop = false, const core::recti* clip = nullptr) override;
    void draw2DRectangle(IGUIElement* element, video::SColor color, const core::recti& rectangle,
                         const core::recti* clip = nullptr) override;
    int getType() const override { return m_Type; }

    video::IVideoDriver* getVideoDriver() const { return m_Driver; }

    // The colours, sizes, texts and icons, named by the skin's name lists
    // and in their order; fonts, sprite bank and type are not written.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Assigns all 62 values, each from its attribute.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void fill(video::SColor color, const core::recti& rectangle, const core::recti* clip);
    // Corner colours in the driver's order: upper left, lower left, lower
    // right, upper right.
    void gradient(const core::recti& rectangle, video::SColor a, video::SColor b, video::SColor c, video::SColor d,
                  const core::recti* clip);
    // The raised and the pressed pane share their face.
    void drawButtonFace(const core::recti& rectangle, const core::recti* clip);
    // The one-pixel frame of windows and menus.
    void drawPaneFrame(const core::recti& rectangle, const core::recti* clip);

    video::SColor m_Colors[kColorCount];
    s32 m_Sizes[kSizeCount];
    u32 m_Icons[kIconCount];
    boost::intrusive_ptr<IGUIFont> m_Fonts[kFontCount];
    boost::intrusive_ptr<IGUISpriteBank> m_SpriteBank;
    std::wstring m_Texts[kDefaultTextCount];
    // The environment's driver; the device outlives the skin.
    video::IVideoDriver* m_Driver;
    bool m_UseGradient;
    int m_Type;
    // The button face's shaded colour, made by interpolating the face and
    // dark shadow colours last seen: buttons share one until either changes.
    video::SColor m_ShadedFrom{0u};
    video::SColor m_ShadedToward{0u};
    video::SColor m_Shaded{0u};
};

}  // namespace tessel::gui
