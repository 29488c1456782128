#pragma once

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
// (such as the text box's 3) answers the default font, number 0.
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
    video::IVideoDriver* getVideoDriver() const { return m_Driver; }

private:
    int m_Type;
    // The environment's driver; the device outlives the skin.
    video::IVideoDriver* m_Driver;
    video::SColor m_Colors[kColorCount];
    int m_Sizes[kSizeCount];
    boost::intrusive_ptr<IGUIFont> m_Fonts[kFontCount];
    boost::intrusive_ptr<IGUISpriteBank> m_SpriteBank;
};

}  // namespace tessel::gui
