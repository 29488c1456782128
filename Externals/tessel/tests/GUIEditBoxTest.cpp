/*
 * Drives an edit box with key events, mouse events and direct calls, then checks its text, cursor,
 * selection marks, lines, scroll offsets and drawing. The fixture builds an environment whose skin
 * uses a font of fixed 8 by 12 characters, so the expected positions can be worked out by hand.
 * Most tests hand events straight to the box, while one sends them through the environment to
 * cover focus as well. Font and driver record what is drawn, and the clipboard belongs to an
 * operator shared by the boxes of a test. The skin's font has to be set before a box is measured.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/COSOperator.h"
#include "tessel/gui/CGUIEditBox.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/io/CAttributes.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace {

using namespace tessel;
using gui::CGUIEditBox;
using guitest::recti;

constexpr s32 kGlyph = 8;
constexpr s32 kGlyphHeight = 12;

// Every character kGlyph x kGlyphHeight; draws are written down as
// "text@x,y colour".
class GridFont : public gui::IGUIFont {
public:
    // The clip rectangle and both flags are ignored, so text lying outside the visible area is
    // recorded too. Only the upper left corner of the position is kept.
    void draw(const wchar_t* text, const recti& position, video::SColor color, bool, bool, const recti*) override
    {
        draws.push_back(std::wstring(text) + L"@" + std::to_wstring(position.UpperLeftCorner.X) + L"," +
                        std::to_wstring(position.UpperLeftCorner.Y) + L" " + std::to_wstring(color.color));
    }
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        return core::dimension2di(kGlyph * static_cast<s32>(std::wcslen(text)), kGlyphHeight);
    }
    // Pixel 17 of "abc" gives index 2. Pixel 24 gives 3, which is no longer below the length, so
    // the result is -1 and the box has to choose the end itself.
    s32 getCharacterFromPos(const wchar_t* text, s32 pixelX) const override
    {
        const s32 index = pixelX / kGlyph;
        return index < static_cast<s32>(std::wcslen(text)) ? index : -1;
    }
    // The draws of `text`, whatever their place and colour.
    int drawsOf(const std::wstring& text) const
    {
        int count = 0;
        for (const auto& d : draws) {
            // rfind with position 0 only matches at the start, and the "@" closes the text.
            // Looking for "b" therefore counts "b@18,10 ..." but not "abcd@10,10 ...".
            count += d.rfind(text + L"@", 0) == 0 ? 1 : 0;
        }
        return count;
    }
    // Grows with every draw call until a test clears it, so a test that draws repeatedly clears it
    // before counting.
    std::vector<std::wstring> draws;
};

// The element tests' environment, with an OS operator for the clipboard and
// a skin whose default font is the grid font.
class GUIEditBoxTest : public guitest::ElementTest {
protected:
    // The base's SetUp runs first. The parent is built from raw pointers to its environment, so it
    // is let go before the environment is replaced and made anew on the new one. Font and skin are
    // in place before a test adds a box.
    void SetUp() override
    {
        guitest::ElementTest::SetUp();
        parent = nullptr;
        environment = new gui::CGUIEnvironment(nullptr, driver.get(), osOperator.get());
        parent = new guitest::RecordingParent(environment.get(), environment.get(), recti(0, 0, 400, 300));
        skin->setFont(font.get(), gui::IGUISkin::kDefaultFont);
        environment->setSkin(skin.get());
    }

    // A borderless box under the recording parent.
    CGUIEditBox& box(const wchar_t* text, const recti& rectangle = recti(10, 10, 210, 40), bool border = false)
    {
        // The vector holds counted pointers, so the returned reference stays good when later calls
        // make the vector grow, and until the fixture is torn down.
        boxes.push_back(environment->addEditBox(text, rectangle, border, parent.get(), -1));
        return static_cast<CGUIEditBox&>(*boxes.back());
    }
    // Calls OnEvent on the target itself, so no focus is needed and no other element can take the
    // event first. The result tells whether the event was taken.
    static bool press(gui::IGUIElement& target, int code, wchar_t character = 0, int modifiers = 0,
                      int type = zkf::IET_KEY_PRESSED)
    {
        zkf::KeyEvent event(type);
        event.mKeyCode = code;
        event.mCharacter = static_cast<uint16_t>(character);
        event.mModifiers = modifiers;
        return target.OnEvent(event);
    }
    static void type(gui::IGUIElement& target, const std::wstring& text)
    {
        for (wchar_t c : text) {
            // The code is the same for all characters. What gets inserted is decided by the
            // character in the event.
            press(target, 20, c);
        }
    }
    static std::wstring text(const gui::IGUIElement& element) { return element.getText(); }

    boost::intrusive_ptr<COSOperator> osOperator{new COSOperator("test")};
    boost::intrusive_ptr<GridFont> font{new GridFont()};
    boost::intrusive_ptr<gui::CGUISkin> skin{new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, driver.get())};
    // Declared last, hence destroyed first among these members: the references to the boxes go
    // before the skin, the font and the operator that the boxes work with.
    std::vector<boost::intrusive_ptr<gui::IGUIEditBox>> boxes;
};

constexpr int kCtrl = zkf::KEY_MODIFIER_CONTROL;
constexpr int kShift = zkf::KEY_MODIFIER_SHIFT;

TEST_F(GUIEditBoxTest, ANewBoxIsOneLineAsHighAsTheElementCentredVertically)
{
    CGUIEditBox& b = box(L"abc", recti(10, 10, 210, 40));
    EXPECT_EQ(b.getType(), gui::EGUIET_EDIT_BOX);
    EXPECT_TRUE(b.isTabStop());
    EXPECT_EQ(b.getVerticalAlignment(), gui::EGUIA_CENTER);
    // Three characters are 24 pixels wide, so the line runs from x 10 to 34. With a single line
    // its height is the box's 30, not the font's 12.
    b.layoutLine(0);
    EXPECT_EQ(b.getLineRect(), recti(10, 10, 34, 40));
    EXPECT_EQ(b.getTextSize(), core::dimension2di(24, 30));
    EXPECT_EQ(b.lineOfIndex(2), 0);

    // A bordered box lays its text out inside the skin's text distances.
    CGUIEditBox& bordered = box(L"abc", recti(10, 50, 210, 80), true);
    // Each side moves in by the skin's distance and one pixel more, so the frame is 2 * dx
    // narrower and 2 * dy lower than the box.
    const s32 dx = skin->getSize(gui::IGUISkin::kTextDistanceX) + 1;
    const s32 dy = skin->getSize(gui::IGUISkin::kTextDistanceY) + 1;
    EXPECT_EQ(bordered.getTextFrame(), recti(10 + dx, 50 + dy, 210 - dx, 80 - dy));
}

TEST_F(GUIEditBoxTest, TheLengthLimitCutsTheTextAndKeepsTheMarksInside)
{
    CGUIEditBox& b = box(L"abcdef");
    EXPECT_EQ(b.getMax(), 0u);
    press(b, gui::kKeyEnd);
    // The cursor goes from 6 back to 0, yet the end mark reads 6: the marks are kept in text
    // order, not in the order in which the cursor passed them.
    press(b, gui::kKeyHome, 0, kCtrl | kShift);
    EXPECT_EQ(b.getSelectEnd(), 6);
    b.setMax(10);
    EXPECT_EQ(text(b), L"abcdef");
    // The end mark at 6 would now lie outside the text and is pulled back to 3. The cursor at 0 is
    // still valid and stays.
    b.setMax(3);
    EXPECT_EQ(text(b), L"abc");
    EXPECT_EQ(b.getCursorPos(), 0);
    EXPECT_EQ(b.getSelectEnd(), 3);
    // Editing after the cut stays within the text.
    press(b, gui::kKeyEnd);
    // The cursor is at 3, the end of the text, so Delete finds nothing to remove. Backspace then
    // takes the "c" and leaves the cursor at 2.
    press(b, gui::kKeyDelete);
    press(b, gui::kKeyBackspace);
    EXPECT_EQ(text(b), L"ab");
    // Zero means no limit, so five more characters go in after the remaining two.
    b.setMax(0);
    type(b, L"cdefg");
    EXPECT_EQ(text(b), L"abcdefg");
}

TEST_F(GUIEditBoxTest, APasswordBoxIsOneLineAndDrawsOneMaskPerCharacter)
{
    CGUIEditBox& b = box(L"secret");
    // Both modes are switched on first, so that the checks below show setPasswordBox switching
    // them off.
    b.setWordWrap(true);
    b.setMultiLine(true);
    b.setPasswordBox(true, L'#');
    EXPECT_TRUE(b.isPasswordBox());
    EXPECT_FALSE(b.isWordWrapEnabled());
    EXPECT_FALSE(b.isMultiLineEnabled());
    b.draw();
    EXPECT_EQ(font->drawsOf(L"######"), 1);
    EXPECT_EQ(font->drawsOf(L"secret"), 0);
    // Typing grows the mask.
    environment->setFocus(&b);
    press(b, gui::kKeyEnd);
    type(b, L"s");
    // The earlier draw left its record of six masks. Without clearing, the list would mix the two
    // drawings.
    font->draws.clear();
    b.draw();
    EXPECT_EQ(font->drawsOf(L"#######"), 1);
}

TEST_F(GUIEditBoxTest, SetTextResetsTheCursorSelectionAndHorizontalScrollOnly)
{
    CGUIEditBox& b = box(L"a\nb\nc\nd\ne\nf", recti(10, 10, 60, 40));
    // Six lines of 12 pixels are 72 high in a frame of 30. Centred, the text starts 21 pixels
    // above the frame, which is why the scroll offset can become negative at the start of the
    // text.
    b.setMultiLine(true);
    b.setWordWrap(true);
    press(b, gui::kKeyEnd, 0, kCtrl);
    EXPECT_GT(b.getScrollY(), 0);
    // The first line is above the frame's top once the view follows the
    // cursor back to the start.
    press(b, gui::kKeyHome, 0, kCtrl | kShift);
    const s32 scrolledY = b.getScrollY();
    EXPECT_LT(scrolledY, 0);
    b.setText(L"xyz");
    EXPECT_EQ(b.getCursorPos(), 0);
    EXPECT_EQ(b.getSelectAnchor(), 0);
    EXPECT_EQ(b.getSelectEnd(), 0);
    EXPECT_EQ(b.getScrollX(), 0);
    // setText leaves the vertical offset from the old text alone. It is only put right by
    // scrollToCursor, and as the single new line fits, it becomes 0.
    EXPECT_EQ(b.getScrollY(), scrolledY);
    b.scrollToCursor();
    EXPECT_EQ(b.getScrollY(), 0);
}

TEST_F(GUIEditBoxTest, ACursorBeyondTheRightEdgeScrollsOnlyWithAutoScroll)
{
    for (const bool autoScroll : {true, false}) {
        CGUIEditBox& b = box(L"a long line that does not fit", recti(10, 10, 90, 40));
        b.setAutoScroll(autoScroll);
        EXPECT_EQ(b.isAutoScrollEnabled(), autoScroll);
        press(b, gui::kKeyEnd);
        // 29 characters and the cursor's "_ " end 16 + 248 pixels right of
        // the frame's left edge at 10, against its right edge at 90.
        EXPECT_EQ(b.getScrollX(), autoScroll ? 10 + 29 * kGlyph + 2 * kGlyph - 90 : 0) << autoScroll;
    }
}

TEST_F(GUIEditBoxTest, LineBreaksStartLinesOnlyInAMultiLineBox)
{
    const struct {
        const char* name;
        const wchar_t* text;
        bool multiLine;
        bool wordWrap;
        // The text the box holds once the modes are set. It differs from the input where a CR LF
        // pair is folded into a single CR.
        std::wstring after;
        std::vector<std::wstring> lines;
        // The index in the held text at which each line begins. In "ab\rcd" the break counts as
        // index 2, so the second line starts at 3.
        std::vector<s32> starts;
    } cases[] = {
        {"CR LF is one break", L"ab\r\ncd", true, false, L"ab\rcd", {L"ab ", L"cd"}, {0, 3}},
        {"LF alone", L"ab\ncd", true, false, L"ab\ncd", {L"ab ", L"cd"}, {0, 3}},
        {"word wrap only: LF separates words", L"ab\ncd", false, true, L"ab\ncd", {L"ab cd"}, {0}},
        {"words wrap at the width",
         L"abcd efgh ijkl",
         false,
         true,
         L"abcd efgh ijkl",
         {L"abcd efgh", L"ijkl"},
         {0, 10}},
        {"a first word wider than the box leaves an empty first line",
         L"abcdefghijklmnopqrstuvwxyz ab",
         false,
         true,
         L"abcdefghijklmnopqrstuvwxyz ab",
         {L"", L"abcdefghijklmnopqrstuvwxyz", L"ab"},
         {0, 0, 27}},
    };
    for (const auto& c : cases) {
        // The box is 90 pixels wide and holds 11 characters. "abcd efgh" needs 72 and fits, while
        // adding " ijkl" would need 112, so "ijkl" moves to a line that starts at 10.
        CGUIEditBox& b = box(c.text, recti(10, 10, 100, 100));
        // The text is already in the box when the modes change, so each setter has to break it
        // again for the expected lines to come out.
        b.setMultiLine(c.multiLine);
        b.setWordWrap(c.wordWrap);
        EXPECT_EQ(text(b), c.after) << c.name;
        EXPECT_EQ(b.getLines(), c.lines) << c.name;
        EXPECT_EQ(b.getLineStarts(), c.starts) << c.name;
    }
}

// Typing breaks the lines again only around the edit and keeps the rest: the
// lines after every key are those a box given the whole text at once makes.
// Random keys at random places, with line breaks, CR LF pairs made by typing
// and words wider than the box, in each mode that has lines.
TEST_F(GUIEditBoxTest, TypingKeepsTheLinesABoxOfTheWholeTextMakes)
{
    const struct {
        const char* name;
        bool multiLine;
        bool wordWrap;
        s32 width;
    } cases[] = {
        {"word wrap", false, true, 70},
        {"word wrap, multi-line", true, true, 70},
        {"word wrap, multi-line, narrow", true, true, 40},
        {"multi-line only", true, false, 70},
    };
    const wchar_t keys[] = L"abcdefg    \r\n";
    for (const auto& c : cases) {
        // A fixed seed makes a failure repeatable. It is set again for each case and no draw
        // depends on the box, so all cases see the same text and the same keys.
        u32 seed = 99;
        const auto next = [&seed](u32 below) {
            // Unsigned arithmetic wraps without undefined behaviour. The upper 16 bits are used
            // because the low bits of such a generator repeat after few steps.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % below;
        };
        std::wstring start;
        for (int i = 0; i < 200; ++i) {
            // The array has 14 elements with its terminator. Subtracting one gives next(13), so a
            // zero is never picked, which would cut the text short at c_str().
            start += keys[next(sizeof(keys) / sizeof(keys[0]) - 1)];
        }
        CGUIEditBox& typed = box(start.c_str(), recti(10, 10, 10 + c.width, 200));
        CGUIEditBox& whole = box(L"", recti(10, 10, 10 + c.width, 200));
        for (CGUIEditBox* b : {&typed, &whole}) {
            b->setMultiLine(c.multiLine);
            b->setWordWrap(c.wordWrap);
        }
        for (int step = 0; step < 600; ++step) {
            // Wander a little, then type one key.
            const int moves = static_cast<int>(next(40));
            // The direction is drawn once per step, so up to 39 moves all go the same way and the
            // edits spread over the text.
            const int code = next(2) == 0 ? gui::kKeyLeft : gui::kKeyRight;
            for (int m = 0; m < moves; ++m) {
                press(typed, code);
            }
            press(typed, 20, keys[next(sizeof(keys) / sizeof(keys[0]) - 1)]);
            // This box breaks the whole text from scratch and serves as the reference for the
            // lines that the typed box has kept up piece by piece.
            whole.setText(typed.getText());
            // The text is compared first, because setText can fold a CR LF pair and lines of
            // different texts would say nothing. A mismatch stops the test, since every later step
            // builds on this state.
            ASSERT_EQ(text(whole), text(typed)) << c.name << " step " << step;
            ASSERT_EQ(typed.getLines(), whole.getLines()) << c.name << " step " << step;
            ASSERT_EQ(typed.getLineStarts(), whole.getLineStarts()) << c.name << " step " << step;
        }
    }
}

// One scripted case: a box, what is done to it, and what it holds then.
struct SInputCase {
    const char* name;
    const wchar_t* text;
    std::function<void(CGUIEditBox&, COSOperator&)> act;
    std::wstring expected;
    s32 cursor;
    // The anchor is the lower index of the selection and the end the upper one, wherever the
    // cursor is. With nothing selected both are 0, even if the cursor is not.
    s32 anchor;
    s32 end;
};

TEST_F(GUIEditBoxTest, ScriptedInput)
{
    const auto ctrl = [](CGUIEditBox& b, int code, int more = 0) { press(b, code, 0, kCtrl | more); };
    const SInputCase cases[] = {
        {"Ctrl+A then a character replaces everything", L"hello",
         [&](auto& b, auto&) {
             ctrl(b, gui::kKeyA);
             type(b, L"x");
         },
         L"x", 1, 0, 0},
        {"a full box types nothing over a whole selection", L"abc",
         [&](auto& b, auto&) {
             // The limit counts the text as it is, without the room that replacing the selection
             // would make. The character is refused, and selection and cursor stay as Ctrl+A left
             // them.
             b.setMax(3);
             ctrl(b, gui::kKeyA);
             type(b, L"z");
         },
         L"abc", 0, 0, 3},
        {"a full box takes a paste over the whole selection", L"abc",
         [&](auto& b, auto& os) {
             // A paste is measured with the selection taken out: 3 - 3 + 1 is within the limit of
             // 3, unlike the typed character in the case before.
             b.setMax(3);
             os.copyToClipboard("q");
             ctrl(b, gui::kKeyA);
             ctrl(b, gui::kKeyV);
         },
         L"q", 1, 0, 0},
        {"a paste that does not fit leaves the text and clears the selection", L"abc",
         [&](auto& b, auto& os) {
             // Only "a" is selected, so the result would have 3 - 1 + 2 = 4 characters, one over
             // the limit. Nothing is inserted and "a" is not removed either.
             b.setMax(3);
             os.copyToClipboard("xy");
             press(b, gui::kKeyRight, 0, kShift);
             ctrl(b, gui::kKeyV);
         },
         L"abc", 1, 0, 0},
        {"Return inserts a line feed in a multi-line box", L"ab",
         [&](auto& b, auto&) {
             b.setMultiLine(true);
             press(b, gui::kKeyEnd);
             press(b, gui::kKeyEnter);
             type(b, L"c");
             EXPECT_EQ(b.getLines().size(), 2u);
         },
         L"ab\nc", 4, 0, 0},
        {"End in a multi-line box stops before the line feed", L"ab\ncd",
         [&](auto& b, auto&) {
             b.setMultiLine(true);
             b.setWordWrap(false);
             // The cursor stops at 2. Index 3 is already the start of the next line.
             press(b, gui::kKeyEnd);
         },
         L"ab\ncd", 2, 0, 0},
        {"Ctrl+Shift+End selects to the end", L"abcd",
         [&](auto& b, auto&) {
             press(b, gui::kKeyRight);
             ctrl(b, gui::kKeyEnd, kShift);
         },
         L"abcd", 4, 1, 4},
        {"Ctrl+Shift+Home selects from the start", L"abcd",
         [&](auto& b, auto&) {
             press(b, gui::kKeyEnd);
             press(b, gui::kKeyLeft);
             ctrl(b, gui::kKeyHome, kShift);
         },
         L"abcd", 0, 0, 3},
        {"Delete at the end without a selection changes nothing", L"abc",
         [&](auto& b, auto&) {
             press(b, gui::kKeyEnd);
             press(b, gui::kKeyDelete);
         },
         L"abc", 3, 0, 0},
        {"Delete and Backspace remove a selection", L"abcdef",
         [&](auto& b, auto&) {
             // Delete removes "bc" from 1 to 3 and leaves "adef" with the cursor at 1. Shift+End
             // selects 1 to 4, Shift+Left shortens that to 3, and Backspace removes "de".
             press(b, gui::kKeyRight);
             press(b, gui::kKeyRight, 0, kShift);
             press(b, gui::kKeyRight, 0, kShift);
             press(b, gui::kKeyDelete);
             press(b, gui::kKeyEnd, 0, kShift);
             press(b, gui::kKeyLeft, 0, kShift);
             press(b, gui::kKeyBackspace);
         },
         L"af", 1, 0, 0},
        {"Shift+Left at 0 keeps the selection", L"abcd",
         [&](auto& b, auto&) {
             press(b, gui::kKeyRight, 0, kShift);
             press(b, gui::kKeyRight, 0, kShift);
             // The cursor jumps from 2 to 0 and the selection is again 0 to 2. The Shift+Left that
             // follows has nowhere to go and must not collapse it.
             ctrl(b, gui::kKeyHome, kShift);
             press(b, gui::kKeyLeft, 0, kShift);
         },
         L"abcd", 0, 0, 2},
        {"Up and Down move by lines, keeping the column", L"abc\ndef\ngh",
         [&](auto& b, auto&) {
             b.setMultiLine(true);
             b.setWordWrap(false);
             // The lines start at 0, 4 and 8. Down goes to 4 and two steps right to 6, column 2.
             // Up gives 0 + 2 and Down gives 6 again, and the last Down with Shift selects up to 8
             // + 2 = 10.
             press(b, gui::kKeyDown);
             press(b, gui::kKeyRight);
             press(b, gui::kKeyRight);
             EXPECT_EQ(b.getCursorPos(), 6);
             press(b, gui::kKeyUp);
             EXPECT_EQ(b.getCursorPos(), 2);
             press(b, gui::kKeyDown);
             press(b, gui::kKeyDown, 0, kShift);
         },
         L"abc\ndef\ngh", 10, 6, 10},
        {"Up into an empty first line and Backspace stay inside the text", L"abcdefghijklmnopqrstuvwxyz ab",
         [&](auto& b, auto&) {
             b.setWordWrap(true);
             ASSERT_EQ(b.getLines().front(), L"");
             press(b, gui::kKeyRight);
             // The first two lines both start at 0. The cursor at 1 is in column 1 of the second,
             // but the first has no such column, so it ends at 0, where Backspace has nothing to
             // remove.
             press(b, gui::kKeyUp);
             EXPECT_EQ(b.getCursorPos(), 0);
             press(b, gui::kKeyBackspace);
         },
         L"abcdefghijklmnopqrstuvwxyz ab", 0, 0, 0},
        {"Ctrl+X cuts into the clipboard", L"abcd",
         [&](auto& b, auto& os) {
             press(b, gui::kKeyRight);
             press(b, gui::kKeyRight, 0, kShift);
             press(b, gui::kKeyRight, 0, kShift);
             ctrl(b, gui::kKeyX);
             EXPECT_STREQ(os.getTextFromClipboard(), "bc");
         },
         L"ad", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new box, but the clipboard is shared, so a case that pastes fills it
        // first.
        CGUIEditBox& b = box(c.text, recti(10, 10, 110, 100));
        c.act(b, *osOperator);
        EXPECT_EQ(text(b), c.expected);
        EXPECT_EQ(b.getCursorPos(), c.cursor);
        EXPECT_EQ(b.getSelectAnchor(), c.anchor);
        EXPECT_EQ(b.getSelectEnd(), c.end);
    }
}

TEST_F(GUIEditBoxTest, ReturnInASingleLineBoxTellsTheParentAndChangesNothing)
{
    CGUIEditBox& b = box(L"abc");
    // The key counts as taken even though the text stays the same. The parent learns of it through
    // a notice that names the box as its caller.
    EXPECT_TRUE(press(b, gui::kKeyEnter));
    EXPECT_EQ(text(b), L"abc");
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::EGEK_EDIT_BOX_ENTER});
    EXPECT_EQ(parent->heard.back().caller, &b);
}

TEST_F(GUIEditBoxTest, ReleasesFunctionKeysEscapeAndTabReachTheParent)
{
    CGUIEditBox& b = box(L"abc");
    const struct {
        int code;
        int type;
        int modifiers;
    } keys[] = {
        {20, zkf::IET_KEY_RELEASED, 0},
        {gui::kKeyF1, zkf::IET_KEY_PRESSED, 0},
        {gui::kKeyF12, zkf::IET_KEY_PRESSED, 0},
        {gui::kKeyEscape, zkf::IET_KEY_PRESSED, 0},
        {gui::kKeyTab, zkf::IET_KEY_PRESSED, 0},
        {gui::kKeyShiftLeft, zkf::IET_KEY_PRESSED, kShift},
        {20, zkf::IET_KEY_PRESSED, kCtrl},
        // Up and Down mean nothing on one line.
        {gui::kKeyUp, zkf::IET_KEY_PRESSED, 0},
    };
    for (const auto& k : keys) {
        const int before = parent->inputEvents;
        // Each key also carries the character "q", so one that was typed by mistake would show in
        // the text below. The parent's counter proves that the event was passed on and not just
        // dropped.
        EXPECT_FALSE(press(b, k.code, L'q', k.modifiers, k.type)) << k.code;
        EXPECT_EQ(parent->inputEvents, before + 1) << k.code;
    }
    EXPECT_EQ(text(b), L"abc");
    // A disabled box passes even typing on.
    b.setEnabled(false);
    EXPECT_FALSE(press(b, 20, L'q'));
    EXPECT_EQ(text(b), L"abc");
}

TEST_F(GUIEditBoxTest, ALeftButtonDragSelectsAndTheReleaseEndsIt)
{
    // Characters start at x = 10 and are 8 pixels wide; a point is taken 3
    // pixels further right.
    CGUIEditBox& b = box(L"abcdef", recti(10, 10, 210, 40));
    // The point is one pixel into the character. For index 1 that is x 19, and with the three
    // pixels added it is 12 pixels into the text, still character 1.
    const auto at = [](s32 index) { return 10 + index * kGlyph + 1; };
    // Without a left press before it, a move is no drag. A right press does not start one either.
    EXPECT_FALSE(mouse(&b, zkf::IET_MOUSE_MOVED, -1, at(3), 20));
    EXPECT_FALSE(mouse(&b, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_RIGHT, at(1), 20));
    advance(40);
    EXPECT_TRUE(mouse(&b, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, at(1), 20));
    // The press restarts the blink, so the cursor is visible right where it was placed.
    EXPECT_EQ(b.getBlinkStart(), tessel::os::Timer::getTime());
    EXPECT_TRUE(b.isMouseSelecting());
    environment->setFocus(&b);
    EXPECT_TRUE(mouse(&b, zkf::IET_MOUSE_MOVED, -1, at(4), 20));
    EXPECT_EQ(b.getSelectEnd(), 4);
    // The release sets the end once more, from 4 back to 3, before it ends the drag. The move
    // after it is no longer taken.
    EXPECT_TRUE(mouse(&b, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, at(3), 20));
    EXPECT_FALSE(b.isMouseSelecting());
    EXPECT_EQ(b.getSelectAnchor(), 1);
    EXPECT_EQ(b.getSelectEnd(), 3);
    EXPECT_EQ(b.getCursorPos(), 3);
    EXPECT_FALSE(mouse(&b, zkf::IET_MOUSE_MOVED, -1, at(5), 20));
    // Right of the text is its end; outside the focused box a press is not
    // the box's.
    EXPECT_TRUE(mouse(&b, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 200, 20));
    EXPECT_EQ(b.getCursorPos(), 6);
    EXPECT_TRUE(mouse(&b, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 200, 20));
    EXPECT_FALSE(mouse(&b, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 300, 20));
    // Losing the focus ends a selection.
    press(b, gui::kKeyA, 0, kCtrl);
    environment->setFocus(nullptr);
    EXPECT_EQ(b.getSelectEnd(), 0);
}

TEST_F(GUIEditBoxTest, AWordWrappedBoxPlacesTheCursorByLineAndColumn)
{
    CGUIEditBox& b = box(L"abcd efgh ijkl", recti(10, 10, 100, 100));
    b.setWordWrap(true);
    b.setTextAlignment(gui::EGUIA_UPPERLEFT, gui::EGUIA_UPPERLEFT);
    ASSERT_EQ(b.getLines().size(), 2u);
    // Line 1 is 12 pixels below line 0; below the last line is the last.
    EXPECT_EQ(b.indexAtPoint(10 + 2 * kGlyph, 10 + 14), 12);
    // A y above the frame counts as the first line, so the same x gives index 2 instead of 10 + 2
    // = 12.
    EXPECT_EQ(b.indexAtPoint(10 + 2 * kGlyph, 5), 2);
    EXPECT_EQ(b.indexAtPoint(10 + 2 * kGlyph, 95), 12);
    // An x left of the text gives the first column of the line, which for the last line is index
    // 10.
    EXPECT_EQ(b.indexAtPoint(0, 95), 10);

    // Without a font there is no index.
    skin->setFont(nullptr, gui::IGUISkin::kDefaultFont);
    EXPECT_EQ(b.indexAtPoint(10 + 2 * kGlyph, 10), 0);
}

TEST_F(GUIEditBoxTest, TheClipboardCarriesTextUnchangedBetweenBoxes)
{
    const std::wstring accented = L"h\u00e9llo \u20ac";
    CGUIEditBox& from = box(accented.c_str());
    CGUIEditBox& to = box(L"[]", recti(10, 50, 210, 80));
    press(from, gui::kKeyA, 0, kCtrl);
    press(from, gui::kKeyC, 0, kCtrl);
    // The clipboard holds UTF-8: the seven characters become ten bytes, two for the accented
    // letter and three for the currency sign. Pasting has to turn them back into seven.
    EXPECT_STREQ(osOperator->getTextFromClipboard(), "h\xc3\xa9llo \xe2\x82\xac");
    press(to, gui::kKeyRight);
    press(to, gui::kKeyV, 0, kCtrl);
    EXPECT_EQ(text(to), L"[" + accented + L"]");
    EXPECT_EQ(to.getCursorPos(), 1 + static_cast<s32>(accented.size()));

    // A password box gives nothing away.
    CGUIEditBox& secret = box(L"pw", recti(10, 90, 210, 120));
    secret.setPasswordBox(true);
    press(secret, gui::kKeyA, 0, kCtrl);
    press(secret, gui::kKeyC, 0, kCtrl);
    // Cutting must not delete the text either, since it would be lost without having reached the
    // clipboard.
    press(secret, gui::kKeyX, 0, kCtrl);
    EXPECT_EQ(text(secret), L"pw");
    EXPECT_STREQ(osOperator->getTextFromClipboard(), "h\xc3\xa9llo \xe2\x82\xac");

    // Bytes that lead nothing are dropped, not widened.
    osOperator->copyToClipboard(
        "a\xff"
        "b");
    press(to, gui::kKeyA, 0, kCtrl);
    press(to, gui::kKeyV, 0, kCtrl);
    EXPECT_EQ(text(to), L"ab");
}

TEST_F(GUIEditBoxTest, ClicksAndKeysThroughTheEnvironmentTypeSelectCopyAndPasteBetweenBoxes)
{
    CGUIEditBox& first = box(L"", recti(10, 10, 210, 40));
    CGUIEditBox& second = box(L"", recti(10, 50, 210, 80));
    const auto send = [&](int code, wchar_t character, int modifiers = 0) {
        zkf::KeyEvent event(zkf::IET_KEY_PRESSED);
        event.mKeyCode = code;
        event.mCharacter = static_cast<uint16_t>(character);
        event.mModifiers = modifiers;
        // The event names no target. The environment passes it to the element with the focus, so
        // these keys depend on the click before them.
        environment->getEventReceiver().OnEvent(event);
    };
    const auto click = [&](int x, int y) {
        dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, x, y);
        // The release is needed to end the selecting that the press begins, or later moves would
        // still drag.
        dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, x, y);
    };
    click(100, 25);
    EXPECT_EQ(environment->getFocus().get(), &first);
    for (const wchar_t c : std::wstring(L"abc")) {
        send(10 + (c - L'a'), c);
    }
    EXPECT_EQ(text(first), L"abc");
    send(gui::kKeyA, 0, kCtrl);
    send(gui::kKeyC, 0, kCtrl);
    click(100, 65);
    EXPECT_EQ(environment->getFocus().get(), &second);
    send(gui::kKeyV, 0, kCtrl);
    // The first paste leaves the cursor behind the inserted text with nothing selected, so the
    // second one appends.
    send(gui::kKeyV, 0, kCtrl);
    EXPECT_EQ(text(second), L"abcabc");
    EXPECT_EQ(text(first), L"abc");
}

TEST_F(GUIEditBoxTest, WithoutAnOSOperatorTheClipboardKeysDoNothing)
{
    // The same order as in SetUp: the parent goes before its environment. Only the operator
    // differs, and the skin keeps its font.
    parent = nullptr;
    environment = new gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
    parent = new guitest::RecordingParent(environment.get(), environment.get(), recti(0, 0, 400, 300));
    environment->setSkin(skin.get());
    // The fixture's operator still exists, so a box that found its way to it would paste "zz".
    osOperator->copyToClipboard("zz");
    CGUIEditBox& b = box(L"abc");
    press(b, gui::kKeyA, 0, kCtrl);
    for (const int code : {gui::kKeyC, gui::kKeyX, gui::kKeyV}) {
        // The keys are taken and do not travel on to the parent. Even Ctrl+X leaves both text and
        // selection alone, as there is nowhere to put the cut text.
        EXPECT_TRUE(press(b, code, 0, kCtrl));
        EXPECT_EQ(text(b), L"abc");
        EXPECT_EQ(b.getSelectEnd(), 3);
    }
}

TEST_F(GUIEditBoxTest, DrawingShowsTheSelectionInHighlightAndTheCursorHalfTheTime)
{
    CGUIEditBox& b = box(L"abcd", recti(10, 10, 210, 40));
    environment->setFocus(&b);
    press(b, gui::kKeyRight);
    // This selects index 1 to 2 and leaves the cursor at 2. So "b" is expected at 10 + 8 = 18 and
    // the cursor at 10 + 16 = 26.
    press(b, gui::kKeyRight, 0, kShift);
    const std::wstring text = std::to_wstring(skin->getColor(8).color);
    const std::wstring highlighted = std::to_wstring(skin->getColor(11).color);
    const struct {
        u32 after;
        bool cursor;
    } times[] = {{0, true}, {349, true}, {350, false}, {699, false}, {700, true}};
    // Times count from the box's own blink start. They lie on both sides of each change: visible
    // through 349, hidden from 350 to 699, visible again at 700.
    const u32 start = b.getBlinkStart();
    for (const auto& t : times) {
        tessel::os::Timer::setTime(start + t.after);
        font->draws.clear();
        driver->fills.clear();
        b.draw();
        EXPECT_EQ(font->drawsOf(L"_"), t.cursor ? 1 : 0) << t.after;
        // The whole line is drawn once in any case, and the selected part is drawn a second time
        // on top.
        EXPECT_EQ(font->drawsOf(L"abcd"), 1);
        // "b" over its highlight, from 8 to 16 pixels into the text.
        EXPECT_EQ(font->drawsOf(L"b"), 1);
    }
    // The lists hold the last pass, at 700, when the cursor was visible. That is why "_" can be
    // looked for below.
    EXPECT_NE(std::find(font->draws.begin(), font->draws.end(), L"b@18,10 " + highlighted), font->draws.end());
    const guitest::SFill highlight{recti(18, 10, 26, 40), skin->getColor(10).color};
    EXPECT_NE(std::find(driver->fills.begin(), driver->fills.end(), highlight), driver->fills.end());
    EXPECT_NE(std::find(font->draws.begin(), font->draws.end(), L"_@26,10 " + text), font->draws.end());
    // Without the focus neither the selection nor the cursor shows.
    environment->setFocus(nullptr);
    font->draws.clear();
    tessel::os::Timer::setTime(start);
    b.draw();
    // The single draw left is the text itself, although the clock is back at a time when a focused
    // box would show its cursor.
    EXPECT_EQ(font->draws.size(), 1u);
}

TEST_F(GUIEditBoxTest, AttributesWriteTheBoxsOwnFirstAndReadThemAfterTheBase)
{
    CGUIEditBox& b = box(L"abc");
    b.setMax(7);
    b.setMultiLine(true);
    b.setPasswordBox(true, L'%');
    b.setOverrideColor(video::SColor(0xff102030));
    b.setTextAlignment(gui::EGUIA_LOWERRIGHT, gui::EGUIA_UPPERLEFT);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    b.serializeAttributes(attributes.get());
    ASSERT_GT(attributes->getAttributeCount(), 11);
    const char* const own[] = {
        "OverrideColorEnabled", "OverrideColor", "MaxChars",   "WordWrap",   "MultiLine", "AutoScroll",
        "PasswordBox",          "PasswordChar",  "HTextAlign", "VTextAlign", "Id"};
    for (s32 i = 0; i < 11; ++i) {
        // Names are compared by position, so a new attribute, or one written in another place,
        // fails here.
        EXPECT_STREQ(attributes->getAttributeName(i), own[i]);
    }
    EXPECT_EQ(attributes->getStringW("PasswordChar"), L"%");

    CGUIEditBox& copy = box(L"");
    // The copy starts with none of these settings, so what is checked below must have come from
    // the attributes.
    copy.deserializeAttributes(attributes.get());
    EXPECT_EQ(text(copy), L"abc");
    EXPECT_EQ(copy.getMax(), 7u);
    EXPECT_TRUE(copy.isPasswordBox());
    EXPECT_EQ(copy.getPasswordChar(), L'%');
    EXPECT_TRUE(copy.isOverrideColorEnabled());
    EXPECT_EQ(copy.getOverrideColor().color, 0xff102030u);
    EXPECT_EQ(copy.getHorizontalAlignment(), gui::EGUIA_LOWERRIGHT);
    EXPECT_EQ(copy.getVerticalAlignment(), gui::EGUIA_UPPERLEFT);
    // The limit is read after the caption: a longer caption is cut.
    attributes->setInt("MaxChars", 2);
    attributes->setStringW("PasswordChar", L"");
    copy.deserializeAttributes(attributes.get());
    EXPECT_EQ(text(copy), L"ab");
    EXPECT_EQ(copy.getPasswordChar(), L'*');
}

}  // namespace
