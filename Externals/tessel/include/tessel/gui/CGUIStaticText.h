#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIStaticText.h"

namespace tessel::gui {

// The static text the game's overlays and the environment's tooltips use:
// an optional filled background, an optional border (the skin's flat sunken
// pane), and the text line by line from the upper-left corner, clipped to the
// element. Lines end at each '\n' and, with word wrap, before a word that
// would pass the right edge; a word wider than the element keeps a line of
// its own. A border keeps the text the skin's text distance away from the
// left and right edges.
class CGUIStaticText : public IGUIStaticText {
public:
    CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                   const core::recti& rectangle, bool fillBackground);
    ~CGUIStaticText() override;

    void draw() override;
    void setText(const char* text) override;
    void setText(const wchar_t* text) override;

    void setWordWrap(bool wordWrap) override;
    bool isWordWrapEnabled() const override { return m_WordWrap; }
    void setOverrideColor(video::SColor color) override;
    video::SColor getOverrideColor() const { return m_OverrideColor; }
    // Giving a background colour also fills the background (the developer
    // overlays rely on it to be seen over any scene).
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
    // The lines drawn now, wrapped for the current font and width.
    const std::vector<std::wstring>& getLines() const;

private:
    // The rectangle the lines start from and wrap inside.
    core::recti textArea() const;
    // Breaks the caption again when it, the switch, the font or the width
    // changed since the last break, so that drawing a steady text allocates
    // nothing.
    void refreshLines() const;
    void breakLines(IGUIFont* font, s32 width) const;

    mutable std::vector<std::wstring> m_Lines;
    mutable bool m_LinesDirty = true;
    // Compared only, never used: holding the font would keep its texture
    // beyond the driver when a text outlives the environment.
    mutable const IGUIFont* m_BrokenFont = nullptr;
    mutable s32 m_BrokenWidth = 0;
    bool m_Border;
    bool m_FillBackground;
    bool m_WordWrap = false;
    bool m_OverrideColorEnabled = false;
    video::SColor m_OverrideColor{0xFFFFFFFF};
    video::SColor m_BackgroundColor{0xFF000000};
    boost::intrusive_ptr<IGUIFont> m_OverrideFont;
};

}  // namespace tessel::gui
