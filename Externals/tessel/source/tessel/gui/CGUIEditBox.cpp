/*
 * Draws and edits the text of an input box: a single line, wrapped or multi-line text, or a masked
 * password. OnEvent hands events to the mouse or key handler, which changes m_Text and the cursor
 * and selection indices into it, has the lines broken again after an edit, and scrolls to the
 * cursor. In line mode m_TextLines, m_LineStarts and m_SoftStarts run in parallel and must change
 * together; password drawing keeps its mask in m_TextLines instead. layoutLine leaves its result
 * in m_LineRect, which hit testing, scrolling and drawing read right after the call.
 */
#include "tessel/gui/CGUIEditBox.h"

#include <algorithm>

#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Timer.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// Lines are broken this much inside the element's width.
constexpr s32 kBreakMargin = 6;
// The cursor shows for the first half of every period.
constexpr u32 kBlinkPeriod = 700;
// Must stay below kBlinkPeriod. With 700 and 350, the cursor shows at 800 past m_BlinkStart (800 %
// 700 = 100) and is hidden at 400, so resetting m_BlinkStart makes it show at once.
constexpr u32 kBlinkVisible = 350;

// An index outside the enum's range, such as -1, falls back to EGUIA_UPPERLEFT. Both directions of
// the attribute code go through this, so a stray value is neither written out nor taken in.
EElementAlignment alignmentOf(s32 index)
{
    // The range test relies on EGUIA_UPPERLEFT being the lowest value and EGUIA_SCALE the highest,
    // with no gaps between them.
    return index >= EGUIA_UPPERLEFT && index <= EGUIA_SCALE ? static_cast<EElementAlignment>(index) : EGUIA_UPPERLEFT;
}

// The clipboard carries UTF-8, so that text leaves and comes back unchanged.
std::string encodeUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<u32>(w);
        // UTF-8 has no form for surrogates or for values above 0x10FFFF, so each of them becomes
        // the replacement character U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Shifts bind tighter than | and &, so the top bits go into the lead byte and each
            // later byte takes six bits: 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Four bytes carry 3, 6, 6 and 6 bits: 0x1F600 becomes F0 9F 98 80.
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A byte that leads nothing is dropped.
std::wstring decodeUtf8(const char* text)
{
    std::wstring out;
    u32 codePoint = 0;
    // The loop relies on decodeUtf8Char moving text forward on each call and returning false at
    // the end.
    while (decodeUtf8Char(text, codePoint)) {
        // A zero inside the string would cut it short wherever it is passed on as c_str(), as it
        // is to the font.
        if (codePoint != 0) {
            out.push_back(static_cast<wchar_t>(codePoint));
        }
    }
    return out;
}

// Relies on the codes from kKeyF1 to kKeyF12 being contiguous. handleKey uses it to turn these
// keys away before they can be typed as text.
bool isFunctionKey(s32 code)
{
    return code >= kKeyF1 && code <= kKeyF12;
}

}  // namespace

// Null text counts as empty, and a null environment or skin is tolerated: the frame then keeps the
// full rectangle. The lines must be broken before scrollToCursor, which looks up the cursor's line
// in them.
CGUIEditBox::CGUIEditBox(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::recti& rectangle)
    : IGUIEditBox(environment, parent, id, rectangle), m_Border(border), m_TextFrame(rectangle)
{
    m_Text = text != nullptr ? text : L"";
    if (environment != nullptr) {
        m_OSOperator = environment->getOSOperator();
    }
    setTabStop(true);
    setTabOrder(-1);
    IGUISkin* skin = environment != nullptr ? environment->getSkin() : nullptr;
    if (m_Border && skin != nullptr) {
        // The same inset is worked out again in draw, so the two must be changed together. A skin
        // distance of 2 takes 3 off each side.
        const s32 dx = skin->getSize(IGUISkin::kTextDistanceX) + 1;
        const s32 dy = skin->getSize(IGUISkin::kTextDistanceY) + 1;
        m_TextFrame.UpperLeftCorner.X += dx;
        m_TextFrame.LowerRightCorner.X -= dx;
        m_TextFrame.UpperLeftCorner.Y += dy;
        m_TextFrame.LowerRightCorner.Y -= dy;
    }
    breakLines();
    scrollToCursor();
}

CGUIEditBox::~CGUIEditBox() = default;

// Line breaks depend on the font's widths, so a new font means breaking the whole text again. Null
// goes back to the skin's default font, through getActiveFont.
void CGUIEditBox::setOverrideFont(IGUIFont* font)
{
    m_OverrideFont = font;
    breakLines();
}

// Setting a colour also switches it on. Code that wants the colour stored but not in force must
// call enableOverrideColor(false) afterwards, as deserializeAttributes does.
void CGUIEditBox::setOverrideColor(video::SColor color)
{
    m_OverrideColor = color;
    m_OverrideColorEnabled = true;
}

// No lines are broken again, since alignment moves whole lines and is read only when layoutLine
// places them.
void CGUIEditBox::setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical)
{
    m_HTextAlign = horizontal;
    m_VTextAlign = vertical;
}

void CGUIEditBox::setWordWrap(bool enable)
{
    m_WordWrap = enable;
    breakLines();
}

// Switching the mode on also turns off multi-line and word wrap, which stay off when it is
// switched off again. The mask character is taken over only when switching on.
void CGUIEditBox::setPasswordBox(bool passwordBox, wchar_t passwordChar)
{
    m_PasswordBox = passwordBox;
    if (passwordBox) {
        m_PasswordChar = passwordChar;
        setMultiLine(false);
        setWordWrap(false);
        // draw rebuilds the mask only when the number of lines or the length differs. A plain line
        // of the same length left behind would be shown as it is, so the old lines have to go.
        m_TextLines.clear();
        m_LineStarts.clear();
        m_SoftStarts.clear();
        m_LinesValid = false;
    }
}

