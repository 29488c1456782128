/*
 * Exercises a list of formatted text lines that is later drawn as single characters on the
 * process-wide DebugDisplay. Each line stores the colour, flags and newline setting it was printed
 * with, and Draw turns these into positions. The fixture owns the display that Draw looks up, and
 * the helper renders it so that the resulting commands can be compared. One test runs without the
 * fixture to cover the case where no display exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zkf/debug/DebugDisplay.h"
#include "zkf/debug/DebugDisplayRenderer.h"
#include "zkf/debug/DebugTextList.h"

using zkf::DebugDisplay;
using zkf::DebugDisplayCommand;
using zkf::DebugTextList;

namespace {

class TextListRenderer : public zkf::DebugDisplayRenderer {
public:
    void Begin() override {}
    void End() override {}
    void Draw(const DebugDisplayCommand& command) override { drawn.push_back(command); }

    std::vector<DebugDisplayCommand> drawn;
};

struct Drawn {
    char character;
    int32_t x;
    int32_t y;
    uint32_t colour;
};

// Draws the list onto the process-wide display (advance 8, line height 15)
// and returns what reached the renderer.
class DebugTextListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDisplay.SetCharAdvance(8);
        mDisplay.SetRenderer(&mRenderer);
    }

    // Call it after Draw, which only queues commands on the display; the Render here brings them
    // to the renderer. Drawn commands pile up in the renderer, so one call per test is expected.
    void ExpectDrawn(const std::vector<Drawn>& expected)
    {
        mDisplay.Render();
        ASSERT_EQ(mRenderer.drawn.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const DebugDisplayCommand& command = mRenderer.drawn[i];
            EXPECT_EQ(command.kind, DebugDisplayCommand::KIND_CHARACTER);
            EXPECT_EQ(command.character, expected[i].character);
            EXPECT_EQ(command.x0, expected[i].x);
            EXPECT_EQ(command.y0, expected[i].y);
            EXPECT_EQ(command.colour, expected[i].colour);
        }
    }

    DebugDisplay mDisplay;
    TextListRenderer mRenderer;
    DebugTextList mList;
};

TEST_F(DebugTextListTest, LinesKeepColourFlagsAndNewline)
{
    mList.Printf("lap %d/%d", 2, 3);
    // Changes only the lines printed from here on; "lap 2/3" keeps the default colour.
    mList.SetColour(0xFFFF0000u);
    mList.Printf(DebugTextList::FLAG_BOLD, "%s", "crash");
    mList.PrintNoNewline("fps ");

    ASSERT_EQ(mList.GetLineCount(), 3u);
    const DebugTextList::Line* lap = mList.GetLine(0);
    EXPECT_EQ(lap->text, "lap 2/3");
    EXPECT_EQ(lap->colour, 0xFFFFFFFFu);
    EXPECT_EQ(lap->flags, 0);
    EXPECT_TRUE(lap->newline);

    const DebugTextList::Line* crash = mList.GetLine(1);
    EXPECT_EQ(crash->colour, 0xFFFF0000u);
    EXPECT_EQ(crash->flags, DebugTextList::FLAG_BOLD);
    EXPECT_TRUE(crash->newline);

    EXPECT_EQ(mList.GetLine(2)->text, "fps ");
    EXPECT_FALSE(mList.GetLine(2)->newline);
    EXPECT_EQ(mList.GetLine(3), nullptr);

    mList.Clear();
    EXPECT_EQ(mList.GetLineCount(), 0u);
}

TEST_F(DebugTextListTest, FormatsWithTheFrameworkFormatterAndCutsLongTexts)
{
    // The framework's formatter rounds half up, unlike the C library.
    mList.Printf("%.0f", 2.5);
    // A C library that rounds halves to even would give "2" here.
    EXPECT_EQ(mList.GetLine(0)->text, "3");

    const std::string longText(1000, 'w');
    mList.Printf("%s!", longText.c_str());
    // Text that is too long is cut without an error to LINE_CAPACITY - 1 characters, so the
    // exclamation mark is lost.
    EXPECT_EQ(mList.GetLine(1)->text, std::string(DebugTextList::LINE_CAPACITY - 1, 'w'));
}

TEST_F(DebugTextListTest, DrawMovesDownPerLineInEachLinesColour)
{
    mList.Printf("ab");
    mList.SetColour(0xFF0000FFu);
    mList.Printf("c");

    EXPECT_EQ(mList.Draw(10, 20), 2);
    // 'b' is one advance to the right, 10 + 8 = 18, and 'c' is one line height down, 20 + 15 = 35.
    ExpectDrawn({{'a', 10, 20, 0xFFFFFFFFu}, {'b', 18, 20, 0xFFFFFFFFu}, {'c', 10, 35, 0xFF0000FFu}});
}

TEST_F(DebugTextListTest, BoldLinesAreDrawnAtXAndOneUnitRight)
{
    mList.Printf(DebugTextList::FLAG_BOLD, "ab");
    mList.Printf("c");

    EXPECT_EQ(mList.Draw(10, 20), 2);
    // The unshifted pass comes first here and the one at x + 1 second, the reverse of DrawString
    // with FLAG_BOLD. 'c' is not bold and appears once.
    const uint32_t white = 0xFFFFFFFFu;
    ExpectDrawn(
        {{'a', 10, 20, white}, {'b', 18, 20, white}, {'a', 11, 20, white}, {'b', 19, 20, white}, {'c', 10, 35, white}});
}

TEST_F(DebugTextListTest, TextWithoutNewlineIsContinuedOnItsRow)
{
    mList.PrintNoNewline("ab");
    mList.Printf("c");
    mList.Printf("d\ne");
    mList.Printf("f");

    EXPECT_EQ(mList.Draw(10, 20), 4);
    const uint32_t white = 0xFFFFFFFFu;
    // 'c' follows the two characters before it at 10 + 2 * 8 = 26. The newline inside "d\ne"
    // starts a row as well, so 'f' ends up at 20 + 3 * 15 = 65.
    ExpectDrawn({{'a', 10, 20, white},
                 {'b', 18, 20, white},
                 {'c', 26, 20, white},
                 {'d', 10, 35, white},
                 {'e', 10, 50, white},
                 {'f', 10, 65, white}});
}

// Stays off the fixture, whose display would register itself as the process-wide one.
TEST(DebugTextListNoDisplayTest, DrawWithoutDisplayCountsLines)
{
    ASSERT_EQ(DebugDisplay::GetInstance(), nullptr);
    DebugTextList list;
    list.Printf("a");
    list.PrintNoNewline("b");
    // The return value does not depend on a display being there to draw on.
    EXPECT_EQ(list.Draw(0, 0), 2);
}

}  // namespace
