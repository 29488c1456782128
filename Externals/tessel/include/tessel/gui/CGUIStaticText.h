#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIStaticText.h"

namespace tessel::gui {

// The static text the game's overlays and the environment's tooltips use:
// an optional filled background, and the text line by line (at each '\n')
// from the upper-left corner, clipped to the element. Word wrap and the
// border are kept as switches and not drawn yet.
class CGUIStaticText : public IGUIStaticText {
public:
    CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                   const core::recti& rectangle, bool fillBackground);
    ~CGUIStaticText() override;

    void draw() override;
    void setText(const char* text) override;
    void setText(const wchar_t* text) override;

    void setWordWrap(bool wordWrap) override { m_WordWrap = wordWrap; }
    bool isWordWrapEnabled() const override { return m_WordWrap; }
    void setOverrideColor(video::SColor color) override;
    video::SColor getOverrideColor() const { return m_OverrideColor; }
    // The colour only: whether the background is filled stays as made or set.
    void setBackgroundColor(video::SColor color) override;
    void setDrawBackground(bool draw) { m_FillBackground = draw; }
    video::SColor getBackgroundColor() const { return m_BackgroundColor; }
    bool isDrawingBackground() const { return m_FillBackground; }
    bool hasBorder() const { return m_Border; }
    void setOverrideFont(IGUIFont* font) override;
    IGUIFont* getOverrideFont() const { return m_OverrideFont.get(); }
    s32 getTextHeight() const override;

    // The override font, else the skin's default font; null without either.
    IGUIFont* getActiveFont() const;

private:
    // Splits the caption at each '\n' once, so that drawing allocates nothing.
    void splitLines();

    std::vector<std::wstring> m_Lines;
    bool m_Border;
    bool m_FillBackground;
    bool m_WordWrap = false;
    bool m_OverrideColorEnabled = false;
    video::SColor m_OverrideColor{0xFFFFFFFF};
    video::SColor m_BackgroundColor{0xFF000000};
    boost::intrusive_ptr<IGUIFont> m_OverrideFont;
};

}  // namespace tessel::gui