// Zero means no limit. Text that is already longer is cut at the end: "abcdef" with a limit of 4
// becomes "abcd", and a cursor at 6 moves to 4.
void CGUIEditBox::setMax(u32 max)
{
    m_MaxChars = static_cast<s32>(max);
    if (max != 0 && m_Text.size() > max) {
        m_Text.resize(max);
        // Marks the lines as not matching the text, so the next typed character breaks everything
        // again instead of building on them.
        m_LinesValid = false;
        // The editing keys work on indices inside the text.
        const s32 length = static_cast<s32>(max);
        m_CursorPos = std::min(m_CursorPos, length);
        m_SelectAnchor = std::min(m_SelectAnchor, length);
        m_SelectEnd = std::min(m_SelectEnd, length);
    }
}

// The base goes first, so that breakLines works with the width it leaves in m_RelativeRect.
void CGUIEditBox::updateLayout()
{
    IGUIEditBox::updateLayout();
    breakLines();
}

void CGUIEditBox::setText(const char* text)
{
    IGUIEditBox::setText(text);
    // The old indices may lie beyond the new text, so they are reset before anything uses them
    // with it.
    m_CursorPos = m_ScrollX = m_SelectAnchor = m_SelectEnd = 0;
    breakLines();
}

void CGUIEditBox::setText(const wchar_t* text)
{
    IGUIEditBox::setText(text);
    m_CursorPos = m_ScrollX = m_SelectAnchor = m_SelectEnd = 0;
    breakLines();
}

