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

// The skin of the environment, kept small: each kind has fixed colours and
// sizes, and fonts are set by number. A number without a font of its own
// (such as the text box's 3) answers the default font, number 0. Panes are
// filled rectangles in the skin's colours, with one-pixel edges where a
// sunken pane needs them; icons come from the skin's sprite bank.
class CGUISkin : public IGUISkin {
public:
    static constexpr int kFontCount = 6;

    // A kind outside the three takes the colours and sizes of the classic
    // kind and keeps its number.
    CGUISkin(int type, video::IVideoDriver* driver);
    ~CGUISkin() override;

    IGUIFont* getFont(int which) const override;
    void setFont(IGUIFont* font, int which) override;
    // Opaque black out of range.
    video::SColor getColor(int which) const override;
    void setColor(int which, video::SColor color);
    // 0 out of range.
    int getSize(int which) const override;
    void setSize(int which, int size);
    IGUISpriteBank* getSpriteBank() const override { return m_SpriteBank.get(); }
    void setSpriteBank(IGUISpriteBank* bank) override { m_SpriteBank = bank; }
    int getType() const override { return m_Type; }
    // Empty out of range.
    const wchar_t* getDefaultText(int which) const override;
    void setDefaultText(int which, const wchar_t* text);
    // 0 out of range.
    u32 getIcon(int which) const override;
    void setIcon(int which, u32 sprite);

    // The face colour.
    void draw3DButtonPaneStandard(IGUIElement* element, const core::recti& rectangle,
                                  const core::recti* clip = nullptr) override;
    // The shadow colour: a pressed button looks sunk.
    void draw3DButtonPanePressed(IGUIElement* element, const core::recti& rectangle,
                                 const core::recti* clip = nullptr) override;
    // The face colour, and the title bar in `titleBarColor` across the top,
    // two pixels inside the edges and as high as a window button plus four.
    core::recti draw3DWindowBackground(IGUIElement* element, bool drawTitleBar, video::SColor titleBarColor,
                                       const core::recti& rectangle, const core::recti* clip = nullptr) override;
    // Shadow above and left, highlight below and right; a flat pane has
    // shadow edges all round.
    void draw3DSunkenPane(IGUIElement* element, video::SColor backgroundColor, bool flat, bool fillBackground,
                          const core::recti& rectangle, const core::recti* clip = nullptr) override;
    void draw2DRectangle(IGUIElement* element, video::SColor color, const core::recti& rectangle,
                         const core::recti* clip = nullptr) override;
    // In the window symbol colour, or the disabled text colour for a
    // disabled element; nothing without a sprite bank.
    void drawIcon(IGUIElement* element, int icon, const core::vector2di& position, u32 startTime = 0,
                  u32 currentTime = 0, bool loop = false, const core::recti* clip = nullptr) override;
    video::IVideoDriver* getVideoDriver() const { return m_Driver; }

    // The colours, sizes, texts and icons, named by the skin's name lists
    // and in their order.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Settings the container does not hold keep their values.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    int m_Type;
    // The environment's driver; the device outlives the skin.
    video::IVideoDriver* m_Driver;
    video::SColor m_Colors[kColorCount];
    int m_Sizes[kSizeCount];
    std::wstring m_Texts[kDefaultTextCount];
    u32 m_Icons[kIconCount];
    boost::intrusive_ptr<IGUIFont> m_Fonts[kFontCount];
    boost::intrusive_ptr<IGUISpriteBank> m_SpriteBank;
};

}  // namespace tessel::gui
