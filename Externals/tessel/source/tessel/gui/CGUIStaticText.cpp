#include "tessel/gui/CGUIStaticText.h"

#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

CGUIStaticText::CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent,
                               s32 id, const core::recti& rectangle, bool fillBackground)
    : IGUIStaticText(EGUIET_STATIC_TEXT, environment, parent, id, rectangle),
      m_Border(border),
      m_FillBackground(fillBackground)
{
    setText(text);
}

CGUIStaticText::~CGUIStaticText() = default;

void CGUIStaticText::setText(const char* text)
{
    IGUIStaticText::setText(text);
    m_LinesDirty = true;
}

void CGUIStaticText::setText(const wchar_t* text)
{
    IGUIStaticText::setText(text);
    m_LinesDirty = true;
}

void CGUIStaticText::setWordWrap(bool wordWrap)
{
    m_WordWrap = wordWrap;
    m_LinesDirty = true;
}

core::recti CGUIStaticText::textArea() const
{
    core::recti area = m_AbsoluteRect;
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (m_Border && skin != nullptr) {
        const s32 distance = skin->getSize(IGUISkin::kTextDistanceX);
        area.UpperLeftCorner.X += distance;
        area.LowerRightCorner.X -= distance;
    }
    return area;
}

void CGUIStaticText::refreshLines() const
{
    // Without word wrap neither the font nor the width changes the lines.
    IGUIFont* font = m_WordWrap ? getActiveFont() : nullptr;
    const s32 width = font != nullptr ? textArea().getWidth() : 0;
    if (!m_LinesDirty && font == m_BrokenFont && width == m_BrokenWidth) {
        return;
    }
    m_LinesDirty = false;
    m_BrokenFont = font;
    m_BrokenWidth = width;
    breakLines(font, width);
}

void CGUIStaticText::breakLines(IGUIFont* font, s32 width) const
{
    m_Lines.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = m_Text.find(L'\n', start);
        const std::wstring paragraph =
            m_Text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (font == nullptr) {
            m_Lines.push_back(paragraph);
        } else {
            // Words are taken with the spaces before them; the spaces where
            // a line breaks, and those after the last word, are dropped.
            std::wstring line;
            size_t at = 0;
            for (;;) {
                const size_t wordStart = paragraph.find_first_not_of(L' ', at);
                if (wordStart == std::wstring::npos) {
                    break;
                }
                size_t wordEnd = paragraph.find(L' ', wordStart);
                if (wordEnd == std::wstring::npos) {
                    wordEnd = paragraph.size();
                }
                // A paragraph's first word keeps the spaces before it.
                std::wstring longer = line + paragraph.substr(at, wordEnd - at);
                if (!line.empty() && font->getDimension(longer.c_str()).Width > width) {
                    m_Lines.push_back(line);
                    line = paragraph.substr(wordStart, wordEnd - wordStart);
                } else {
                    line.swap(longer);
                }
                at = wordEnd;
            }
            m_Lines.push_back(line);
        }
        if (end == std::wstring::npos) {
            return;
        }
        start = end + 1;
    }
}

const std::vector<std::wstring>& CGUIStaticText::getLines() const
{
    refreshLines();
    return m_Lines;
}

void CGUIStaticText::setOverrideColor(video::SColor color)
{
    m_OverrideColor = color;
    m_OverrideColorEnabled = true;
}

void CGUIStaticText::setBackgroundColor(video::SColor color)
{
    m_BackgroundColor = color;
    m_FillBackground = true;
}

void CGUIStaticText::setOverrideFont(IGUIFont* font)
{
    m_OverrideFont = font;
}

IGUIFont* CGUIStaticText::getActiveFont() const
{
    if (m_OverrideFont) {
        return m_OverrideFont.get();
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    return skin != nullptr ? skin->getFont(IGUISkin::kDefaultFont) : nullptr;
}

s32 CGUIStaticText::getTextHeight() const
{
    IGUIFont* font = getActiveFont();
    if (font == nullptr) {
        return 0;
    }
    const s32 lines = static_cast<s32>(getLines().size());
    return font->getDimension(L"A").Height * lines;
}

void CGUIStaticText::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (m_FillBackground) {
        if (skin != nullptr) {
            skin->draw2DRectangle(this, m_BackgroundColor, m_AbsoluteRect, &m_ClipRect);
        } else if (video::IVideoDriver* driver = m_Environment != nullptr ? m_Environment->getVideoDriver() : nullptr) {
            driver->draw2DRectangle(m_AbsoluteRect, m_BackgroundColor, &m_ClipRect);
        }
    }
    if (m_Border && skin != nullptr) {
        skin->draw3DSunkenPane(this, video::SColor(0), true, false, m_AbsoluteRect, &m_ClipRect);
    }
    IGUIFont* font = getActiveFont();
    if (font != nullptr && !m_Text.empty()) {
        video::SColor color = m_OverrideColor;
        if (!m_OverrideColorEnabled && skin != nullptr) {
            color = skin->getColor(isEnabled() ? IGUISkin::kButtonTextColor : IGUISkin::kDisabledTextColor);
        }
        const s32 lineHeight = font->getDimension(L"A").Height;
        core::recti line = textArea();
        for (const std::wstring& part : getLines()) {
            if (!part.empty()) {
                font->draw(part.c_str(), line, color, false, false, &m_ClipRect);
            }
            line.UpperLeftCorner.Y += lineHeight;
        }
    }
    IGUIElement::draw();
}

}  // namespace tessel::gui