// The override font wins over the skin's default font. The result is null when there is no
// override and no environment or skin, so callers have to check it.
IGUIFont* CGUIEditBox::getActiveFont() const
{
    if (m_OverrideFont) {
        return m_OverrideFont.get();
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    return skin != nullptr ? skin->getFont(IGUISkin::kDefaultFont) : nullptr;
}

s32 CGUIEditBox::lineOfIndex(s32 index) const
{
    if (!isLineMode() || m_LineStarts.empty()) {
        return 0;
    }
    const auto greater = std::upper_bound(m_LineStarts.begin(), m_LineStarts.end(), index);
    if (greater == m_LineStarts.end()) {
        return static_cast<s32>(m_LineStarts.size()) - 1;
    }
    return std::max<s32>(0, static_cast<s32>(greater - m_LineStarts.begin()) - 1);
}

// Breaks the whole text from the beginning. Outside line mode it returns before touching
// m_TextLines, which may then hold the password mask.
void CGUIEditBox::breakLines()
{
    // Cleared before the early returns, so that lines left over from an earlier state are never
    // reused by breakLinesAfterInsert.
    m_LinesValid = false;
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (!isLineMode() || skin == nullptr) {
        return;
    }
    m_TextLines.clear();
    m_LineStarts.clear();
    m_SoftStarts.clear();
    IGUIFont* font = getActiveFont();
    if (font == nullptr) {
        return;
    }
    // An edit of -1 turns off the search for old lines to keep, so the old size passed with it
    // does not matter.
    breakLinesFrom(font, 0, -1, 0);
}

// Expects the character to be in m_Text already, at index at, while the line arrays still describe
// the text before it. If anything else differs, it falls back to breakLines.
void CGUIEditBox::breakLinesAfterInsert(s32 at)
{
    // The lines are reused only when nothing but the one character changed
    // since they were made.
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    IGUIFont* font = getActiveFont();
    const bool reusable = m_LinesValid && isLineMode() && skin != nullptr && font != nullptr && font == m_LinesFont &&
                          m_LinesWordWrap == m_WordWrap && m_LinesMultiLine == m_MultiLine &&
                          m_LinesAvailable == m_RelativeRect.getWidth() - kBreakMargin &&
                          m_Text.size() == m_LinesTextSize + 1 && !m_LineStarts.empty() && at >= 0 &&
                          static_cast<size_t>(at) < m_Text.size();
    if (!reusable) {
        breakLines();
        return;
    }
    // A line's start depends on the text up to the end of its first word,
    // so the line before the edited one may change too (a space typed into
    // the first word of a line can pull its front back); the lines before
    // that stay as they are.
    const s32 line = std::max(0, lineOfIndex(at) - 1);
    breakLinesFrom(font, static_cast<size_t>(line), at, static_cast<s32>(m_LinesTextSize));
}

// Breaks the text from the start of line `from` to the end, or to the point where the old lines
// fit again. `edit` is the index of the inserted character, or -1 for a full break, and `oldSize`
// is the text length the old lines were made for. It can shorten m_Text, because it removes the LF
// of a CR LF pair.
void CGUIEditBox::breakLinesFrom(IGUIFont* font, size_t from, s32 edit, s32 oldSize)
{
    // The font, modes, width and text size stored with the lines are what breakLinesAfterInsert
    // compares to decide whether they can be reused; draw also checks the font.
    m_LinesFont = font;
    m_LinesWordWrap = m_WordWrap;
    m_LinesMultiLine = m_MultiLine;
    // An element 200 wide breaks its lines at 194.
    const s32 available = m_RelativeRect.getWidth() - kBreakMargin;
    m_LinesAvailable = available;

    // The lines made here; those before `from` stay, and once a line starts
    // where an old one after the edit started, in the same way, the old
    // lines from there on are the same and are kept, moved along.
    std::vector<std::wstring> lines;
    std::vector<s32> starts;
    std::vector<char> soft;
    const size_t oldCount = m_LineStarts.size();
    size_t oldNext = from + 1;
    // Stays at oldCount unless an old line is met again, which means that no old line after `from`
    // is kept.
    size_t keptFrom = oldCount;

    std::wstring line;
    std::wstring word;
    std::wstring gap;
    s32 lineLength = 0;
    s32 lineStart = from == 0 ? 0 : m_LineStarts[from];
    bool lineSoft = from != 0 && m_SoftStarts[from] != 0;
    // A line begun by a wrap holds its first word whatever its width.
    bool firstWordPlaced = lineSoft;
    s32 size = static_cast<s32>(m_Text.size());

    // Whether the line beginning now (at lineStart, soft or not) is an old
    // line after the edit; then the old lines from it on are kept.
    const auto meetsOldLine = [&]() {
        if (edit < 0) {
            return false;
        }
        const s32 grown = size - oldSize;
        // lineStart never goes back, so old starts that were passed once need no second look and
        // oldNext only moves forward.
        while (oldNext < oldCount && m_LineStarts[oldNext] + grown < lineStart) {
            ++oldNext;
        }
        for (size_t k = oldNext; k < oldCount && m_LineStarts[k] + grown == lineStart; ++k) {
            // An old line that started before the edit may contain the new character, so only
            // lines starting at or after it can be kept.
            if (m_LineStarts[k] >= edit && (m_SoftStarts[k] != 0) == lineSoft) {
                keptFrom = k;
                return true;
            }
        }
        return false;
    };

    bool met = false;
    for (s32 i = lineStart; i < size && !met; ++i) {
        bool lineBreak = false;
        wchar_t c = m_Text[static_cast<size_t>(i)];
        if (c == L'\r') {
            lineBreak = true;
            // A break is stored in the line as a space, which keeps one character in the line for
            // one in the text. Column arithmetic depends on that match.
            c = L' ';
            // A CR LF pair is one break; the LF leaves the text.
            if (i + 1 < size && m_Text[static_cast<size_t>(i) + 1] == L'\n') {
                // "a\r\nb" becomes "a\rb" with line starts 0 and 2. size has to shrink along with
                // the text, as the loop bound, the last-character test and the shift of the old
                // lines all use it.
                m_Text.erase(static_cast<size_t>(i) + 1, 1);
                --size;
            }
        } else if (c == L'\n') {
            lineBreak = true;
            c = L' ';
        }
        // Without multi-line a break only separates words.
        if (!m_MultiLine) {
            lineBreak = false;
        }
        // A word grows until a separator or the last character. The last character always falls
        // through, so that the word before it is placed; it then travels in gap and joins the line
        // after the loop. For "hello" the word is "hell" and the gap is "o".
        if (c != L' ' && c != L'\0' && i != size - 1) {
            word += c;
            continue;
        }
        if (!word.empty()) {
            const s32 gapWidth = font->getDimension(gap.c_str()).Width;
            const s32 wordWidth = font->getDimension(word.c_str()).Width;
            // With 60 available, a line of 40, a gap of 5 and a word of 20 make 65, so the word
            // wraps. A first word that is too wide for an unwrapped line leaves that line empty
            // and moves to the next one.
            if (m_WordWrap && !firstWordPlaced && lineLength + wordWidth + gapWidth > available) {
                lineLength = wordWidth;
                lines.push_back(std::move(line));
                starts.push_back(lineStart);
                soft.push_back(lineSoft ? 1 : 0);
                // i stands on the character just after the word, so this is the index of the
                // word's first character. The gap before the word is in neither line: the old line
                // ends before it, and its indices still map to that line in lineOfIndex.
                lineStart = i - static_cast<s32>(word.size());
                lineSoft = true;
                line = word;
                // On a match the line in progress is thrown away, since the kept old line already
                // holds its text.
                if (meetsOldLine()) {
                    met = true;
                    break;
                }
            } else {
                line += gap;
                line += word;
                lineLength += gapWidth + wordWidth;
            }
            // Only the first word placed after a restart goes without the width test; from then on
            // lineLength holds the true width.
            firstWordPlaced = false;
            word.clear();
            gap.clear();
        }
        gap += c;
        // The break character is already in gap, so it ends up at the end of its own line. For
        // "ab\ncd" the first line has length 3 and the next one starts at 3.
        if (lineBreak) {
            line += gap;
            line += word;
            lines.push_back(std::move(line));
            starts.push_back(lineStart);
            soft.push_back(lineSoft ? 1 : 0);
            lineStart = i + 1;
            lineSoft = false;
            // line was moved from, so it has to be cleared before it is used again.
            line.clear();
            word.clear();
            gap.clear();
            lineLength = 0;
            firstWordPlaced = false;
            if (meetsOldLine()) {
                met = true;
                break;
            }
        }
    }
    // The rest becomes the last line even when it is empty. Empty text therefore gives one empty
    // line, and text ending in a break gets an empty line for the cursor to stand on.
    if (!met) {
        line += gap;
        line += word;
        lines.push_back(std::move(line));
        starts.push_back(lineStart);
        soft.push_back(lineSoft ? 1 : 0);
    }

    // Old lines [from, keptFrom) give way to the new ones; those kept after
    // them move by the characters the edit added.
    const s32 grown = size - oldSize;
    // This runs before the arrays are spliced, while keptFrom still counts in old positions.
    for (size_t k = keptFrom; k < oldCount; ++k) {
        m_LineStarts[k] += grown;
    }
    // Overwrites the slots both sides have, then inserts the surplus or erases the rest. With from
    // 2 and keptFrom 4, three new lines overwrite 2 and 3 and insert one before the old 4; a
    // single new line overwrites 2 and erases 3. All three arrays need the same splice to stay in
    // step.
    const auto replace = [from, keptFrom](auto& old, auto& made) {
        using Difference = std::ptrdiff_t;
        const size_t common = std::min(keptFrom - from, made.size());
        std::move(made.begin(), made.begin() + static_cast<Difference>(common),
                  old.begin() + static_cast<Difference>(from));
        if (made.size() > common) {
            old.insert(old.begin() + static_cast<Difference>(from + common),
                       std::make_move_iterator(made.begin() + static_cast<Difference>(common)),
                       std::make_move_iterator(made.end()));
        } else {
            old.erase(old.begin() + static_cast<Difference>(from + common),
                      old.begin() + static_cast<Difference>(keptFrom));
        }
    };
    if (from == 0 && keptFrom == oldCount) {
        m_TextLines = std::move(lines);
        m_LineStarts = std::move(starts);
        m_SoftStarts = std::move(soft);
    } else {
        replace(m_TextLines, lines);
        replace(m_LineStarts, starts);
        replace(m_SoftStarts, soft);
    }
    m_LinesTextSize = m_Text.size();
    m_LinesValid = true;
    // Removing the LF of a CR LF pair may have left the cursor beyond the end.
    if (static_cast<size_t>(m_CursorPos) > m_Text.size()) {
        m_CursorPos = static_cast<s32>(m_Text.size());
    }
}

// Works out where a line appears on screen, scrolling included, and stores it in m_LineRect. Each
// call overwrites the last result, even from const methods, and without a font the old rectangle
// stays, so callers check the font first. In line mode an index outside the lines is measured as
// empty.
void CGUIEditBox::layoutLine(s32 line) const
{
    IGUIFont* font = getActiveFont();
    if (font == nullptr) {
        return;
    }
    s32 count = 1;
    core::dimension2di size;
    if (isLineMode()) {
        count = static_cast<s32>(m_TextLines.size());
        if (line >= 0 && line < count) {
            size = font->getDimension(m_TextLines[static_cast<size_t>(line)].c_str());
        }
    } else {
        size.Width = font->getDimension(m_Text.c_str()).Width;
        size.Height = m_AbsoluteRect.getHeight();
    }
    const s32 height = size.Height + font->getKerningHeight();

    const s32 frameWidth = m_TextFrame.getWidth();
    core::recti r;
    if (m_HTextAlign == EGUIA_CENTER) {
        r.UpperLeftCorner.X = frameWidth / 2 - size.Width / 2;
        r.LowerRightCorner.X = frameWidth / 2 + size.Width / 2;
    } else if (m_HTextAlign == EGUIA_LOWERRIGHT) {
        r.UpperLeftCorner.X = frameWidth - size.Width;
        r.LowerRightCorner.X = frameWidth;
    } else {
        r.UpperLeftCorner.X = 0;
        r.LowerRightCorner.X = size.Width;
    }
    const s32 frameHeight = m_TextFrame.getHeight();
    // In a frame 100 high, three lines of height 20 start at 20, 40 and 60 when centred (50 - 30 +
    // 20 * line) and at 40, 60 and 80 when aligned to the bottom.
    if (m_VTextAlign == EGUIA_CENTER) {
        r.UpperLeftCorner.Y = frameHeight / 2 - (count * height) / 2 + height * line;
    } else if (m_VTextAlign == EGUIA_LOWERRIGHT) {
        r.UpperLeftCorner.Y = frameHeight - count * height + height * line;
    } else {
        r.UpperLeftCorner.Y = height * line;
    }
    r.UpperLeftCorner.X -= m_ScrollX;
    r.LowerRightCorner.X -= m_ScrollX;
    r.UpperLeftCorner.Y -= m_ScrollY;
    r.LowerRightCorner.Y = r.UpperLeftCorner.Y + height;
    // Up to this point the rectangle is relative to the text frame; this moves it to the
    // coordinates that the frame is in.
    r += m_TextFrame.UpperLeftCorner;
    m_LineRect = r;
}

// Joins the rectangles of the lines into one box and returns its size. The last line's rectangle
// is left in m_LineRect.
core::dimension2di CGUIEditBox::getTextSize() const
{
    layoutLine(0);
    core::recti all = m_LineRect;
    for (s32 i = 1; i < static_cast<s32>(m_TextLines.size()); ++i) {
        layoutLine(i);
        all.addInternalPoint(m_LineRect.UpperLeftCorner);
        all.addInternalPoint(m_LineRect.LowerRightCorner);
    }
    return core::dimension2di(all.getWidth(), all.getHeight());
}

// Turns a point into an index into m_Text, for the mouse handler. It uses the frame and scroll
// position as they stand, and returns 0 when there is no font or no line.
s32 CGUIEditBox::indexAtPoint(s32 x, s32 y) const
{
    IGUIFont* font = getActiveFont();
    if (font == nullptr) {
        return 0;
    }
    const s32 count = isLineMode() ? static_cast<s32>(m_TextLines.size()) : 1;
    if (count == 0) {
        return 0;
    }
    x += 3;
    s32 found = -1;
    for (s32 i = 0; i < count; ++i) {
        layoutLine(i);
        // Points above the first line are pulled onto it, and points below the last line onto that
        // one, so dragging outside the text still selects.
        if (i == 0 && y < m_LineRect.UpperLeftCorner.Y) {
            y = m_LineRect.UpperLeftCorner.Y;
        }
        if (i == count - 1 && y > m_LineRect.LowerRightCorner.Y) {
            y = m_LineRect.LowerRightCorner.Y;
        }
        if (y >= m_LineRect.UpperLeftCorner.Y && y <= m_LineRect.LowerRightCorner.Y) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        return 0;
    }
    const std::wstring& text = isLineMode() ? m_TextLines[static_cast<size_t>(found)] : m_Text;
    const s32 start = isLineMode() ? m_LineStarts[static_cast<size_t>(found)] : 0;
    // m_LineRect still belongs to the line found, since the loop stopped right after laying it
    // out. A point left of the line counts as its left edge.
    x = std::max(x, m_LineRect.UpperLeftCorner.X);
    const s32 index = font->getCharacterFromPos(text.c_str(), x - m_LineRect.UpperLeftCorner.X);
    // The font's -1 is taken as a point past the last character, so it gives the end of the line.
    // The character index counts within the line, so the line's start is added.
    return start + (index == -1 ? static_cast<s32>(text.size()) : index);
}

// Sets the scroll offsets so that the cursor's line, and without word wrap also its column, lies
// inside the text frame. It needs lines that match the text, so it comes after breakLines.
void CGUIEditBox::scrollToCursor()
{
    if (!m_AutoScroll) {
        return;
    }
    IGUIFont* font = getActiveFont();
    if (font == nullptr) {
        return;
    }
    const s32 line = lineOfIndex(m_CursorPos);
    layoutLine(line);
    if (!m_WordWrap) {
        const bool lines = m_MultiLine && static_cast<size_t>(line) < m_TextLines.size();
        const std::wstring& text = lines ? m_TextLines[static_cast<size_t>(line)] : m_Text;
        const s32 start = lines ? m_LineStarts[static_cast<size_t>(line)] : 0;
        const s32 column = std::clamp(m_CursorPos - start, 0, static_cast<s32>(text.size()));
        // layoutLine has already subtracted the scroll offset, so it is added back to get the
        // unscrolled position. Otherwise each call would build on the offset from the one before.
        const s32 cursorStart = m_LineRect.UpperLeftCorner.X + m_ScrollX +
                                font->getDimension(text.substr(0, static_cast<size_t>(column)).c_str()).Width;
        // The cursor is drawn as an underscore after the text, so room for that and a space is
        // kept at the right edge.
        const s32 cursorEnd = cursorStart + font->getDimension(L"_ ").Width;
        // With the frame's right edge at 200 and the cursor ending at 230, the text moves left by
        // 30. Once the unscrolled position fits, the offset goes back to 0.
        if (cursorEnd > m_TextFrame.LowerRightCorner.X) {
            m_ScrollX = cursorEnd - m_TextFrame.LowerRightCorner.X;
        } else if (cursorStart < m_TextFrame.UpperLeftCorner.X) {
            m_ScrollX = cursorStart - m_TextFrame.UpperLeftCorner.X;
        } else {
            m_ScrollX = 0;
        }
    }
    const s32 top = m_LineRect.UpperLeftCorner.Y + m_ScrollY;
    const s32 bottom = m_LineRect.LowerRightCorner.Y + m_ScrollY;
    if (bottom > m_TextFrame.LowerRightCorner.Y) {
        m_ScrollY = bottom - m_TextFrame.LowerRightCorner.Y;
    } else if (top < m_TextFrame.UpperLeftCorner.Y) {
        m_ScrollY = top - m_TextFrame.UpperLeftCorner.Y;
    } else {
        m_ScrollY = 0;
    }
}

void CGUIEditBox::draw()
{
    if (!isVisible()) {
        return;
    }
    const bool focus = m_Environment != nullptr && m_Environment->hasFocus(this);
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin == nullptr) {
        return;
    }
    // The frame follows the element's current absolute position on each draw. Hit testing and
    // scrolling between draws use what is left in it.
    m_TextFrame = m_AbsoluteRect;
    if (m_Border) {
        skin->draw3DSunkenPane(this, skin->getColor(IGUISkin::kWindowColor), false, true, m_TextFrame, &m_ClipRect);
        const s32 dx = skin->getSize(IGUISkin::kTextDistanceX) + 1;
        const s32 dy = skin->getSize(IGUISkin::kTextDistanceY) + 1;
        m_TextFrame.UpperLeftCorner.X += dx;
        m_TextFrame.LowerRightCorner.X -= dx;
        m_TextFrame.UpperLeftCorner.Y += dy;
        m_TextFrame.LowerRightCorner.Y -= dy;
    }
    core::recti localClip = m_TextFrame;
    localClip.clipAgainst(m_ClipRect);

    IGUIFont* font = getActiveFont();
    if (font != nullptr) {
        // The active font can change without a call to this box, for example when the skin gets
        // another one, and the lines would then have been measured with the wrong widths.
        if (font != m_LinesFont) {
            breakLines();
        }
        const bool lineMode = !m_PasswordBox && isLineMode();
        const s32 selectStart = std::min(m_SelectAnchor, m_SelectEnd);
        const s32 selectEnd = std::max(m_SelectAnchor, m_SelectEnd);
        const s32 firstSelected = lineMode ? lineOfIndex(selectStart) : 0;
        const s32 lastSelected = lineMode ? lineOfIndex(selectEnd) : 0;
        const s32 lineCount = lineMode ? static_cast<s32>(m_TextLines.size()) : 1;
        const bool masked = m_PasswordBox;

        if (!m_Text.empty()) {
            // The disabled colour is put into the override for the length of this loop, so both
            // values have to be restored after it. Leaving early would make the disabled colour
            // permanent.
            const bool savedEnabled = m_OverrideColorEnabled;
            const video::SColor savedColor = m_OverrideColor;
            if (!isEnabled() && !m_OverrideColorEnabled) {
                m_OverrideColorEnabled = true;
                m_OverrideColor = skin->getColor(IGUISkin::kDisabledTextColor);
            }
            for (s32 i = 0; i < lineCount; ++i) {
                layoutLine(i);
                core::recti visible = localClip;
                visible.clipAgainst(m_LineRect);
                if (visible.getWidth() <= 0 || visible.getHeight() <= 0) {
                    continue;
                }
                const std::wstring* text = &m_Text;
                s32 start = 0;
                if (masked) {
                    // The mask has as many characters as the text and is rebuilt only when the
                    // count changes. Indices into m_Text can therefore be used on the mask
                    // directly.
                    if (m_TextLines.size() != 1) {
                        m_TextLines.assign(1, std::wstring());
                        m_LineStarts.assign(1, 0);
                    }
                    if (m_TextLines[0].size() != m_Text.size()) {
                        m_TextLines[0].assign(m_Text.size(), m_PasswordChar);
                    }
                    text = &m_TextLines[0];
                } else if (lineMode) {
                    text = &m_TextLines[static_cast<size_t>(i)];
                    start = m_LineStarts[static_cast<size_t>(i)];
                }
                font->draw(text->c_str(), m_LineRect,
                           m_OverrideColorEnabled ? m_OverrideColor : skin->getColor(IGUISkin::kButtonTextColor), false,
                           true, &localClip);

                if (focus && selectStart != selectEnd && i >= firstSelected && i <= lastSelected) {
                    const s32 length = static_cast<s32>(text->size());
                    s32 from = 0;
                    s32 to = length;
                    if (i == firstSelected) {
                        from = std::clamp(selectStart - start, 0, length);
                    }
                    if (i == lastSelected) {
                        // The end may lie in the spaces dropped at a wrap, beyond the line's text.
                        // The lower bound of from keeps the length handed to substr from going
                        // negative.
                        to = std::clamp(selectEnd - start, from, length);
                    }
                    const s32 startWidth = font->getDimension(text->substr(0, static_cast<size_t>(from)).c_str()).Width;
                    const s32 endWidth = font->getDimension(text->substr(0, static_cast<size_t>(to)).c_str()).Width;
                    const s32 left = m_LineRect.UpperLeftCorner.X;
                    // m_LineRect is narrowed to the selected part: with the line at 10 and widths
                    // of 30 and 50, it runs from 40 to 60. The selected text is then drawn again
                    // on top, because the highlight covers what was drawn before.
                    m_LineRect.UpperLeftCorner.X = left + startWidth;
                    m_LineRect.LowerRightCorner.X = left + endWidth;
                    skin->draw2DRectangle(this, skin->getColor(IGUISkin::kHighlightBackgroundColor), m_LineRect,
                                          &localClip);
                    const std::wstring selected =
                        text->substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
                    if (!selected.empty()) {
                        font->draw(
                            selected.c_str(), m_LineRect,
                            m_OverrideColorEnabled ? m_OverrideColor : skin->getColor(IGUISkin::kHighlightTextColor),
                            false, true, &localClip);
                    }
                }
            }
            m_OverrideColorEnabled = savedEnabled;
            m_OverrideColor = savedColor;
        }

        // The cursor.
        s32 cursorLine = 0;
        s32 start = 0;
        const std::wstring* text = &m_Text;
        if (isLineMode()) {
            cursorLine = lineOfIndex(m_CursorPos);
            if (static_cast<size_t>(cursorLine) < m_TextLines.size()) {
                text = &m_TextLines[static_cast<size_t>(cursorLine)];
                start = m_LineStarts[static_cast<size_t>(cursorLine)];
            }
        } else if (masked && m_TextLines.size() == 1) {
            text = &m_TextLines[0];
        }
        // At a wrap the cursor may stand in the dropped spaces, past the line's text. It is then
        // shown at the end of that line.
        const s32 column = std::clamp(m_CursorPos - start, 0, static_cast<s32>(text->size()));
        const s32 offset = font->getDimension(text->substr(0, static_cast<size_t>(column)).c_str()).Width;
        if (focus && (os::Timer::getTime() - m_BlinkStart) % kBlinkPeriod < kBlinkVisible) {
            layoutLine(cursorLine);
            m_LineRect.UpperLeftCorner.X += offset;
            font->draw(L"_", m_LineRect,
                       m_OverrideColorEnabled ? m_OverrideColor : skin->getColor(IGUISkin::kButtonTextColor), false,
                       true, &localClip);
        }
    }
    IGUIEditBox::draw();
}

