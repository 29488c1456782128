/*
 * Exercises a process-wide console that formats text, strips brace markup and passes the rest on
 * in pieces to a sink. The fixture switches the console on and installs a sink that appends each
 * piece to a vector, so the tests can compare where the output was split as well as what it says.
 * Switch and sink are static state, so teardown puts both back for the next test. The last two
 * tests select the default sink again and capture the standard streams instead.
 */
#include "zkf/core/Console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Switches the console on and records the pieces it writes.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        mWasEnabled = zkf::Console::SetEnabled(true);
        zkf::Console::SetSink(&ConsoleTest::Capture, &pieces);
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture's vector, so it has to go before the fixture is
        // destroyed.
        zkf::Console::SetSink(nullptr, nullptr);
        zkf::Console::SetEnabled(mWasEnabled);
    }

    std::vector<std::string> pieces;

private:
    static void Capture(const char* piece, void* user)
    {
        static_cast<std::vector<std::string>*>(user)->push_back(piece);
    }

    bool mWasEnabled = false;
};

using Pieces = std::vector<std::string>;

// Uses no fixture, because SetUp would already have switched the console on. The last call leaves
// it off again, as it was found.
TEST(Console, StartsDisabledAndSetEnabledReturnsThePreviousValue)
{
    EXPECT_FALSE(zkf::Console::IsEnabled());
    EXPECT_FALSE(zkf::Console::SetEnabled(true));
    EXPECT_TRUE(zkf::Console::IsEnabled());
    EXPECT_TRUE(zkf::Console::SetEnabled(false));
    EXPECT_FALSE(zkf::Console::IsEnabled());
}

TEST_F(ConsoleTest, DisabledOutputWritesNothing)
{
    zkf::Console::SetEnabled(false);
    zkf::Console::Print("hidden %d", 1);
    zkf::Console::PrintLn("hidden");
    EXPECT_TRUE(pieces.empty());
}

TEST_F(ConsoleTest, PrintLnAppendsALineEnd)
{
    zkf::Console::PrintLn("%d items", 3);
    EXPECT_EQ(pieces, Pieces({"3 items\n"}));
}

TEST_F(ConsoleTest, MarkupIsRemoved)
{
    struct Case {
        const char* text;
        Pieces expected;
    };
    // A tag splits the text around it into separate pieces. An unclosed brace swallows the rest, a
    // lone closing brace is ordinary text, and tags do not nest: in "{{nested}z}" the first
    // closing brace ends the tag, which leaves "z}".
    const Case cases[] = {
        {"a{push:lred}b", {"a", "b"}}, {"value {x", {"value "}}, {"{pop}", {}},
        {"{a}{b}c{d}", {"c"}},         {"x}y", {"x}y"}},         {"{{nested}z}", {"z}"}},
    };
    for (const Case& c : cases) {
        pieces.clear();
        // The markup comes in through an argument, so it must be removed after formatting, not
        // from the format string.
        zkf::Console::Print("%s", c.text);
        EXPECT_EQ(pieces, c.expected) << c.text;
    }
}

TEST_F(ConsoleTest, LongTextIsWrittenIn255CharacterPieces)
{
    const std::string text(600, 'x');
    zkf::Console::Print("%s", text.c_str());
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 255u);
    EXPECT_EQ(pieces[1].size(), 255u);
    EXPECT_EQ(pieces[2].size(), 90u);

    // A text of exactly 255 characters must give one piece, with no empty piece after it.
    pieces.clear();
    zkf::Console::Print("%s", std::string(255, 'y').c_str());
    EXPECT_EQ(pieces, Pieces({std::string(255, 'y')}));
}

std::string Joined(const Pieces& pieces)
{
    std::string all;
    for (const std::string& p : pieces) {
        EXPECT_LE(p.size(), 255u);
        all += p;
    }
    return all;
}

TEST_F(ConsoleTest, TextsBeyondTheStackBufferArriveComplete)
{
    // Lengths around the stack buffer's limits of both calls.
    for (size_t length : {1021u, 1022u, 1023u, 1024u, 5000u}) {
        // The differing last character makes a lost or cut end visible.
        std::string text(length, 'a');
        text.back() = 'z';
        pieces.clear();
        zkf::Console::Print("%s", text.c_str());
        EXPECT_EQ(Joined(pieces), text) << length;
        pieces.clear();
        zkf::Console::PrintLn("%s", text.c_str());
        EXPECT_EQ(Joined(pieces), text + "\n") << length;
    }
}

TEST_F(ConsoleTest, DefaultSinkWritesToStandardOutput)
{
    zkf::Console::SetSink(nullptr, nullptr);
    testing::internal::CaptureStdout();
    zkf::Console::PrintLn("speed {push:red}%d{pop} km/h", 120);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "speed 120 km/h\n");
}

TEST_F(ConsoleTest, DebugOutputAlsoGoesToStandardError)
{
    zkf::Console::SetSink(nullptr, nullptr);
    setenv("ZKF_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    zkf::Console::Print("lap %d{x}", 2);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Unset again so that output of later tests is not doubled on standard error.
    unsetenv("ZKF_DEBUG_OUTPUT");
    EXPECT_EQ(out, "lap 2");
    EXPECT_EQ(err, "lap 2");
}

}  // namespace
