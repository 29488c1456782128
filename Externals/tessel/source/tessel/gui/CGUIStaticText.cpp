/*
 * Shows a text in a rectangle, on one line or word-wrapped, with an optional background and
 * border. Wrapped text is kept as a list of broken lines, from which it is measured and drawn. The
 * setters for text, font and wrapping, and a layout update, break the lines again. Drawing does so
 * too when the active font is not the one the lines were broken with, since the skin's font can
 * change without a setter here being called.
 */
#include "tessel/gui/CGUIStaticText.h"

#include <algorithm>
#include <utility>

#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/IAttributes.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

namespace {

// Lines are broken this much inside the element's width.
constexpr s32 kBreakMargin = 6;

// The height of one line: a capital plus the font's line kerning.
s32 lineHeightOf(const IGUIFont& font)
{
    return font.getDimension(L"A").Height + font.getKerningHeight();
}

// A number outside the two bounds becomes EGUIA_UPPERLEFT, so the cast cannot yield a value beyond
// them. Alignments pass through here both when written as attributes and when read back.
EElementAlignment alignmentOf(s32 index)
{
    return index >= EGUIA_UPPERLEFT && index <= EGUIA_SCALE ? static_cast<EElementAlignment>(index) : EGUIA_UPPERLEFT;
}

}  // namespace

CGUIStaticText::CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent,
                               s32 id, const core::recti& rectangle, bool background)
    : IGUIStaticText(environment, parent, id, rectangle), m_Border(border), m_Background(background)
{
    m_Text = text != nullptr ? text : L"";
    if (IGUISkin* skin = environment != nullptr ? environment->getSkin() : nullptr) {
        m_BackgroundColor = skin->getColor(IGUISkin::kFaceColor);
    }
}

CGUIStaticText::~CGUIStaticText() = default;

void CGUIStaticText::setOverrideFont(IGUIFont* font)
{
    if (m_OverrideFont.get() == font) {
        return;
    }
    m_OverrideFont = font;
    breakLines();
}

void CGUIStaticText::setOverrideColor(video::SColor color)
{
    m_OverrideColor = color;
    // Giving a colour also turns the override on. While it is off, draw takes the skin's button
    // text colour or, for a disabled element, its disabled text colour.
    m_OverrideColorEnabled = true;
}

void CGUIStaticText::setBackgroundColor(video::SColor color)
{
    m_BackgroundColor = color;
    m_Background = true;
}

void CGUIStaticText::setBorderColor(const video::SColor& color)
{
    m_BorderColor = color;
    m_Border = true;
}

void CGUIStaticText::setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical)
{
    m_HTextAlign = horizontal;
    m_VTextAlign = vertical;
}

void CGUIStaticText::setWordWrap(bool wordWrap)
{
    // Turning wrapping off leaves the old lines in m_TextLines, as breakLines then returns at
    // once; the readers of that list check m_WordWrap first.
    m_WordWrap = wordWrap;
    breakLines();
}

void CGUIStaticText::updateLayout()
{
    // The base class lays out first, because breakLines takes its width from m_RelativeRect.
    IGUIStaticText::updateLayout();
    breakLines();
}

void CGUIStaticText::setText(const char* text)
{
    IGUIStaticText::setText(text);
    breakLines();
}

void CGUIStaticText::setText(const wchar_t* text)
{
    IGUIStaticText::setText(text);
    breakLines();
}