// ---- input ----

bool CGUIEditBox::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIEditBox::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        // Another element's focus loss must not clear this selection, hence the check of the
        // caller. The event still goes on to the base.
        if (gui.EventType == EGEK_FOCUS_LOST && gui.Caller == this) {
            m_MouseSelecting = false;
            clearSelection();
        }
    } else if (event.mType >= zkf::IET_MOUSE_BTN_DOWN && event.mType <= zkf::IET_MOUSE_MOVED) {
        if (handleMouse(event)) {
            return true;
        }
    } else if (event.mType == zkf::IET_KEY_PRESSED || event.mType == zkf::IET_KEY_RELEASED) {
        if (handleKey(event)) {
            return true;
        }
    }
    return IGUIEditBox::OnEvent(event);
}

// A left press sets the anchor, movement drags the selection's end and the cursor along, and
// release finishes it. Returning false leaves the event to the base.
bool CGUIEditBox::handleMouse(const zkf::CoreEvent& event)
{
    const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
    const bool focus = m_Environment != nullptr && m_Environment->hasFocus(this);
    switch (mouse.mType) {
    case zkf::IET_MOUSE_BTN_DOWN:
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            return false;
        }
        // A press that comes before the box has focus starts a fresh selection at the point. With
        // focus, a press outside the visible area is refused.
        if (!focus) {
            m_BlinkStart = os::Timer::getTime();
            m_MouseSelecting = true;
            m_CursorPos = indexAtPoint(mouse.mX, mouse.mY);
            m_SelectAnchor = m_SelectEnd = m_CursorPos;
        } else {
            if (!m_ClipRect.isPointInside(core::vector2di(mouse.mX, mouse.mY))) {
                return false;
            }
            m_CursorPos = indexAtPoint(mouse.mX, mouse.mY);
            // If a drag is still under way, the anchor stays and the press only moves the end of
            // the selection.
            if (!m_MouseSelecting) {
                m_SelectAnchor = m_CursorPos;
            }
            m_MouseSelecting = true;
            m_SelectEnd = m_CursorPos;
        }
        break;
    case zkf::IET_MOUSE_BTN_UP:
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT || !focus) {
            return false;
        }
        m_CursorPos = indexAtPoint(mouse.mX, mouse.mY);
        if (m_MouseSelecting) {
            m_SelectEnd = m_CursorPos;
        }
        m_MouseSelecting = false;
        break;
    default:
        // Movement counts only while a drag is under way.
        if (!m_MouseSelecting) {
            return false;
        }
        m_CursorPos = indexAtPoint(mouse.mX, mouse.mY);
        m_SelectEnd = m_CursorPos;
        break;
    }
    scrollToCursor();
    return true;
}

