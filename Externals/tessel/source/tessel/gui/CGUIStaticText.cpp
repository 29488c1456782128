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
    splitLines();
}

void CGUIStaticText::setText(const wchar_t* text)
{
    IGUIStaticText::setText(text);
    splitLines();
}

void CGUIStaticText::splitLines()
{
    m_Lines.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = m_Text.find(L'\n', start);
        m_Lines.push_back(m_Text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) {
            return;
        }
        start = end + 1;
    }
}

void CGUIStaticText::setOverrideColor(video::SColor color)
{
    m_OverrideColor = color;
    m_OverrideColorEnabled = true;
}

void CGUIStaticText::setBackgroundColor(video::SColor color)
{
    m_BackgroundColor = color;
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
    const s32 lines = static_cast<s32>(m_Lines.size());
    return font->getDimension(L"A").Height * lines;
}

void CGUIStaticText::draw()
{
    if (!isVisible()) {
        return;
    }
    video::IVideoDriver* driver = m_Environment != nullptr ? m_Environment->getVideoDriver() : nullptr;
    if (driver != nullptr && m_FillBackground) {
        driver->draw2DRectangle(m_AbsoluteRect, m_BackgroundColor, &m_ClipRect);
    }
    IGUIFont* font = getActiveFont();
    if (font != nullptr && !m_Text.empty()) {
        IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
        const video::SColor color =
            m_OverrideColorEnabled || skin == nullptr ? m_OverrideColor : skin->getColor(IGUISkin::kButtonTextColor);
        const s32 lineHeight = font->getDimension(L"A").Height;
        core::recti line = m_AbsoluteRect;
        for (const std::wstring& part : m_Lines) {
            if (!part.empty()) {
                font->draw(part.c_str(), line, color, false, false, &m_ClipRect);
            }
            line.UpperLeftCorner.Y += lineHeight;
        }
    }
    IGUIElement::draw();
}

}  // namespace tessel::gui