// The override font wins, even without a skin; otherwise the skin's default font is used. The
// result is null when neither exists, and callers must check for that.
IGUIFont* CGUIStaticText::getActiveFont() const
{
    if (m_OverrideFont) {
        return m_OverrideFont.get();
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    return skin != nullptr ? skin->getFont(IGUISkin::kDefaultFont) : nullptr;
}

// Greedy wrapping. `word` collects characters, `gap` holds the separator before the word, and
// `line` is what already fits. At a separator the gap and word join the line if the sum stays
// below the available width; otherwise the line is stored and the word opens the next one, while a
// space in the gap is dropped. With characters 10 wide and an element width of 66, 60 is
// available: "aaa bbb" would need 30 + 10 + 30 = 70, so it becomes "aaa" and "bbb".
void CGUIStaticText::breakLines()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (!m_WordWrap || skin == nullptr) {
        return;
    }
    m_TextLines.clear();
    IGUIFont* font = getActiveFont();
    if (font == nullptr) {
        return;
    }
    m_LinesFont = font;

    std::wstring line;
    std::wstring word;
    std::wstring gap;
    s32 length = 0;
    const s32 available = m_RelativeRect.getWidth() - kBreakMargin;
    size_t size = m_Text.size();
    for (size_t i = 0; i < size; ++i) {
        // A run of plain characters joins the word at once, up to a space,
        // hyphen, zero, line break or the text's last character.
        size_t end = i;
        while (end + 1 < size) {
            const wchar_t d = m_Text[end];
            if (d == L' ' || d == L'-' || d == L'\0' || d == L'\r' || d == L'\n') {
                break;
            }
            ++end;
        }
        if (end > i) {
            word.append(m_Text, i, end - i);
            // The character at `end` was not appended: it may be a separator or the last one, and
            // is judged below.
            i = end;
        }
        bool lineBreak = false;
        wchar_t c = m_Text[i];
        if (c == L'\r') {
            lineBreak = true;
            c = L' ';
            // A CR LF pair is one break; the LF leaves the text.
            if (i + 1 < size && m_Text[i + 1] == L'\n') {
                m_Text.erase(i + 1, 1);
                // The bound must shrink with the text, or the last character would not be
                // recognised and the loop would run past the end.
                --size;
            }
        } else if (c == L'\n') {
            lineBreak = true;
            c = L' ';
        }
        const bool last = i + 1 == size;
        if (c != L' ' && c != L'-' && c != L'\0' && !last) {
            word += c;
            continue;
        }
        if (!word.empty() || last) {
            const s32 gapWidth = font->getDimension(gap.c_str()).Width;
            s32 wordWidth = font->getDimension(word.c_str()).Width;
            // The last character is not in `word` yet; it reaches the line through `gap` after the
            // loop. Its width is counted now so that the whole word is tested for fitting.
            if (last) {
                const wchar_t one[2] = {c, L'\0'};
                wordWidth += font->getDimension(one).Width;
            }
            if (gapWidth + wordWidth + length < available) {
                line += gap;
                line += word;
                length += gapWidth + wordWidth;
            } else {
                length = wordWidth;
                // The hyphen ends the line it follows.
                if (gap == L"-") {
                    line += gap;
                }
                m_TextLines.push_back(std::move(line));
                line = word;
            }
            word.clear();
            gap.clear();
        }
        gap += c;
        if (lineBreak) {
            line += gap;
            line += word;
            m_TextLines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // is built in it.
            line.clear();
            word.clear();
            gap.clear();
            length = 0;
        }
    }
    // Stores what is left, even when that is nothing: an empty text gives one empty line, and a
    // text ending in a line break gives an empty line after it.
    line += gap;
    line += word;
    m_TextLines.push_back(line);
}

s32 CGUIStaticText::getTextHeight() const
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    IGUIFont* font = skin != nullptr ? getActiveFont() : nullptr;
    if (font == nullptr) {
        return 0;
    }
    const s32 height = lineHeightOf(*font);
    return m_WordWrap ? height * static_cast<s32>(m_TextLines.size()) : height;
}

s32 CGUIStaticText::getTextWidth() const
{
    IGUIFont* font = getActiveFont();
    if (font == nullptr) {
        return 0;
    }
    if (!m_WordWrap) {
        return font->getDimension(m_Text.c_str()).Width;
    }
    s32 widest = 0;
    for (const std::wstring& line : m_TextLines) {
        widest = std::max(widest, font->getDimension(line.c_str()).Width);
    }
    return widest;
}