// Moves the cursor and, with shift, extends the selection. The anchor must be taken before the
// cursor moves: from 5, two steps left with shift give anchor 5 and end 4, then 3. The anchor
// never moves while a selection exists, so the selection can shrink and turn around.
void CGUIEditBox::moveSelection(bool shift, s32 position)
{
    if (shift) {
        if (m_SelectAnchor == m_SelectEnd) {
            m_SelectAnchor = m_CursorPos;
        }
        m_SelectEnd = position;
    } else {
        clearSelection();
    }
    m_CursorPos = position;
}

// Limits both ends to the text; an end before the start erases nothing. The cursor, selection and
// lines are left alone, so the caller has to adjust them.
void CGUIEditBox::eraseRange(s32 start, s32 end)
{
    const s32 length = static_cast<s32>(m_Text.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    m_Text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

void CGUIEditBox::copySelection() const
{
    // Password text never goes to the clipboard, and with nothing selected its present content
    // stays.
    if (m_PasswordBox || !m_OSOperator || m_SelectAnchor == m_SelectEnd) {
        return;
    }
    const s32 length = static_cast<s32>(m_Text.size());
    const s32 start = std::clamp(std::min(m_SelectAnchor, m_SelectEnd), 0, length);
    const s32 end = std::clamp(std::max(m_SelectAnchor, m_SelectEnd), start, length);
    const std::string bytes = encodeUtf8(m_Text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    m_OSOperator->copyToClipboard(bytes.c_str());
}

// Returns true when the key was used. Only key presses count, so releases go to the base. length
// and the selection bounds are taken before any edit, and branches that shorten the text have to
// measure it again.
bool CGUIEditBox::handleKey(const zkf::CoreEvent& event)
{
    const auto& key = static_cast<const zkf::KeyEvent&>(event);
    if (key.mType != zkf::IET_KEY_PRESSED) {
        return false;
    }
    const bool shift = (key.mModifiers & zkf::KEY_MODIFIER_SHIFT) != 0;
    const s32 length = static_cast<s32>(m_Text.size());
    const s32 selectStart = std::min(m_SelectAnchor, m_SelectEnd);
    const s32 selectEnd = std::max(m_SelectAnchor, m_SelectEnd);
    const bool selection = m_SelectAnchor != m_SelectEnd;
    bool changed = false;

    if ((key.mModifiers & zkf::KEY_MODIFIER_CONTROL) != 0) {
        switch (key.mKeyCode) {
        case kKeyA:
            m_SelectAnchor = 0;
            m_SelectEnd = length;
            break;
        case kKeyC:
            copySelection();
            break;
        case kKeyX:
            // Cutting stops where copying would do nothing; otherwise text would be erased without
            // reaching the clipboard.
            if (m_PasswordBox || !m_OSOperator || !selection) {
                break;
            }
            copySelection();
            if (isEnabled()) {
                eraseRange(selectStart, selectEnd);
                m_CursorPos = selectStart;
                clearSelection();
                changed = true;
            }
            break;
        case kKeyV: {
            if (!isEnabled() || !m_OSOperator) {
                break;
            }
            if (const char* clip = m_OSOperator->getTextFromClipboard()) {
                const std::wstring pasted = decodeUtf8(clip);
                // The paste is built in a copy, so one that exceeds the limit is refused whole and
                // text and cursor stay as they were. With "bc" selected in "abcd", pasting "XYZ"
                // gives "aXYZd" and cursor 4; under a limit of 4 nothing is inserted.
                std::wstring result = m_Text;
                s32 at = m_CursorPos;
                if (selection) {
                    at = std::clamp(selectStart, 0, length);
                    result.erase(static_cast<size_t>(at), static_cast<size_t>(std::clamp(selectEnd, at, length) - at));
                }
                at = std::clamp(at, 0, static_cast<s32>(result.size()));
                result.insert(static_cast<size_t>(at), pasted);
                if (m_MaxChars == 0 || result.size() <= static_cast<u32>(m_MaxChars)) {
                    m_Text = std::move(result);
                    m_CursorPos = at + static_cast<s32>(pasted.size());
                }
            }
            clearSelection();
            changed = true;
            break;
        }
        case kKeyHome:
            m_SelectAnchor = 0;
            // The old cursor position is still needed as the end of the selection, so the cursor
            // moves to 0 only afterwards.
            m_SelectEnd = shift ? m_CursorPos : 0;
            m_CursorPos = 0;
            break;
        case kKeyEnd:
            if (shift) {
                m_SelectAnchor = m_CursorPos;
                m_SelectEnd = length;
            } else {
                clearSelection();
            }
            m_CursorPos = length;
            break;
        default:
            // Other control combinations are passed on instead of being typed.
            return false;
        }
    } else {
        const s32 code = key.mKeyCode;
        switch (code) {
        case kKeyLeft:
            if (shift) {
                if (m_CursorPos > 0) {
                    moveSelection(true, m_CursorPos - 1);
                }
            } else {
                clearSelection();
                if (m_CursorPos > 0) {
                    --m_CursorPos;
                }
            }
            m_BlinkStart = os::Timer::getTime();
            break;
        case kKeyRight:
            if (shift) {
                if (m_CursorPos < length) {
                    moveSelection(true, m_CursorPos + 1);
                }
            } else {
                clearSelection();
                if (m_CursorPos < length) {
                    ++m_CursorPos;
                }
            }
            m_BlinkStart = os::Timer::getTime();
            break;
        // Goes to the start of the cursor's line; the control variant above goes to the start of
        // the whole text.
        case kKeyHome: {
            s32 target = 0;
            if (isLineMode() && !m_LineStarts.empty()) {
                target = m_LineStarts[static_cast<size_t>(lineOfIndex(m_CursorPos))];
            }
            moveSelection(shift, target);
            m_BlinkStart = os::Timer::getTime();
            break;
        }
        case kKeyEnd: {
            s32 target = length;
            if (isLineMode() && !m_LineStarts.empty()) {
                const auto line = static_cast<size_t>(lineOfIndex(m_CursorPos));
                target = m_LineStarts[line] + static_cast<s32>(m_TextLines[line].size());
                // A line's length includes its break. For "ab\ncd" the first line gives 0 + 3, and
                // one step back puts the cursor before the break at 2 instead of on the next line.
                if (target > 0 && target <= length &&
                    (m_Text[static_cast<size_t>(target) - 1] == L'\r' ||
                     m_Text[static_cast<size_t>(target) - 1] == L'\n')) {
                    --target;
                }
                target = std::clamp(target, 0, length);
            }
            moveSelection(shift, target);
            m_BlinkStart = os::Timer::getTime();
            break;
        }
        case kKeyUp:
        case kKeyDown: {
            // With no other line to move to, the key is left to the base.
            if (!m_MultiLine && !(m_WordWrap && m_TextLines.size() > 1)) {
                return false;
            }
            const bool up = code == kKeyUp;
            const s32 anchor = !selection ? m_CursorPos : (up ? selectEnd : selectStart);
            const s32 line = lineOfIndex(m_CursorPos);
            const s32 target = up ? line - 1 : line + 1;
            if (target >= 0 && target < static_cast<s32>(m_TextLines.size()) &&
                static_cast<size_t>(line) < m_LineStarts.size()) {
                const s32 column = m_CursorPos - m_LineStarts[static_cast<size_t>(line)];
                const s32 targetStart = m_LineStarts[static_cast<size_t>(target)];
                const s32 targetLength = static_cast<s32>(m_TextLines[static_cast<size_t>(target)].size());
                // The column is kept where the target line is long enough. Going up from column 4
                // to a line at 0 with length 3 gives 0 + 3 - 1 = 2, before its last character,
                // which is the break if the line ends in one.
                m_CursorPos = targetLength < column ? targetStart + targetLength - 1 : targetStart + column;
                // An empty first line (a word wider than the box) has no
                // last character to stand on.
                m_CursorPos = std::clamp(m_CursorPos, 0, length);
            }
            if (shift) {
                m_SelectAnchor = anchor;
                m_SelectEnd = m_CursorPos;
            } else {
                clearSelection();
            }
            break;
        }
        case kKeyEnter:
            if (m_MultiLine) {
                // typeChar breaks the lines itself, so `changed` stays false.
                typeChar(L'\n');
                break;
            }
            notifyParent(EGEK_EDIT_BOX_ENTER);
            break;
        case kKeyBackspace:
            if (!isEnabled() || m_Text.empty()) {
                break;
            }
            if (selection) {
                eraseRange(selectStart, selectEnd);
                m_CursorPos = std::clamp(selectStart, 0, static_cast<s32>(m_Text.size()));
            } else if (m_CursorPos > 0) {
                // The cursor is brought inside the text first; eraseRange would otherwise limit
                // both ends to the text's end and remove nothing.
                m_CursorPos = std::min(m_CursorPos, length);
                eraseRange(m_CursorPos - 1, m_CursorPos);
                --m_CursorPos;
            }
            m_BlinkStart = os::Timer::getTime();
            clearSelection();
            changed = true;
            break;
        case kKeyDelete:
            if (!isEnabled() || m_Text.empty()) {
                break;
            }
            if (selection) {
                eraseRange(selectStart, selectEnd);
                m_CursorPos = selectStart;
            } else if (m_CursorPos >= 0 && m_CursorPos < length) {
                eraseRange(m_CursorPos, m_CursorPos + 1);
            }
            // Erasing may have shortened the text, so the cursor is checked against the new
            // length, not the one taken at the start.
            m_CursorPos = std::clamp(m_CursorPos, 0, static_cast<s32>(m_Text.size()));
            m_BlinkStart = os::Timer::getTime();
            clearSelection();
            changed = true;
            break;
        // Passed on rather than typed, even if they carry a character.
        case kKeyEscape:
        case kKeyTab:
        case kKeyShiftLeft:
        case kKeyShiftRight:
            return false;
        default:
            if (isFunctionKey(code)) {
                return false;
            }
            typeChar(static_cast<wchar_t>(key.mCharacter));
            break;
        }
    }
    // The lines must match the text before scrollToCursor looks up the cursor's line.
    if (changed) {
        breakLines();
    }
    scrollToCursor();
    return true;
}

// Puts one character at the cursor or in place of the selection. A zero character, as from a key
// that produces none, or a full box leaves the text as it is.
void CGUIEditBox::typeChar(wchar_t c)
{
    if (!isEnabled()) {
        return;
    }
    if (c != 0 && (m_MaxChars == 0 || m_Text.size() < static_cast<u32>(m_MaxChars))) {
        const s32 length = static_cast<s32>(m_Text.size());
        if (m_SelectAnchor != m_SelectEnd) {
            const s32 start = std::clamp(std::min(m_SelectAnchor, m_SelectEnd), 0, length);
            eraseRange(start, std::max(m_SelectAnchor, m_SelectEnd));
            m_Text.insert(static_cast<size_t>(start), 1, c);
            m_CursorPos = start + 1;
        } else {
            const s32 at = std::clamp(m_CursorPos, 0, length);
            m_Text.insert(static_cast<size_t>(at), 1, c);
            m_CursorPos = at + 1;
            m_BlinkStart = os::Timer::getTime();
            clearSelection();
            // Only a plain insertion changes the text by the single character that
            // breakLinesAfterInsert expects. Replacing a selection also removes text, so it takes
            // the full break below.
            breakLinesAfterInsert(at);
            return;
        }
        m_BlinkStart = os::Timer::getTime();
        clearSelection();
    }
    breakLines();
}

// ---- attributes ----

void CGUIEditBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (out != nullptr) {
        out->addBool("OverrideColorEnabled", m_OverrideColorEnabled);
        out->addColor("OverrideColor", m_OverrideColor);
        out->addInt("MaxChars", m_MaxChars);
        out->addBool("WordWrap", m_WordWrap);
        out->addBool("MultiLine", m_MultiLine);
        out->addBool("AutoScroll", m_AutoScroll);
        out->addBool("PasswordBox", m_PasswordBox);
        // The attribute takes a string, so the character is given a terminator. Reading uses only
        // the first character.
        const wchar_t passwordChar[2] = {m_PasswordChar, L'\0'};
        out->addStringW("PasswordChar", passwordChar);
        out->addEnum("HTextAlign", alignmentOf(m_HTextAlign), GUIAlignmentNames);
        out->addEnum("VTextAlign", alignmentOf(m_VTextAlign), GUIAlignmentNames);
    }
    IGUIEditBox::serializeAttributes(out, options);
}

void CGUIEditBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIEditBox::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // Setting the colour switches the override on, so the stored flag has to be applied after it.
    setOverrideColor(in->getColor("OverrideColor"));
    enableOverrideColor(in->getBool("OverrideColorEnabled"));
    setMax(static_cast<u32>(in->getInt("MaxChars")));
    setWordWrap(in->getBool("WordWrap"));
    setMultiLine(in->getBool("MultiLine"));
    setAutoScroll(in->getBool("AutoScroll"));
    const std::wstring passwordChar = in->getStringW("PasswordChar");
    // This comes after word wrap and multi-line because a password box turns both off; in the
    // other order the stored values could switch them on again. An empty string gives '*' as the
    // mask.
    setPasswordBox(in->getBool("PasswordBox"), passwordChar.empty() ? L'*' : passwordChar[0]);
    const EElementAlignment vertical = alignmentOf(in->getEnumIndex("VTextAlign", GUIAlignmentNames));
    const EElementAlignment horizontal = alignmentOf(in->getEnumIndex("HTextAlign", GUIAlignmentNames));
    setTextAlignment(horizontal, vertical);
}

}  // namespace tessel::gui
