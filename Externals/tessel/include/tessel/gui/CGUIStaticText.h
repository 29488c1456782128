#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIStaticText.h"

namespace tessel::gui {

// The label element, also the game's overlays and the environment's
// tooltips. With word wrap the text is broken into lines that fit the width
// less six pixels, at spaces and after hyphens, and at every carriage return
// or line feed (a CR LF pair is one break: the LF leaves the text). The
// lines are kept and broken again only when the text, the width, the font
// or the switch change, never once per frame.
class CGUIStaticText : public IGUIStaticText {
public:
    CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                   const core::recti& rectangle, bool background = false);
    ~CGUIStaticText() override;

    void setOverrideFont(IGUIFont* font) override;
    boost::intrusive_ptr<IGUIFont> getOverrideFont() const override { return m_OverrideFont; }
    void setOverrideColor(video::SColor color) override;
    video::SColor getOverrideColor() const override { return m_OverrideColor; }
    void enableOverrideColor(bool enable) override { m_OverrideColorEnabled = enable; }
    bool isOverrideColorEnabled() const override { return m_OverrideColorEnabled; }
    void setBackgroundColor(video::SColor color) override;
    void setBorderColor(const video::SColor& color) override;
    void setDrawBackground(bool draw) override { m_Background = draw; }
    void setDrawBorder(bool draw) override { m_Border = draw; }
    void setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical) override;
    void setWordWrap(bool wordWrap) override;
    bool isWordWrapEnabled() const override { return m_WordWrap; }
    s32 getTextHeight() const override;
    s32 getTextWidth() const override;

    void updateLayout() override;
    void setText(const char* text) override;
    void setText(const wchar_t* text) override;
    void draw() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Splits the text into the lines drawn with word wrap; nothing changes
    // without word wrap or without a skin.
    void breakLines();

    // The lines of the last break with word wrap.
    const std::vector<std::wstring>& getLines() const { return m_TextLines; }
    bool hasBorder() const { return m_Border; }
    bool isDrawingBackground() const { return m_Background; }
    video::SColor getBackgroundColor() const { return m_BackgroundColor; }
    video::SColor getBorderColor() const { return m_BorderColor; }
    EElementAlignment getHorizontalAlignment() const { return m_HTextAlign; }
    EElementAlignment getVerticalAlignment() const { return m_VTextAlign; }
    // The override font, else the skin's default font; null without either.
    IGUIFont* getActiveFont() const;

private:
    std::vector<std::wstring> m_TextLines;
    bool m_Border;
    EElementAlignment m_HTextAlign = EGUIA_UPPERLEFT;
    EElementAlignment m_VTextAlign = EGUIA_UPPERLEFT;
    bool m_OverrideColorEnabled = false;
    bool m_WordWrap = false;
    bool m_Background;
    video::SColor m_OverrideColor{101, 255, 255, 255};
    video::SColor m_BackgroundColor{101, 210, 210, 210};
    video::SColor m_BorderColor{0u};
    boost::intrusive_ptr<IGUIFont> m_OverrideFont;
    // Compared only, never held: holding the font would keep its texture
    // beyond the driver when a text outlives the environment.
    const IGUIFont* m_LinesFont = nullptr;
};

}  // namespace tessel::gui
