/*
 * Exercises a display that collects text, character and line commands and hands them to a renderer
 * on request. Adding a command stores it with the current colour; Render passes the stored
 * commands on in order and keeps them, and Clear empties the list. The first display created is
 * also reachable as the process-wide instance until it is destroyed. The tests look either at the
 * stored commands directly or at what a recording renderer received.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zkf/core/Assert.h"
#include "zkf/debug/DebugDisplay.h"
#include "zkf/debug/DebugDisplayRenderer.h"
#include "zkf/input/InputManagerImpl.h"
#include "zktest/AssertRecorder.h"

using zkf::DebugDisplay;
using zkf::DebugDisplayCommand;

namespace {

using AssertCapture = zktest::AssertRecorder;

// Keeps the calls in order: "B", "D", "E".
class RecordingRenderer : public zkf::DebugDisplayRenderer {
public:
    void Begin() override { calls += 'B'; }
    void End() override { calls += 'E'; }
    void Draw(const DebugDisplayCommand& command) override
    {
        calls += 'D';
        // Stores a copy, so what was drawn can still be inspected after the display is cleared.
        drawn.push_back(command);
    }

    std::string calls;
    std::vector<DebugDisplayCommand> drawn;
};

struct CharAt {
    int32_t character;
    int32_t x;
    int32_t y;
};

void ExpectChars(const DebugDisplay& display, const std::vector<CharAt>& expected)
{
    // A wrong count leaves this helper at once, so the loop never asks for a command that does not
    // exist.
    ASSERT_EQ(display.GetCommandCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const DebugDisplayCommand* command = display.GetCommand(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(command->kind, DebugDisplayCommand::KIND_CHARACTER);
        EXPECT_EQ(command->character, expected[i].character);
        EXPECT_EQ(command->x0, expected[i].x);
        EXPECT_EQ(command->y0, expected[i].y);
    }
}

TEST(DebugDisplayTest, OnlyTheFirstDisplayIsTheProcessWideOne)
{
    // Holds only if no display from an earlier test is still alive.
    ASSERT_EQ(DebugDisplay::GetInstance(), nullptr);
    {
        DebugDisplay first;
        EXPECT_EQ(DebugDisplay::GetInstance(), &first);
        {
            // Created before the second display, so that it catches the check that fails in that
            // constructor.
            AssertCapture capture;
            DebugDisplay second;
            ASSERT_EQ(capture.messages.size(), 1u);
            EXPECT_THAT(capture.messages[0], ::testing::HasSubstr("sDebugDisplay == 0"));
            EXPECT_EQ(DebugDisplay::GetInstance(), &first);
        }
        // The second one going away leaves the first in place.
        EXPECT_EQ(DebugDisplay::GetInstance(), &first);
    }
    EXPECT_EQ(DebugDisplay::GetInstance(), nullptr);
}

TEST(DebugDisplayTest, CommandsTakeTheCurrentColour)
{
    DebugDisplay display;
    EXPECT_EQ(display.GetColour(), 0xFFFFFFFFu);
    EXPECT_EQ(display.GetLineHeight(), 15);

    display.AddText("speed", 1, 2);
    // Applies to commands added from here on; the text above keeps the colour it was added with.
    display.SetColour(0xFF00FF00u);
    display.AddChar('x', 3, 4);
    display.SetColour(0xFFFF0000u);
    display.AddLine(5, 6, 16, 17);

    ASSERT_EQ(display.GetCommandCount(), 3u);
    const DebugDisplayCommand* text = display.GetCommand(0);
    // The kinds are compared as plain numbers here, which pins the values behind the KIND_ names
    // used in the other tests.
    EXPECT_EQ(text->kind, 0);
    EXPECT_EQ(text->text, "speed");
    EXPECT_EQ(text->x0, 1);
    EXPECT_EQ(text->y0, 2);
    EXPECT_EQ(text->colour, 0xFFFFFFFFu);

    const DebugDisplayCommand* character = display.GetCommand(1);
    EXPECT_EQ(character->kind, 1);
    EXPECT_EQ(character->character, 'x');
    EXPECT_EQ(character->x0, 3);
    EXPECT_EQ(character->y0, 4);
    EXPECT_EQ(character->colour, 0xFF00FF00u);

    const DebugDisplayCommand* line = display.GetCommand(2);
    EXPECT_EQ(line->kind, 2);
    EXPECT_EQ(line->x0, 5);
    EXPECT_EQ(line->y0, 6);
    EXPECT_EQ(line->x1, 16);
    EXPECT_EQ(line->y1, 17);
    EXPECT_EQ(line->colour, 0xFFFF0000u);

    // An index past the end gives null, so callers can test the result.
    EXPECT_EQ(display.GetCommand(3), nullptr);
}

TEST(DebugDisplayTest, RenderHandsEveryCommandInOrderAndKeepsThem)
{
    DebugDisplay display;
    RecordingRenderer renderer;
    display.SetRenderer(&renderer);

    // Nothing to draw: the renderer is not even begun.
    display.Render();
    EXPECT_EQ(renderer.calls, "");

    display.AddText("a", 0, 0);
    display.AddChar('b', 1, 1);
    display.AddLine(1, 2, 3, 4);
    display.Render();
    // One Begin, three Draws and one End: the renderer is begun once per Render, not once per
    // command.
    EXPECT_EQ(renderer.calls, "BDDDE");
    ASSERT_EQ(renderer.drawn.size(), 3u);
    EXPECT_EQ(renderer.drawn[0].kind, DebugDisplayCommand::KIND_TEXT);
    EXPECT_EQ(renderer.drawn[1].kind, DebugDisplayCommand::KIND_CHARACTER);
    EXPECT_EQ(renderer.drawn[2].kind, DebugDisplayCommand::KIND_LINE);
    EXPECT_EQ(display.GetCommandCount(), 3u);

    display.Clear();
    EXPECT_EQ(display.GetCommandCount(), 0u);
    display.Render();
    // Unchanged from before, since Render skips the renderer when the list is empty.
    EXPECT_EQ(renderer.calls, "BDDDE");
}

TEST(DebugDisplayTest, RenderWithoutRendererDrawsNothingAndKeepsCommands)
{
    DebugDisplay display;
    display.AddText("a", 0, 0);
    display.Render();
    EXPECT_EQ(display.GetCommandCount(), 1u);

    RecordingRenderer renderer;
    display.SetRenderer(&renderer);
    // Passing null detaches the renderer, so the Render below no longer reaches it.
    display.SetRenderer(nullptr);
    display.Render();
    EXPECT_EQ(renderer.calls, "");
}

TEST(DebugDisplayTest, RecordsReusedAfterClearCarryNothingOver)
{
    DebugDisplay display;
    // The line sets an end point and the text fills a string, so anything left behind in a reused
    // record would show up below.
    display.AddLine(1, 2, 3, 4);
    display.AddText("a fairly long text that needs its own storage", 5, 6);
    display.Clear();

    display.AddChar('q', 7, 8);
    display.AddChar('r', 9, 10);
    ASSERT_EQ(display.GetCommandCount(), 2u);
    // The first record held the line before, whose end point was 3, 4.
    EXPECT_EQ(display.GetCommand(0)->x1, 0);
    EXPECT_EQ(display.GetCommand(0)->y1, 0);
    EXPECT_EQ(display.GetCommand(1)->text, "");
    EXPECT_EQ(display.GetCommand(1)->character, 'r');
}

TEST(DebugDisplayTest, DrawStringPlacesOneCharacterPerByte)
{
    DebugDisplay display;
    display.SetCharAdvance(8);
    display.DrawString("ab\nc", 10, 20);
    // With an advance of 8, 'b' lands at 10 + 8 = 18. The newline adds no command; it returns x to
    // 10 and moves y down by the default line height, 20 + 15 = 35.
    ExpectChars(display, {{'a', 10, 20}, {'b', 18, 20}, {'c', 10, 35}});

    // Bytes above 127 stay positive for a renderer's glyph table.
    display.Clear();
    display.DrawString("\xE9", 0, 0);
    // Where char is signed, this byte would be -23 if it were widened directly; 0xE9 is 233.
    ExpectChars(display, {{0xE9, 0, 0}});
}

TEST(DebugDisplayTest, BoldDrawsOneUnitRightFirst)
{
    DebugDisplay display;
    display.SetCharAdvance(6);
    display.SetLineHeight(10);
    display.DrawString("ab", 4, 5, DebugDisplay::FLAG_BOLD);
    // The whole string is drawn at x + 1 first and then at x. With x = 4 and an advance of 6, 'b'
    // lands at 4 + 1 + 6 = 11 and then at 4 + 6 = 10.
    ExpectChars(display, {{'a', 5, 5}, {'b', 11, 5}, {'a', 4, 5}, {'b', 10, 5}});

    display.Clear();
    display.DrawString("ab", 4, 5, 0);
    ExpectChars(display, {{'a', 4, 5}, {'b', 10, 5}});
}

TEST(DebugDisplayTest, NullTextIsReportedAndAddsNothing)
{
    DebugDisplay display;
    AssertCapture capture;
    display.AddText(nullptr, 0, 0);
    // Bold would draw the text twice, and neither pass may add a command for null.
    display.DrawString(nullptr, 0, 0, DebugDisplay::FLAG_BOLD);
    EXPECT_EQ(display.GetCommandCount(), 0u);
    EXPECT_FALSE(capture.messages.empty());
}

TEST(DebugDisplayTest, InputMarkersBecomeLineCommands)
{
    DebugDisplay display;
    // The assignment compiles only while DrawMarker matches the callback type of the input
    // manager. The last argument carries the display to draw on.
    const zkf::InputManagerImpl::MarkerDrawer drawer = &DebugDisplay::DrawMarker;
    drawer(0xFFFF0000u, 92, 142, 16, 16, &display);
    // Without a display the call adds nothing, so the count below stays at 1.
    drawer(0xFF00FF00u, 1, 2, 16, 16, nullptr);

    ASSERT_EQ(display.GetCommandCount(), 1u);
    const DebugDisplayCommand* marker = display.GetCommand(0);
    EXPECT_EQ(marker->kind, DebugDisplayCommand::KIND_LINE);
    EXPECT_EQ(marker->colour, 0xFFFF0000u);
    EXPECT_EQ(marker->x0, 92);
    EXPECT_EQ(marker->y0, 142);
    EXPECT_EQ(marker->x1, 16);
    EXPECT_EQ(marker->y1, 16);
    // The marker's colour stays the current one, so commands added afterwards take it too.
    EXPECT_EQ(display.GetColour(), 0xFFFF0000u);
}

}  // namespace
