// Layout of an edit text field: runs of styled text become records, broken
// into lines at spaces (or inside words too long for a line), flowed around
// floating images, aligned and justified.
#include <algorithm>
#include <cstring>

#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/EditTextCharacter.h"

namespace swfcore {

namespace {

constexpr uint16_t kSpace = 32;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kReturn = 13;
constexpr uint16_t kBackspace = 8;
constexpr uint16_t kInvisibleBreak = 17;
constexpr uint16_t kNoBreakSpace = 160;
constexpr int32_t kMissingGlyphMessages = 10;
// The gap the player keeps free at the right edge of every line.
constexpr float kRightGutter = 4.0f;
constexpr float kFloatLimit = 10000.0f;

// Missing glyphs are reported for the first few of the whole process only.
int32_t sMissingGlyphReports = 0;

struct Entity {
    const char* text;
    uint16_t code;
};
constexpr Entity kEntities[] = {{"&nbsp;", ' '}, {"&amp;", '&'}, {"&gt;", '>'}, {"&lt;", '<'}};

// Sums glyph advances only; record positions play no part, so it also works for words that have
// not been placed yet.
float records_width(const Array<TextRecord>& records)
{
    float width = 0.0f;
    for (const TextRecord& r : records) {
        for (const TextGlyph& g : r.glyphs) {
            width += g.advance;
        }
    }
    return width;
}

float record_width(const TextRecord& r)
{
    float width = 0.0f;
    for (const TextGlyph& g : r.glyphs) {
        width += g.advance;
    }
    return width;
}

// The result is used as a divisor in addTextRun, so a missing context or provider yields 1 rather
// than 0.
float glyph_scale(Player* player)
{
    LibraryContext* context = get_library_context(player);
    if (context == nullptr || context->getGlyphProvider() == nullptr) {
        return 1.0f;
    }
    return context->getGlyphProvider()->getScale();
}

// Ascent and descent of a line: baseline records set both, top- and
// middle-aligned ones can only push them; bottom-aligned ones do not count.
void line_metrics(const Array<TextRecord>& records, float& a, float& d)
{
    a = 0.0f;
    d = 0.0f;
    for (const TextRecord& r : records) {
        if (r.verticalAlignment == 0) {
            a = std::max(a, r.y);
            d = std::max(d, r.extent - r.y);
        }
    }
    for (const TextRecord& r : records) {
        if (r.verticalAlignment == 1) {
            d = std::max(d, r.extent - a);
        } else if (r.verticalAlignment == 3) {
            const float before = a;
            a = std::max(a, r.extent / 2.0f + before / 2.0f);
            d = std::max(d, r.extent / 2.0f - before / 2.0f);
        }
    }
}

// Whether `units` from `at` spell `entity` (reversed: the entity ends at
// `at` and reads backwards).
bool matches_entity(const uint16_t* units, int32_t count, int32_t at, const char* entity, bool reversed)
{
    const int32_t length = int32_t(std::strlen(entity));
    if (at + length > count) {
        return false;
    }
    for (int32_t k = 0; k < length; ++k) {
        const char want = reversed ? entity[length - 1 - k] : entity[k];
        if (units[at + k] != uint16_t(uint8_t(want))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The count is shared by all fields of the process, so this reopens the reporting for every one of
// them.
void reset_missing_glyph_reports()
{
    sMissingGlyphReports = 0;
}

// Height of the line being collected; words still waiting in mWordRecords are not part of it.
float EditTextCharacter::lineRecordsHeight() const
{
    float a = 0.0f;
    float d = 0.0f;
    line_metrics(mLineRecords, a, d);
    return a + d;
}

// Returns the room a floating image takes from the left of the current line and stores the room
// taken from the right in `right`. The first float that overlaps the line vertically decides. The
// band runs from mPenY over the height collected so far, so the result can change as the line
// grows and callers ask again after each word.
float EditTextCharacter::extraIndents(float& right) const
{
    right = 0.0f;
    const float top = mPenY;
    const float bottom = mPenY + lineRecordsHeight();
    for (const TextFloat& f : mFloats) {
        // Floats placed far outside the field take no room from the text.
        if (f.x0 > kFloatLimit || f.x1 < -kFloatLimit) {
            continue;
        }
        if (f.y1 < top || f.y0 > bottom) {
            continue;
        }
        if (f.side == 1) {
            return f.x1 - f.x0;
        }
        if (f.side == 2) {
            right = f.x1 - f.x0;
        }
        return 0.0f;
    }
    return 0.0f;
}

// Rebuilds the whole layout from the start. Text moves through three stages: mRun gathers glyphs,
// closeRecord hands it to mWordRecords, and endLine joins words into mLineRecords and writes full
// lines to mRecords. All of them are cleared here, so positions from an earlier layout are void
// afterwards. Without a font the field ends up with no records at all.
void EditTextCharacter::formatText()
{
    mRecords.clear();
    mLineRecords.clear();
    mWordRecords.clear();
    mFloats.clear();
    mLines.clear();
    mNextLineX = std::max(indent + leftMargin, 0.0f);
    mMissingGlyph = false;
    mPenY = 0.0f;
    mMaxDescent = 0.0f;
    mTextBounds = Rect();
    if (!font) {
        return;
    }
    if (mHtml && readOnly) {
        // Emptied first because every HTML run appends its own text to mText while it is laid out;
        // otherwise the text would double with each layout.
        mText = "";
        parseHtml();
    } else {
        TextStyle style;
        style.font = font;
        style.size = int32_t(textHeight);
        style.color = textColor;
        addTextRun(mText, style, false);
    }
    // The first call moves the last pending word into the line, breaking before it if it does not
    // fit; the forced call below then writes out the line that holds it.
    endLine(false);
    const int32_t saved = alignment;
    if (alignment == EditTextCharacterDef::kAlignJustify) {
        // The last line of the text is never justified.
        alignment = EditTextCharacterDef::kAlignLeft;
    }
    endLine(true);
    alignment = saved;
    if (!multiline && mRecords.size() > 1) {
        const float height = bounds.yMax - bounds.yMin;
        // Centres the text vertically in the field: with a height of 30, text 16 high and a
        // descent of 4, every record moves down by 5.
        const float shift = (height - ((mTextBounds.yMax - mTextBounds.yMin) + mMaxDescent)) / 2.0f;
        for (TextRecord& r : mRecords) {
            if (r.hasY) {
                r.y += shift;
            }
        }
    }
    // Must come after the vertical shift, since getCharBoundaries reads the final record
    // positions.
    if (!readOnly) {
        const Rect caret = getCharBoundaries(mCursor);
        mCaretX = caret.xMin;
        mCaretY = caret.yMin;
    }
}

// Files a copy of the run and drops only its glyphs, so the next piece goes on with the same font,
// colour and metrics.
void EditTextCharacter::closeRecord()
{
    mWordRecords.push_back(mRun);
    mRun.glyphs.clear();
}

void EditTextCharacter::addTextRun(const String& text, const TextStyle& style, bool html)
{
    if (text.length() == 0) {
        return;
    }
    Array<uint16_t> units;
    text.decodeUtf16(units);
    // The decoder may count a terminating zero.
    while (!units.empty() && units.back() == 0) {
        units.resize(units.size() - 1);
    }
    addTextRun(units.data(), units.size(), style, html);
    if (html) {
        mText.append(text.c_str());
    }
}

// Lays out one run of a single style. Each glyph is measured, added to mRun and counted in w; a
// space or line break closes the word and passes it to endLine. Counts of zero or less and styles
// without a font add nothing.
void EditTextCharacter::addTextRun(const uint16_t* source, int32_t n, const TextStyle& style, bool html)
{
    if (n <= 0 || !style.font) {
        return;
    }
    // Works on a copy because shaping right-to-left text rewrites the units in place, and the
    // source belongs to the caller.
    Array<uint16_t> shaped;
    shaped.resize(n);
    std::memcpy(shaped.data(), source, size_t(n) * sizeof(uint16_t));
    if (!style.leftToRight) {
        shape_arabic_text(shaped.data(), shaped.data(), n);
    }
    const uint16_t* T = shaped.data();
    Font* runFont = style.font.get();
    const float size = float(style.size);
    // Factor from the font's glyph units to pixels: at size 16 and provider scale 1 it is 16 /
    // 1024, so an advance of 512 becomes 8. Fonts with align zones use units 20 times finer, hence
    // the extra division.
    float s = size / (1024.0f * glyph_scale(getPlayer()));
    if (runFont->hasAlignZones()) {
        s /= 20.0f;
    }
    const float unitsPerEm = runFont->getDeviceUnitsPerEm();
    float h = unitsPerEm != 0.0f ? runFont->getDeviceHeight() / unitsPerEm * size : 0.0f;
    // Fonts without device metrics would give a line of no height; the text size stands in.
    if (h == 0.0f) {
        h = size;
    }

    mRun = TextRecord();
    mRun.fontId = -1;
    mRun.font = style.font;
    mRun.color = style.color;
    mRun.underline = style.underline;
    mRun.x = 0.0f;
    // Here y is the baseline's distance from the top of the line, and extent is the full line
    // height. endLine turns y into a position in the field later.
    mRun.y = size + (runFont->getLeading() - runFont->getDescent()) * s;
    mRun.height = size;
    mRun.extent = runFont->getLeading() * s + leading + h;
    mRun.hasX = true;
    mRun.hasY = true;
    mRun.needsFont = true;
    mRun.leftToRight = style.leftToRight;
    mRun.verticalAlignment = 0;

    const float fieldWidth = bounds.xMax - bounds.xMin;
    float extraRight = 0.0f;
    float extraLeft = extraIndents(extraRight);
    float w = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t c = T[i];
        const uint16_t p = i > 0 ? T[i - 1] : 0;
        // A backspace unit adds no glyph; it takes the width from the one before it in the same
        // run, so the next glyph is drawn over it.
        if (c == kBackspace) {
            if (!mRun.glyphs.empty()) {
                mRun.glyphs.back().advance = 0.0f;
            }
            continue;
        }
        // The carriage return has already ended the line, so the line feed of a CR LF pair must
        // not end a second one.
        if (c == kLineFeed && p == kReturn) {
            continue;
        }
        if (c == kReturn || c == kLineFeed) {
            // The break is kept as a glyph without shape or width, so that it still counts in the
            // line's glyph count and in getCharBoundaries.
            TextGlyph feed;
            feed.advance = 0.0f;
            feed.glyphIndex = -1;
            feed.code = kLineFeed;
            feed.size = uint16_t(style.size);
            mRun.glyphs.push_back(feed);
            closeRecord();
            // The unforced call joins the last word to the line, or wraps it first if it is too
            // long; only then does the forced one write the line out.
            endLine(false);
            endLine(true);
            w = 0.0f;
            extraLeft = extraIndents(extraRight);
            continue;
        }
        uint16_t code = c;
        if (displayAsPassword && c != kSpace) {
            code = '*';
        }
        if (c == kInvisibleBreak) {
            code = kSpace;
        } else if (c == kNoBreakSpace) {
            code = kSpace;
        }
        if (html && ((style.leftToRight && c == '&') || (!style.leftToRight && c == ';'))) {
            for (const Entity& e : kEntities) {
                const int32_t length = int32_t(std::strlen(e.text));
                // In reversed text the loop meets the ';' last, so the entity starts length - 1
                // units back: for "&amp;" with i at 9, the match is tried from 5.
                const int32_t at = style.leftToRight ? i : i - (length - 1);
                if (at >= 0 && matches_entity(T, n, at, e.text, !style.leftToRight)) {
                    code = e.code;
                    // In reversed text the entity's other units came first
                    // and were laid out already; only forward text skips.
                    if (style.leftToRight) {
                        // For "&nbsp;" this adds 5, and the loop's own step then lands on the unit
                        // after the ';'.
                        i += length - 1;
                    }
                    break;
                }
            }
        }
        TextGlyph glyph;
        if (!runFont->getDeviceGlyph(glyph, code, style.size)) {
            mMissingGlyph = true;
            if (sMissingGlyphReports < kMissingGlyphMessages) {
                ++sMissingGlyphReports;
                log_message(
                    "EditTextCharacter::display() -- missing glyph for char %d -- make sure character shapes for font "
                    "%s are being exported into your SWF file!\n",
                    int(c), runFont->getName().c_str());
            }
        }
        glyph.size = uint16_t(style.size);
        glyph.code = code;
        // An invisible break ends a word as a space does but takes no width, so a long word can
        // wrap there without a visible gap.
        const float factor = c == kInvisibleBreak ? 0.0f : 1.0f;
        const float advance = (letterSpacing + glyph.advance) * factor * s;
        glyph.advance = advance;
        // Only the pending word is measured here, not the words already in the line, so this holds
        // when the word alone would fill a whole line. The forced endLine writes the line before
        // it and makes the part gathered so far the start of the next one; the current glyph then
        // continues the word.
        if (fieldWidth - rightMargin - extraRight - kRightGutter <=
            records_width(mWordRecords) + mNextLineX + extraLeft + w + advance) {
            closeRecord();
            endLine(true);
            w = 0.0f;
            extraLeft = extraIndents(extraRight);
        }
        mRun.glyphs.push_back(glyph);
        w += advance;
        // The space belongs to the word it ends, so a line that breaks here keeps it at its end,
        // where endLine leaves it out of the width.
        if (c == kSpace || c == kInvisibleBreak) {
            closeRecord();
            endLine(false);
            w = 0.0f;
            extraLeft = extraIndents(extraRight);
        }
    }
    // The word is closed as a record but not passed to endLine: the next run may continue it in
    // another style, and both parts must then wrap together.
    closeRecord();
    mMaxDescent = std::max(mMaxDescent, runFont->getDeviceDescent() * s);
}

// Decides whether the pending word still fits the line. If not, or when forced, the line is
// aligned, given its final positions and moved to mRecords. In either case the pending word then
// goes into mLineRecords, so after a forced call it opens the next line.
void EditTextCharacter::endLine(bool force)
{
    float extraRight = 0.0f;
    const float extraLeft = extraIndents(extraRight);
    const float x0 = mNextLineX + extraLeft;
    const float fieldWidth = bounds.xMax - bounds.xMin;
    const float avail = fieldWidth - rightMargin - extraRight - kRightGutter;
    // Reaching the limit exactly already breaks. In a field 200 wide without margins or floats,
    // 196 are available: a line of 150 plus a word of 46 wraps, a word of 45 stays.
    if (avail <= records_width(mWordRecords) + records_width(mLineRecords) + x0 || force) {
        float w = records_width(mLineRecords);
        // A space at the end of the line must not count, or right-aligned and centred lines would
        // sit too far left by its width.
        if (!mLineRecords.empty() && !mLineRecords.back().glyphs.empty() &&
            mLineRecords.back().glyphs.back().code == kSpace) {
            w -= mLineRecords.back().glyphs.back().advance;
        }
        float a = 0.0f;
        float d = 0.0f;
        line_metrics(mLineRecords, a, d);
        const float H = a + d;
        float x = x0;
        for (TextRecord& r : mLineRecords) {
            const float own = r.y;
            r.x = x;
            x += record_width(r);
            if (r.verticalAlignment == 1) {
                r.y = mPenY + own;
            } else if (r.verticalAlignment == 3) {
                r.y = mPenY + H / 2.0f + own / 2.0f;
            } else {
                // Baseline records share the line's largest ascent, so small and large text in one
                // line stand on the same baseline.
                r.y = mPenY + a;
            }
        }
        float f = fieldWidth - rightMargin - extraRight - (mNextLineX + extraLeft + w) - kRightGutter;
        if (alignment == EditTextCharacterDef::kAlignRight || alignment == EditTextCharacterDef::kAlignCenter) {
            // Of 40 free pixels, right alignment shifts the line by 40 and centring by 20.
            const float shift = alignment == EditTextCharacterDef::kAlignRight ? f : f / 2.0f;
            for (TextRecord& r : mLineRecords) {
                if (r.hasX) {
                    r.x += shift;
                }
            }
        } else if (alignment == EditTextCharacterDef::kAlignJustify) {
            justifyLine(f);
        }
        TextLine line;
        if (!mLines.empty()) {
            // Lines follow each other without gaps in glyph numbers: after a line that starts at 0
            // with 12 glyphs, the next one starts at 12.
            line.start = uint16_t(mLines.back().start + mLines.back().count);
        }
        int32_t glyphs = 0;
        for (const TextRecord& r : mLineRecords) {
            glyphs += r.glyphs.size();
        }
        line.count = uint16_t(glyphs);
        mLines.push_back(line);
        for (const TextRecord& r : mLineRecords) {
            mRecords.push_back(r);
        }
        mLineRecords.clear();
        mTextBounds.expandToPoint(mNextLineX + w, mPenY + H);
        // A forced end starts a new paragraph and gets the indent again; a wrapped line starts at
        // the left margin alone. Negative sums are held at 0.
        mNextLineX = force ? std::max(leftMargin + indent, 0.0f) : std::max(leftMargin, 0.0f);
        mPenY += H;
    }
    if (mLineRecords.empty()) {
        mLineRecords = mWordRecords;
    } else {
        for (const TextRecord& word : mWordRecords) {
            TextRecord& last = mLineRecords.back();
            const bool same = word.color.r == last.color.r && word.color.g == last.color.g &&
                              word.color.b == last.color.b && word.color.a == last.color.a &&
                              word.font.get() == last.font.get() && word.underline == last.underline &&
                              word.height == last.height;
            // Words of equal style are merged into the last record, which keeps the record count
            // low; a different style opens a new one. The merged glyphs need no position, since
            // they follow from the advances.
            if (!same) {
                mLineRecords.push_back(word);
                continue;
            }
            for (const TextGlyph& g : word.glyphs) {
                last.glyphs.push_back(g);
            }
        }
    }
    mWordRecords.clear();
}

// Spreads the free width f evenly over the spaces inside the line by widening their advances. A
// line without inner spaces keeps its glyph positions. It runs after endLine has set each record's
// x, because it only adds to those.
void EditTextCharacter::justifyLine(float f)
{
    int32_t count = 0;
    for (const TextRecord& r : mLineRecords) {
        for (const TextGlyph& g : r.glyphs) {
            count += g.code == kSpace ? 1 : 0;
        }
    }
    if (count == 0) {
        return;
    }
    // Trailing spaces take no share; their width joins the free space
    // (except the very last one, which the line width already left out).
    TextRecord& last = mLineRecords.back();
    int32_t trailing = last.glyphs.size();
    for (int32_t k = last.glyphs.size() - 1; k >= 0 && last.glyphs[k].code == kSpace; --k) {
        --count;
        if (k != last.glyphs.size() - 1) {
            f += last.glyphs[k].advance;
        }
        last.glyphs[k].advance = 0.0f;
        // Ends up as the index of the first trailing space of the last record, from which the loop
        // below gives no share.
        trailing = k;
    }
    if (count <= 0) {
        return;
    }
    // With f = 30 and three inner spaces, each space becomes 10 wider.
    const float share = f / float(count);
    float shift = 0.0f;
    for (int32_t i = 0; i < mLineRecords.size(); ++i) {
        TextRecord& r = mLineRecords[i];
        // A record moves by the shares given out before it; glyphs within the record move by
        // themselves through the wider advances.
        r.x += shift;
        const bool isLast = i == mLineRecords.size() - 1;
        for (int32_t k = 0; k < r.glyphs.size(); ++k) {
            if (r.glyphs[k].code != kSpace || (isLast && k >= trailing)) {
                continue;
            }
            r.glyphs[k].advance += share;
            shift += share;
        }
    }
}

// The index counts glyphs over all records in drawing order, zero-width line breaks included. The
// box runs from the glyph's left edge to its advance and from the baseline up by the text height.
// An index past the last glyph gives xMin behind the final one, which is where the caret stands at
// the end of the text. Without records the default Rect comes back.
Rect EditTextCharacter::getCharBoundaries(int32_t index) const
{
    Rect out;
    if (mRecords.empty()) {
        return out;
    }
    int32_t number = 0;
    for (const TextRecord& r : mRecords) {
        out.xMin = r.x;
        out.yMax = r.y;
        for (const TextGlyph& g : r.glyphs) {
            if (number == index) {
                out.xMax = out.xMin + g.advance;
                out.yMin = out.yMax - r.height;
                return out;
            }
            out.xMin += g.advance;
            ++number;
        }
    }
    out.xMax = 0.0f;
    out.yMin = out.yMax - textHeight;
    return out;
}

// Puts an image straight into mRecords instead of the current line and notes the area it covers,
// so that extraIndents narrows the lines beside it. Side 1 starts at the next line's x; other
// sides end at the right gutter, so an image 50 wide in a field of 200 without margin starts at
// 146.
void EditTextCharacter::placeFloat(const TextRecord& image, float width, float height, int32_t side)
{
    TextRecord placed = image;
    placed.y += mPenY;
    TextFloat f;
    f.side = side;
    const float fieldWidth = bounds.xMax - bounds.xMin;
    placed.x = f.side == 1 ? mNextLineX : fieldWidth - rightMargin - kRightGutter - width;
    f.x0 = placed.x;
    f.x1 = placed.x + width;
    f.y0 = mPenY;
    f.y1 = mPenY + height;
    mRecords.push_back(placed);
    mFloats.push_back(f);
}

}  // namespace swfcore
