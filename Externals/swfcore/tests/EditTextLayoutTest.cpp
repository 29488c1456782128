/*
 * Checks where the layout puts lines, records and glyphs. Expected positions are built from the
 * font's own advances, so they do not depend on fixed pixel numbers. Most tests set text on a
 * field and read its records or its line table; a few feed styled runs or a float to the layout
 * directly and then have to end the lines themselves. The usable width used throughout is the
 * field's width less 4 pixels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EditTextTestSupport.h"

namespace {

using swftest::line_dump;
using Def = swfcore::EditTextCharacterDef;

class EditTextLayout : public swftest::EditTextFixture {};

// One row of the line-breaking table. The change function edits the definition before the field is
// made from it, and the expected lines use the notation of line_dump: '~' for a line feed and '|'
// between lines.
struct LayoutCase {
    const char* name;
    float width;
    std::function<void(Def&)> change;
    std::string text;
    const char* lines;
};

TEST_F(EditTextLayout, LinesBreakAsTheTextAndWidthSay)
{
    // "AB A" sized so that the second A ends exactly at the usable edge.
    const float ab = advance('A') + advance('B');
    // The last 4 pixels are the part of the width that text cannot use. A word must end before the
    // edge, not on it: at this width the second A moves on, and 0.01 more is enough to keep it.
    const float exact = ab + advance(' ') + advance('A') + 4.0f;
    const std::vector<LayoutCase> cases = {
        {"fits on one line", 400.0f, [](Def&) {}, "AB A", "AB A"},
        {"a word that just fits moves on", exact, [](Def&) {}, "AB A", "AB |A"},
        {"a word a hair inside the edge stays", exact + 0.01f, [](Def&) {}, "AB A", "AB A"},
        {"CR LF is one break", 400.0f, [](Def&) {}, "A\r\nB", "A~|B"},
        {"LF LF gives an empty middle line", 400.0f, [](Def&) {}, "A\n\nB", "A~|~|B"},
        {"password stars but keeps spaces", 400.0f, [](Def& d) { d.password = true; }, "a b", "* *"},
        {"a long word splits", ab + advance('A') + 4.0f, [](Def&) {}, "ABABAB", "AB|AB|AB"},
    };
    for (const LayoutCase& c : cases) {
        // In the last row the width leaves room for "ABA" ending exactly on the edge, so the third
        // letter moves on and each line holds two. In the second row the space stays at the end of
        // the line it closes.
        swfcore::EditTextCharacter* f = field(c.width, 100.0f, c.change);
        f->setText(c.text.c_str(), false);
        EXPECT_EQ(line_dump(*f), c.lines) << c.name;
    }
}

TEST_F(EditTextLayout, OverLongWordContinuesAtTheIndent)
{
    // The 14 extra pixels are the 4 unusable ones and the indent of 10, which leaves room for
    // three W at most. Seven of them must therefore run over to further lines, and those start at
    // the indent too.
    swfcore::EditTextCharacter* f = field(advance('W') * 3.0f + 14.0f, 200.0f, [](Def& d) {
        d.indent = 10.0f;
        d.multiline = true;
    });
    f->setText("WWWWWWW", false);
    ASSERT_GE(f->getRecords().size(), 2);
    EXPECT_FLOAT_EQ(f->getRecords()[0].x, 10.0f);
    EXPECT_FLOAT_EQ(f->getRecords()[1].x, 10.0f);
    EXPECT_GT(f->getRecords()[1].y, f->getRecords()[0].y);
}

// Sums the advances as laid out. Justifying stores the extra room in the advance of the spaces, so
// the sum includes it.
float record_width(const swfcore::TextRecord& r)
{
    float w = 0.0f;
    for (const swfcore::TextGlyph& g : r.glyphs) {
        w += g.advance;
    }
    return w;
}

TEST_F(EditTextLayout, JustifyWidensSpacesButNotTheTextsLastLine)
{
    const float width = 300.0f;
    swfcore::EditTextCharacter* f = field(width, 200.0f, [](Def& d) {
        d.alignment = Def::kAlignJustify;
        d.multiline = true;
    });
    // A paragraph ending in a line feed, then a final line.
    f->setText("A B\nA B", false);
    // The loop below tells the lines apart by their y, so the break has to be certain before
    // positions are measured.
    ASSERT_EQ(line_dump(*f), "A B~|A B");
    const auto& records = f->getRecords();
    // First line: the line feed closes the paragraph, which is still
    // justified: its glyphs fill the usable width.
    float first = 0.0f;
    float last = 0.0f;
    for (const swfcore::TextRecord& r : records) {
        // Records of one line share exactly the same y, so comparing floats for equality is enough
        // here.
        if (r.y == records[0].y) {
            first = std::max(first, r.x + record_width(r));
        } else {
            last = std::max(last, r.x + record_width(r));
        }
    }
    // The first line reaches the usable edge at 300 - 4 = 296, while the last line keeps its
    // natural width.
    EXPECT_NEAR(first, width - 4.0f, 0.01f);
    EXPECT_NEAR(last, advance('A') + advance(' ') + advance('B'), 0.01f);
}

TEST_F(EditTextLayout, JustifyMovesTheNextRecordBySpaceShare)
{
    // Two styles make two records: "A " in black, "B" in red.
    swfcore::EditTextCharacter* f = field(200.0f, 100.0f, [](Def& d) { d.alignment = Def::kAlignJustify; });
    swfcore::TextStyle black;
    black.font = font;
    black.size = 20;
    swfcore::TextStyle red = black;
    // A change of colour alone is enough to start a new record.
    red.color = swfcore::RGBA{255, 0, 0, 255};
    // Runs are added straight to the layout, without setText, so the test has to end the lines
    // itself before the records can be checked.
    f->addTextRun("A ", black, false);
    f->addTextRun("B", red, false);
    f->endLine(false);
    f->endLine(true);
    const auto& records = f->getRecords();
    ASSERT_EQ(records.size(), 2);
    // Glyph 1 of "A " is the space. What it has beyond its natural advance is the slack of the
    // line, and the next record must move right by the same amount or it would overlap.
    const float space = records[0].glyphs[1].advance;
    const float widened = space - advance(' ');
    EXPECT_GT(widened, 0.0f);
    EXPECT_NEAR(records[1].x, records[0].x + advance('A') + space, 0.01f);
    EXPECT_NEAR(records[1].x + record_width(records[1]), 200.0f - 4.0f, 0.01f);
}

TEST_F(EditTextLayout, SingleLineFieldsCentreOnlyMixedRuns)
{
    swfcore::EditTextCharacter* plain = field(300.0f, 100.0f);
    plain->setText("Hi", false);
    ASSERT_EQ(plain->getRecords().size(), 1);
    const float plainY = plain->getRecords()[0].y;

    swfcore::EditTextCharacter* mixed = field(300.0f, 100.0f);
    mixed->setText("<font color=\"#ff0000\">H</font>i", true);
    ASSERT_EQ(mixed->getRecords().size(), 2);
    const swfcore::Rect& b = mixed->getTextBounds();
    // Half of the height left over once text and descent are taken off. With text 20 high and a
    // descent of 4, for instance, the shift would be (100 - 24) / 2 = 38. The single-record field
    // gives the unshifted y.
    const float shift = (100.0f - ((b.yMax - b.yMin) + mixed->getMaxDescent())) / 2.0f;
    EXPECT_NEAR(mixed->getRecords()[0].y, plainY + shift, 0.01f);
}

TEST_F(EditTextLayout, RightToLeftKeepsLatinInReadingOrder)
{
    const std::u16string text = u"abc.def";
    std::vector<uint16_t> units(text.begin(), text.end());
    // Source and destination are the same buffer, so shaping has to work in place. Each Latin
    // stretch is reversed by itself and the dot keeps its position.
    swfcore::shape_arabic_text(units.data(), units.data(), int32_t(units.size()));
    EXPECT_EQ(std::u16string(units.begin(), units.end()), u"cba.fed");

    // beh, alef: initial beh, final alef; a lone letter between spaces is isolated.
    const std::u16string arabic = u"\u0628\u0627 \u0628";
    std::vector<uint16_t> shaped(arabic.begin(), arabic.end());
    swfcore::shape_arabic_text(shaped.data(), shaped.data(), int32_t(shaped.size()));
    EXPECT_EQ(shaped[0], 0xFE91);
    EXPECT_EQ(shaped[1], 0xFE8E);
    EXPECT_EQ(shaped[2], u' ');
}

TEST_F(EditTextLayout, MissingGlyphsLogTenTimesThenOnlyFlag)
{
    // The count of reports outlives a single field, so it is cleared first; otherwise text laid
    // out earlier could have used up some of the ten.
    swfcore::reset_missing_glyph_reports();
    swfcore::EditTextCharacter* f = field(2000.0f);
    // Private-use code points: DejaVu has none of them.
    std::string text;
    for (int i = 0; i < 12; ++i) {
        // These three bytes are UTF-8 for U+E000, which is 57344 in decimal, the number looked for
        // in the log. Twelve of them go past the limit of ten by two.
        text += "\xEE\x80\x80";
    }
    f->setText(text.c_str(), false);
    EXPECT_TRUE(f->hasMissingGlyph());
    const std::string printed = host.printed();
    size_t count = 0;
    for (size_t at = printed.find("missing glyph"); at != std::string::npos;
         at = printed.find("missing glyph", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 10u);
    EXPECT_NE(printed.find("missing glyph for char 57344 -- make sure character shapes for font Sans"),
              std::string::npos);
}

TEST_F(EditTextLayout, CharBoundariesWalkTheGlyphs)
{
    swfcore::EditTextCharacter* f = field(400.0f);
    EXPECT_FLOAT_EQ(f->getCharBoundaries(0).xMax, 0.0f);
    f->setText("AB", false);
    const swfcore::TextRecord& r = f->getRecords()[0];
    // Index 1 is the B: it starts where A's advance ends. Vertically the box goes from the
    // baseline up by the text height of 20.
    const swfcore::Rect b = f->getCharBoundaries(1);
    EXPECT_NEAR(b.xMin, r.x + advance('A'), 0.01f);
    EXPECT_NEAR(b.xMax, b.xMin + advance('B'), 0.01f);
    EXPECT_FLOAT_EQ(b.yMax, r.y);
    EXPECT_FLOAT_EQ(b.yMin, r.y - 20.0f);
    // Past the end, xMin is where the text stops and xMax stays 0, so their difference is not a
    // width there.
    const swfcore::Rect past = f->getCharBoundaries(5);
    EXPECT_NEAR(past.xMin, r.x + advance('A') + advance('B'), 0.01f);
    EXPECT_FLOAT_EQ(past.xMax, 0.0f);
    EXPECT_FLOAT_EQ(past.yMin, r.y - 20.0f);
}

TEST_F(EditTextLayout, TextFlowsAroundALeftFloat)
{
    swfcore::EditTextCharacter* f = field(400.0f, 200.0f, [](Def& d) { d.multiline = true; });
    f->setText("", false);
    swfcore::TextRecord image;
    image.y = 0.0f;
    // The float is 50 wide and 30 high on the left side. A line of size 20 at the top lies beside
    // it, so the A has to start at x = 50. The image counts as a record too, which makes two.
    f->placeFloat(image, 50.0f, 30.0f, 1);
    swfcore::TextStyle style;
    style.font = font;
    style.size = 20;
    f->addTextRun("A", style, false);
    f->endLine(false);
    f->endLine(true);
    ASSERT_EQ(f->getFloats().size(), 1);
    EXPECT_FLOAT_EQ(f->getFloats()[0].x1, 50.0f);
    const auto& records = f->getRecords();
    ASSERT_EQ(records.size(), 2);
    EXPECT_FLOAT_EQ(records[1].x, 50.0f);
}

}  // namespace