void CGUIStaticText::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin == nullptr) {
        return;
    }
    core::recti frame = m_AbsoluteRect;
    if (m_Background) {
        if (video::IVideoDriver* driver = m_Environment->getVideoDriver()) {
            // The background goes first, so that the border and the text lie on top of it.
            driver->draw2DRectangle(frame, m_BackgroundColor, &m_ClipRect);
        }
    }
    if (m_Border) {
        skin->draw3DSunkenPane(this, m_BorderColor, true, false, frame, &m_ClipRect);
        frame.UpperLeftCorner.X += skin->getSize(IGUISkin::kTextDistanceX);
    }
    IGUIFont* font = getActiveFont();
    if (m_Text.empty() || font == nullptr) {
        // The base class still draws when there is no text or no font.
        IGUIElement::draw();
        return;
    }
    video::SColor color = m_OverrideColor;
    if (!m_OverrideColorEnabled) {
        color = skin->getColor(isEnabled() ? IGUISkin::kButtonTextColor : IGUISkin::kDisabledTextColor);
    }
    // The font centres by flag, but for the far edges the rectangle's corner is moved instead.
    // With the right edge at 200 and a text 50 wide, drawing starts at X 150.
    if (!m_WordWrap) {
        if (m_VTextAlign == EGUIA_LOWERRIGHT) {
            frame.UpperLeftCorner.Y = frame.LowerRightCorner.Y - lineHeightOf(*font);
        }
        if (m_HTextAlign == EGUIA_LOWERRIGHT) {
            frame.UpperLeftCorner.X = frame.LowerRightCorner.X - font->getDimension(m_Text.c_str()).Width;
        }
        font->draw(m_Text.c_str(), frame, color, m_HTextAlign == EGUIA_CENTER, m_VTextAlign == EGUIA_CENTER,
                   &m_ClipRect);
        IGUIElement::draw();
        return;
    }
    if (font != m_LinesFont) {
        breakLines();
    }
    const s32 lineHeight = lineHeightOf(*font);
    const s32 spacing = font->getCharacterSpacing();
    const s32 count = static_cast<s32>(m_TextLines.size());
    // There is one gap fewer than there are lines: three lines of height 12 with spacing 2 take 2
    // * 2 + 3 * 12 = 40. Centred between Y 0 and 100, such a block starts at 50 - 20 = 30.
    const s32 total = (count - 1) * spacing + count * lineHeight;
    core::recti lineRect = frame;
    if (m_VTextAlign == EGUIA_CENTER) {
        lineRect.UpperLeftCorner.Y = (lineRect.UpperLeftCorner.Y + lineRect.LowerRightCorner.Y) / 2 - total / 2;
    } else if (m_VTextAlign == EGUIA_LOWERRIGHT) {
        lineRect.UpperLeftCorner.Y = lineRect.LowerRightCorner.Y - total;
    }
    for (const std::wstring& line : m_TextLines) {
        if (m_HTextAlign == EGUIA_LOWERRIGHT) {
            // The lines differ in width, so the left edge is worked out anew for each, from the
            // unchanged frame.
            lineRect.UpperLeftCorner.X = frame.LowerRightCorner.X - font->getDimension(line.c_str()).Width;
        }
        font->draw(line.c_str(), lineRect, color, m_HTextAlign == EGUIA_CENTER, false, &m_ClipRect);
        lineRect.UpperLeftCorner.Y += lineHeight + spacing;
        // Both corners move down, so the rectangle keeps its height from line to line.
        lineRect.LowerRightCorner.Y += lineHeight + spacing;
    }
    IGUIElement::draw();
}

void CGUIStaticText::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUIStaticText::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addBool("Border", m_Border);
    out->addBool("OverrideColorEnabled", m_OverrideColorEnabled);
    out->addBool("WordWrap", m_WordWrap);
    out->addBool("Background", m_Background);
    out->addColor("OverrideColor", m_OverrideColor);
    out->addEnum("HTextAlign", alignmentOf(m_HTextAlign), GUIAlignmentNames);
    out->addEnum("VTextAlign", alignmentOf(m_VTextAlign), GUIAlignmentNames);
}

void CGUIStaticText::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIStaticText::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    m_Border = in->getBool("Border");
    // Assigned directly, since setOverrideColor would turn the override on whatever the stored
    // flag says.
    m_OverrideColor = in->getColor("OverrideColor");
    enableOverrideColor(in->getBool("OverrideColorEnabled"));
    // This goes through the setter because wrapped drawing needs the lines broken.
    setWordWrap(in->getBool("WordWrap"));
    m_Background = in->getBool("Background");
    const EElementAlignment vertical = alignmentOf(in->getEnumIndex("VTextAlign", GUIAlignmentNames));
    const EElementAlignment horizontal = alignmentOf(in->getEnumIndex("HTextAlign", GUIAlignmentNames));
    setTextAlignment(horizontal, vertical);
}

}  // namespace tessel::gui
