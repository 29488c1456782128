#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ZKLegacy/Commons.h"
#include "ZKLegacy/Utils/str_utils.h"
#include "zktest/AssertRecorder.h"
#include "zktest/TempFolder.h"

namespace {

using ZKLegacy::Api::AssertFail;
using ZKLegacy::Api::debug_out;

// Runs the test in a fresh working directory, where "assert.log" goes.
class AssertFailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder.Path());
    }
    void TearDown() override { std::filesystem::current_path(mPrevious); }

    zktest::TempFolder mFolder{"zklegacy_assert"};
    std::filesystem::path mPrevious;
};

TEST_F(AssertFailTest, TheMessageIsTheFirstQuotedTextOfTheExpression)
{
    struct Case {
        const char* expression;
        const char* firstLine;
    };
    const Case cases[] = {
        {"m_stateIndex >= 0", "Error : "},
        {"false && \"Tried to add a NULL state !!!\"", "Error : Tried to add a NULL state !!!"},
        {"0 && \"first\" && \"second\"", "Error : first"},
        {"0 && \"no closing quote!", "Error : no closing quote"},
        {"\"\"", "Error : "},
        {"\"", "Error : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        zktest::AssertRecorder recorder;
        AssertFail("GameState.cpp", 42, "Stack::Push", c.expression);
        const std::string expected =
            std::string(c.firstLine) + "\nFile : GameState.cpp\nLine : 42\nFunction : Stack::Push";
        EXPECT_EQ(mFolder.Read("assert.log"), expected);
        EXPECT_EQ(recorder.Count(), 1);
        EXPECT_TRUE(recorder.Saw(expected));
    }
}

TEST_F(AssertFailTest, TheQuotedTextFormatsTheFurtherArgumentsAndTheLogKeepsOnlyTheLatest)
{
    zktest::AssertRecorder recorder;
    AssertFail("a.cpp", 1, "f", "0 && \"state %d of %s\"", 7, "menu");
    AssertFail("b.cpp", 2, "g", "0 && \"second %d\"", 2);
    EXPECT_EQ(mFolder.Read("assert.log"), "Error : second 2\nFile : b.cpp\nLine : 2\nFunction : g");
    EXPECT_TRUE(recorder.Saw("Error : state 7 of menu"));
}

struct TraceCatcher {
    TraceCatcher() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~TraceCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    static void Catch(const char* line, void* user) { static_cast<TraceCatcher*>(user)->lines.push_back(line); }
    std::vector<std::string> lines;
};

TEST(DebugOutTest, EveryLineEndsWithExactlyOneLineBreak)
{
    const std::string full(1022, 'x');
    struct Case {
        std::string text;
        std::string printed;
        int reports;
    };
    const Case cases[] = {
        {"NewApp(3)", "NewApp(3)\n", 0},
        {"Application::Destroy\n", "Application::Destroy\n", 0},
        {"", "\n", 0},
        {"two\n\n", "two\n\n", 0},
        {std::string(1021, 'y'), std::string(1021, 'y') + "\n", 0},
        // At the buffer's end the line break takes the last character's place.
        {full + "z", full + "\n", 1},
        {std::string(5000, 'w'), std::string(1022, 'w') + "\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        zktest::AssertRecorder recorder;
        TraceCatcher catcher;
        debug_out("%s", c.text.c_str());
        ASSERT_EQ(catcher.lines.size(), 1u);
        EXPECT_EQ(catcher.lines[0], c.printed);
        EXPECT_EQ(recorder.Count(), c.reports);
        if (c.reports) {
            EXPECT_TRUE(recorder.Saw("strlen(str) < 1022"));
        }
    }
}

// Without a sink a trace line is printed once, on standard output; the
// debugger's copy on standard error comes only when asked for.
TEST(DebugOutTest, WithoutASinkALineIsPrintedOnce)
{
    for (const bool debugOutput : {false, true}) {
        SCOPED_TRACE(debugOutput);
        if (debugOutput) {
            setenv("ZKF_DEBUG_OUTPUT", "1", 1);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        debug_out("lap %d of %d", 2, 3);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        unsetenv("ZKF_DEBUG_OUTPUT");
        EXPECT_EQ(out, "lap 2 of 3\n");
        EXPECT_EQ(err, debugOutput ? "lap 2 of 3\n" : "");
    }
}

// A frame's stand-in line reaches a listening sink like any trace line;
// without one nothing is printed at all.
TEST(DebugOutTest, FrameLinesGoOnlyToASink)
{
    {
        TraceCatcher catcher;
        ZKLegacy::Api::frame_trace("FlashManager::Update %d", 16);
        ASSERT_EQ(catcher.lines.size(), 1u);
        EXPECT_EQ(catcher.lines[0], "FlashManager::Update 16\n");
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ZKLegacy::Api::frame_trace("FlashManager::Render");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ItoaTest, WritesTheDecimalTextAndAnswersItsEnd)
{
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {{-45, "-45"}, {0, "0"}, {7, "7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[16];
        std::fill(buffer, buffer + sizeof(buffer), '#');
        char* end = ZKLegacy::Api::itoa(c.value, buffer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(end, buffer + std::strlen(c.text));
        EXPECT_EQ(*end, '\0');
    }
}

}  // namespace
