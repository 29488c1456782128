/*
 * Checks how static text is broken into lines, measured, aligned, coloured and serialised. The
 * fixture gives the environment a skin whose default font has fixed-width characters, so expected
 * positions can be worked out by hand. Drawing the environment leaves strings in the font (text)
 * and in the driver (filled rectangles), and the tests compare these in drawing order. Line
 * breaking is tested twice: against a table of cases, and against PlainBreak, a simple second
 * implementation run on generated texts.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/CGUIStaticText.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace {

using namespace tessel;
using core::recti;

// Every character `width` x 12; draws are written down with their
// rectangle's left and top and the centring flags, and words measured
// (anything but the capital that line heights come from) are counted.
class MonospaceFont : public gui::IGUIFont {
public:
    explicit MonospaceFont(s32 width) : m_Width(width) {}
    void draw(const wchar_t* text, const recti& position, video::SColor color, bool hcenter, bool vcenter,
              const recti*) override
    {
        // One string holds everything about a draw, for example "ab at 10,37 h colour N" with N
        // the colour in decimal, so a single comparison covers text, place, flags and colour.
        draws.push_back(std::wstring(text) + L" at " + std::to_wstring(position.UpperLeftCorner.X) + L"," +
                        std::to_wstring(position.UpperLeftCorner.Y) + (hcenter ? L" h" : L"") +
                        (vcenter ? L" v" : L"") + L" colour " + std::to_wstring(color.color));
    }
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        if (std::wcscmp(text, L"A") != 0) {
            ++measured;
        }
        return core::dimension2di(m_Width * static_cast<s32>(std::wcslen(text)), 12);
    }
    // The alignment test sets this to 2 and expects line tops 14 apart: 12 for the line and 2 for
    // the spacing.
    s32 getCharacterSpacing() const override { return spacing; }
    std::vector<std::wstring> draws;
    // Mutable because getDimension is const but has to count its calls.
    mutable int measured = 0;
    s32 spacing = 0;

private:
    s32 m_Width;
};

class TextRectDriver : public video::CNullDriver {
public:
    TextRectDriver() : video::CNullDriver(nullptr) {}
    void draw2DRectangle(const recti& rectangle, video::SColor color, const recti*) override
    {
        // Written as "left,top-right,bottom colour", with the colour in decimal.
        filled.push_back(std::to_string(rectangle.UpperLeftCorner.X) + "," +
                         std::to_string(rectangle.UpperLeftCorner.Y) + "-" +
                         std::to_string(rectangle.LowerRightCorner.X) + "," +
                         std::to_string(rectangle.LowerRightCorner.Y) + " " + std::to_string(color.color));
    }
    std::vector<std::string> filled;
};

class GUIStaticTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 400 x 300 target is in place before the environment is built on this driver.
        driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), core::dimension2di(400, 300)));
        environment = new gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        skin = new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, driver.get());
        // The font goes into the skin before any element exists, so a text added later can be
        // measured at once.
        skin->setFont(font.get(), gui::IGUISkin::kDefaultFont);
        environment->setSkin(skin.get());
    }

    static gui::CGUIStaticText& text(const boost::intrusive_ptr<gui::IGUIStaticText>& t)
    {
        // The cast is unchecked and relies on addStaticText making a CGUIStaticText; it gives
        // access to getLines and other members the tests call on the concrete class.
        return static_cast<gui::CGUIStaticText&>(*t);
    }
    std::wstring colour(int which) const { return std::to_wstring(skin->getColor(which).color); }

    boost::intrusive_ptr<TextRectDriver> driver{new TextRectDriver()};
    boost::intrusive_ptr<gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<gui::CGUISkin> skin;
    boost::intrusive_ptr<MonospaceFont> font{new MonospaceFont(8)};
};

// One text and the lines it must break into. A break character shows up as a space at the end of
// its line, while a space at which a line is wrapped is dropped.
struct SBreakCase {
    const char* what;
    const wchar_t* text;
    // The element's width; lines must fit in six pixels less.
    s32 width;
    std::vector<std::wstring> lines;
    // The element's text after the break.
    const wchar_t* after;
};

// Characters are 8 pixels wide.
const SBreakCase kBreakCases[] = {
    {"words that fit", L"one two", 6 + 57, {L"one two"}, L"one two"},
    {"a line must be narrower than the room", L"one two", 6 + 56, {L"one", L"two"}, L"one two"},
    {"a first word wider than the room", L"averylongword b", 50, {L"", L"averylongword", L"b"}, nullptr},
    {"hyphen-joined words that fit", L"ab-cd", 6 + 48, {L"ab-cd"}, nullptr},
    {"hyphen-joined words that do not", L"ab-cd", 6 + 32, {L"ab-", L"cd"}, nullptr},
    {"CR LF is one break and loses the LF", L"ab\r\ncd", 200, {L"ab ", L"cd"}, L"ab\rcd"},
    {"a lone CR", L"ab\rcd", 200, {L"ab ", L"cd"}, L"ab\rcd"},
    {"a lone LF", L"ab\ncd", 200, {L"ab ", L"cd"}, L"ab\ncd"},
    {"two breaks", L"a\n\nb", 200, {L"a ", L" ", L"b"}, nullptr},
    {"an empty text", L"", 200, {L""}, nullptr},
    {"a break at the end", L"ab\n", 200, {L"ab ", L""}, nullptr},
};

TEST_F(GUIStaticTextTest, WordWrapBreaksAtSpacesHyphensAndLineEnds)
{
    for (const SBreakCase& c : kBreakCases) {
        SCOPED_TRACE(c.what);
        // The room is the width less 6, and a line must be strictly narrower. "one two" is 7 x 8 =
        // 56 pixels, so it fits in a room of 57 and breaks in a room of 56.
        const auto t = environment->addStaticText(c.text, recti(10, 10, 10 + c.width, 200), false, true);
        EXPECT_EQ(text(t).getLines(), c.lines);
        // A null "after" means the break leaves the text as it was given. Only a CR LF pair
        // changes it, by losing its LF.
        EXPECT_EQ(std::wstring(t->getText()), c.after != nullptr ? c.after : c.text);
        // An empty text still counts as one line and is 12 high.
        EXPECT_EQ(t->getTextHeight(), 12 * static_cast<s32>(c.lines.size()));
    }
}

// The word wrap written plainly, a character at a time, in the monospace
// font: the lines, and the text with each CR LF's LF taken out.
std::vector<std::wstring> PlainBreak(std::wstring& text, s32 available)
{
    // Text moves from word to line once a separator or the last character is reached. The gap
    // holds the separators seen since the last word, and is kept apart because it is dropped if
    // the line wraps there.
    std::vector<std::wstring> lines;
    std::wstring line;
    std::wstring word;
    std::wstring gap;
    const auto width = [](const std::wstring& w) { return 8 * static_cast<s32>(w.size()); };
    // Width of the current line so far, without the pending gap.
    s32 length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        const bool lineBreak = c == L'\r' || c == L'\n';
        if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            // Erasing from the caller's string keeps the CR as the break and lets the caller check
            // the changed text as well. It must come before the test for the last character, so
            // that in "ab\r\n" the CR counts as the last one.
            text.erase(i + 1, 1);
        }
        if (lineBreak) {
            c = L' ';
        }
        const bool last = i + 1 == text.size();
        if (c != L' ' && c != L'-' && !last) {
            word += c;
            continue;
        }
        // Between two separators in a row there is no word to place, so the gap simply grows. At
        // the end of the text the check is made even without a word, because the last character
        // still needs room.
        if (!word.empty() || last) {
            // The last character is not in the word yet, as it is added through the gap below, so
            // its 8 pixels are counted here. For "one two" the final check is 8 for the gap, 16 +
            // 8 for the word and 24 for the line, 56 in total.
            const s32 wordWidth = width(word) + (last ? 8 : 0);
            if (width(gap) + wordWidth + length < available) {
                line += gap + word;
                length += width(gap) + wordWidth;
            } else {
                length = wordWidth;
                // A single hyphen stays at the end of the line it closes, so "ab-cd" becomes "ab-"
                // and "cd". A gap of another form, such as a space or a hyphen with a space, is
                // dropped.
                if (gap == L"-") {
                    line += gap;
                }
                // The line is pushed even when it is empty, which is why a first word that is too
                // wide has an empty line before it.
                lines.push_back(line);
                line = word;
            }
            word.clear();
            gap.clear();
        }
        // This is the separator, or the text's last character whatever it is; in the second case
        // the final push adds it to the line.
        gap += c;
        if (lineBreak) {
            lines.push_back(line + gap + word);
            line.clear();
            word.clear();
            gap.clear();
            length = 0;
        }
    }
    // Runs for an empty text too, giving one empty line, and after a closing break, giving an
    // empty line at the end.
    lines.push_back(line + gap + word);
    return lines;
}

TEST_F(GUIStaticTextTest, WordWrapOfRandomTextsFollowsThePlainRule)
{
    // Seven of the eleven characters are separators or breaks, so runs of spaces, hyphens and CR
    // LF pairs come up often in short texts.
    const wchar_t alphabet[] = L"abcd   --\r\n";
    // A fixed seed gives the same texts on every run, so the number printed on failure identifies
    // the case.
    unsigned seed = 161;
    const auto next = [&seed](unsigned below) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after a short
        // period. The unsigned multiplication above wraps by definition.
        return (seed >> 16) % below;
    };
    for (int n = 0; n < 400; ++n) {
        std::wstring source;
        // Lengths run from 0 to 39, so empty texts are included.
        const unsigned length = next(40);
        for (unsigned i = 0; i < length; ++i) {
            // The 1 taken off keeps the string's terminating null out of the choice.
            source += alphabet[next(sizeof alphabet / sizeof alphabet[0] - 1)];
        }
        // Widths from 20 to 119 leave a room of 14 to 113 pixels, from less than two characters up
        // to fourteen.
        const s32 width = 20 + static_cast<s32>(next(100));
        // PlainBreak edits its argument, so it gets a copy and the element still receives the
        // untouched source.
        std::wstring expectedText = source;
        const std::vector<std::wstring> expected = PlainBreak(expectedText, width - 6);
        const auto t = environment->addStaticText(source.c_str(), recti(0, 0, width, 200), false, true);
        ASSERT_EQ(text(t).getLines(), expected) << n;
        ASSERT_EQ(std::wstring(t->getText()), expectedText) << n;
        // Removed so that 400 elements don't pile up in the environment.
        t->remove();
    }
}

TEST_F(GUIStaticTextTest, TheLinesFollowTextWidthAndFontAndStayWithoutWordWrap)
{
    const auto t = environment->addStaticText(L"one two three", recti(0, 0, 200, 50), false, true);
    EXPECT_EQ(text(t).getLines(), (std::vector<std::wstring>{L"one two three"}));
    EXPECT_EQ(t->getTextWidth(), 104);
    t->setRelativePosition(recti(0, 0, 70, 50));
    // The room is now 64: "one two" takes 56, and adding " three" would make 104. The text width
    // is that of the widest line, 56.
    EXPECT_EQ(text(t).getLines(), (std::vector<std::wstring>{L"one two", L"three"}));
    EXPECT_EQ(t->getTextWidth(), 56);

    boost::intrusive_ptr<MonospaceFont> wide(new MonospaceFont(16));
    t->setOverrideFont(wide.get());
    // At 16 pixels a character "three" takes 80, more than the room of 64, but it is not split. No
    // empty line precedes it, because the line it closes holds "two".
    EXPECT_EQ(text(t).getLines(), (std::vector<std::wstring>{L"one", L"two", L"three"}));
    EXPECT_EQ(t->getOverrideFont(), wide.get());
    t->setOverrideFont(nullptr);
    EXPECT_EQ(text(t).getLines(), (std::vector<std::wstring>{L"one two", L"three"}));

    // Switched off, the last lines stay and the whole text is drawn at once.
    t->setWordWrap(false);
    t->setText(L"a b c");
    EXPECT_EQ(text(t).getLines(), (std::vector<std::wstring>{L"one two", L"three"}));
    // Without word wrap the size comes from the whole text, 5 x 8 = 40 by one line, and not from
    // the old lines that getLines still returns.
    EXPECT_EQ(t->getTextWidth(), 40);
    EXPECT_EQ(t->getTextHeight(), 12);
    environment->drawAll();
    EXPECT_EQ(font->draws, (std::vector<std::wstring>{L"a b c at 0,0 colour " + colour(8)}));
}

TEST_F(GUIStaticTextTest, ASteadyTextIsNotBrokenAgainFrameAfterFrame)
{
    const auto t = environment->addStaticText(L"one two three four", recti(0, 0, 70, 80), false, true);
    environment->drawAll();
    // Taken after the first frame, so measuring done while adding the text and drawing it once is
    // left out.
    const int measured = font->measured;
    for (int frame = 0; frame < 5; ++frame) {
        environment->drawAll();
    }
    EXPECT_EQ(font->measured, measured);
    // Six frames, the first one and the five in the loop, each draw the lines "one two", "three"
    // and "four".
    EXPECT_EQ(font->draws.size(), 6u * 3u);
    // A new default font in the skin breaks the text again on the next frame.
    boost::intrusive_ptr<MonospaceFont> wide(new MonospaceFont(16));
    skin->setFont(wide.get(), gui::IGUISkin::kDefaultFont);
    environment->drawAll();
    EXPECT_EQ(text(t).getLines(), (std::vector<std::wstring>{L"one", L"two", L"three", L"four"}));
}

// One alignment and the draws it must give. The colour is left out of the strings because it comes
// from the fixture's skin, and the test appends it.
struct SAlignCase {
    const char* what;
    bool wordWrap;
    gui::EElementAlignment horizontal;
    gui::EElementAlignment vertical;
    std::vector<std::wstring> draws;
};

// "ab cd" (40 pixels) in (10, 20)-(54, 80), which with word wrap breaks into
// "ab" and "cd"; lines 12 high with 2 pixels between them.
const SAlignCase kAlignCases[] = {
    {"upper left", false, gui::EGUIA_UPPERLEFT, gui::EGUIA_UPPERLEFT, {L"ab cd at 10,20"}},
    {"scale", false, gui::EGUIA_SCALE, gui::EGUIA_SCALE, {L"ab cd at 10,20"}},
    {"right and bottom", false, gui::EGUIA_LOWERRIGHT, gui::EGUIA_LOWERRIGHT, {L"ab cd at 14,68"}},
    {"centred", false, gui::EGUIA_CENTER, gui::EGUIA_CENTER, {L"ab cd at 10,20 h v"}},
    {"wrapped, upper left", true, gui::EGUIA_UPPERLEFT, gui::EGUIA_UPPERLEFT, {L"ab at 10,20", L"cd at 10,34"}},
    {"wrapped, scale", true, gui::EGUIA_SCALE, gui::EGUIA_SCALE, {L"ab at 10,20", L"cd at 10,34"}},
    // Each line ends at the right edge; the block of 26 pixels at the bottom.
    {"wrapped, right and bottom", true, gui::EGUIA_LOWERRIGHT, gui::EGUIA_LOWERRIGHT, {L"ab at 38,54", L"cd at 38,68"}},
    // The block is centred on 50: its top at 37.
    {"wrapped, centred", true, gui::EGUIA_CENTER, gui::EGUIA_CENTER, {L"ab at 10,37 h", L"cd at 10,51 h"}},
};

TEST_F(GUIStaticTextTest, AlignmentPlacesTheTextOrEachLine)
{
    font->spacing = 2;
    for (const SAlignCase& c : kAlignCases) {
        SCOPED_TRACE(c.what);
        // The font is shared by the cases, so draws from the one before must go.
        font->draws.clear();
        const auto t = environment->addStaticText(L"ab cd", recti(10, 20, 54, 80), false, c.wordWrap);
        // For a single line, centring is left to the font through both flags and the corner stays
        // at (10, 20). For wrapped text the element works out each line's top itself and passes
        // only the horizontal flag.
        t->setTextAlignment(c.horizontal, c.vertical);
        environment->drawAll();
        std::vector<std::wstring> expected;
        for (const std::wstring& d : c.draws) {
            expected.push_back(d + L" colour " + colour(8));
        }
        // Right and bottom give 54 - 40 = 14 and 80 - 12 = 68 for the whole text. A wrapped line
        // is 16 wide, so it starts at 54 - 16 = 38, and the block starts at 80 - 26 = 54.
        EXPECT_EQ(font->draws, expected);
        // An element left behind would be drawn again in the next case and add to its draws.
        t->remove();
    }
}

TEST_F(GUIStaticTextTest, BackgroundBorderAndTextColours)
{
    // The text takes 40 pixels and the element is 40 wide, so it wraps into two lines.
    const auto t = environment->addStaticText(L"ab cd", recti(10, 20, 50, 60), true, true, nullptr, -1, true);
    t->setBackgroundColor(video::SColor(0xFF112233));
    environment->drawAll();
    // Background, then the border's flat edges: shadow above and left,
    // highlight right and below; the text moves right by "TextDistanceX".
    const std::string shadow = std::to_string(skin->getColor(gui::IGUISkin::kShadowColor).color);
    const std::string highlight = std::to_string(skin->getColor(gui::IGUISkin::kHighlightColor).color);
    const std::vector<std::string> filled = {
        "10,20-50,60 " + std::to_string(0xFF112233u),
        "10,20-50,21 " + shadow,
        "10,20-11,60 " + shadow,
        "49,20-50,60 " + highlight,
        "10,59-50,60 " + highlight,
    };
    // The order is compared too: the background has to come first or it would cover the border.
    EXPECT_EQ(driver->filled, filled);
    EXPECT_EQ(font->draws,
              (std::vector<std::wstring>{L"ab at 12,20 colour " + colour(8), L"cd at 12,32 colour " + colour(8)}));

    // Disabled without an override colour: "GrayText"; with one, that colour.
    font->draws.clear();
    t->setEnabled(false);
    environment->drawAll();
    ASSERT_EQ(font->draws.size(), 2u);
    // Index 9 is the skin's colour for disabled text, and 8 above is the one for enabled text.
    EXPECT_EQ(font->draws[0], L"ab at 12,20 colour " + colour(9));
    font->draws.clear();
    t->setOverrideColor(video::SColor(0xFF010203));
    environment->drawAll();
    EXPECT_EQ(font->draws[0], L"ab at 12,20 colour " + std::to_wstring(0xFF010203u));

    // An empty text draws background and border only; a hidden one nothing.
    font->draws.clear();
    driver->filled.clear();
    t->setText(L"");
    environment->drawAll();
    EXPECT_TRUE(font->draws.empty());
    // One background and four border edges.
    EXPECT_EQ(driver->filled.size(), 5u);
    driver->filled.clear();
    t->setVisible(false);
    environment->drawAll();
    EXPECT_TRUE(driver->filled.empty());
}

TEST_F(GUIStaticTextTest, WithoutASkinNothingIsDrawnAndTheLinesStay)
{
    const auto t = environment->addStaticText(L"one two", recti(0, 0, 40, 50), true, true, nullptr, -1, true);
    // A copy, so the comparison below has the lines as they were while the skin was set.
    const std::vector<std::wstring> lines = text(t).getLines();
    environment->setSkin(nullptr);
    t->setText(L"three four five");
    // The new text is not broken without a skin, so the lines still belong to "one two".
    EXPECT_EQ(text(t).getLines(), lines);
    EXPECT_EQ(t->getTextHeight(), 0);
    environment->drawAll();
    EXPECT_TRUE(driver->filled.empty());
    EXPECT_TRUE(font->draws.empty());
}

TEST_F(GUIStaticTextTest, WithoutAFontBackgroundAndBorderAreStillDrawn)
{
    skin->setFont(nullptr, gui::IGUISkin::kDefaultFont);
    const auto t = environment->addStaticText(L"one two", recti(0, 0, 8, 50), false, true, nullptr, -1, true);
    EXPECT_EQ(t->getTextHeight(), 0);
    EXPECT_EQ(t->getTextWidth(), 0);
    environment->drawAll();
    // This text has no border, so the one rectangle is its background.
    EXPECT_EQ(driver->filled.size(), 1u);
    EXPECT_TRUE(font->draws.empty());
}

TEST_F(GUIStaticTextTest, AttributesRoundTripButNotTheBackgroundColour)
{
    const auto t = environment->addStaticText(L"a b", recti(0, 0, 80, 50), true, true, nullptr, 3, true);
    // With a skin present, a new text takes its background colour from the skin's face colour.
    EXPECT_EQ(text(t).getBackgroundColor().color, skin->getColor(gui::IGUISkin::kFaceColor).color);
    t->setOverrideColor(video::SColor(0xFF445566));
    t->setTextAlignment(gui::EGUIA_CENTER, gui::EGUIA_LOWERRIGHT);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    t->serializeAttributes(attributes.get());
    EXPECT_STREQ(attributes->getEnum("HTextAlign"), "center");
    EXPECT_STREQ(attributes->getEnum("VTextAlign"), "lowerRight");

    // The copy starts out different in text, size, border and word wrap, so a value that was not
    // read back would show.
    const auto copy = environment->addStaticText(L"", recti(0, 0, 10, 10), false, false);
    // A colour unlike the source's shows that reading leaves the background colour alone.
    copy->setBackgroundColor(video::SColor(0xFF0000FF));
    copy->deserializeAttributes(attributes.get());
    EXPECT_TRUE(text(copy).hasBorder());
    EXPECT_TRUE(copy->isWordWrapEnabled());
    EXPECT_TRUE(text(copy).isDrawingBackground());
    EXPECT_TRUE(copy->isOverrideColorEnabled());
    EXPECT_EQ(copy->getOverrideColor().color, 0xFF445566u);
    EXPECT_EQ(text(copy).getHorizontalAlignment(), gui::EGUIA_CENTER);
    EXPECT_EQ(text(copy).getVerticalAlignment(), gui::EGUIA_LOWERRIGHT);
    EXPECT_EQ(text(copy).getBackgroundColor().color, 0xFF0000FFu);
    EXPECT_EQ(std::wstring(copy->getText()), L"a b");
    // At the copy's first width of 10 the room would be 4 and the text would break, so a single
    // line means the source's rectangle was read as well.
    EXPECT_EQ(text(copy).getLines(), (std::vector<std::wstring>{L"a b"}));
}

TEST_F(GUIStaticTextTest, FreshMembersAndSetters)
{
    // Taken away before the text is made, so the colours below are the element's own defaults and
    // not the skin's.
    environment->setSkin(nullptr);
    const auto bare = environment->addStaticText(nullptr, recti(0, 0, 10, 10), false, false);
    EXPECT_EQ(text(bare).getBackgroundColor().color, 0x65D2D2D2u);
    EXPECT_EQ(bare->getOverrideColor().color, 0x65FFFFFFu);
    EXPECT_FALSE(bare->isOverrideColorEnabled());
    EXPECT_EQ(text(bare).getBorderColor().color, 0u);
    EXPECT_EQ(std::wstring(bare->getText()), L"");
    // Setting a border colour also switches the border on.
    bare->setBorderColor(video::SColor(0xFF00FF00));
    EXPECT_TRUE(text(bare).hasBorder());
    bare->setDrawBorder(false);
    EXPECT_FALSE(text(bare).hasBorder());
    bare->setOverrideColor(video::SColor(0xFF000001));
    bare->enableOverrideColor(false);
    EXPECT_FALSE(bare->isOverrideColorEnabled());
    // Switching the override off keeps its colour.
    EXPECT_EQ(bare->getOverrideColor().color, 0xFF000001u);
    EXPECT_FALSE(bare->getOverrideFont());
}

}  // namespace
