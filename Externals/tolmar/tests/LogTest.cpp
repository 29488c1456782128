/*
 * Checks which log lines are printed and how they look, by capturing standard output around a
 * single call of Log. Threshold and indent are settings of the whole process, so the helper puts
 * the former values back after each line.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tolmar/Log.h"

namespace {

struct LogSettings {
    uint32_t threshold;
    uint32_t indent;
};

std::string PrintedBy(const LogSettings& settings, uint32_t level, const char* message)
{
    const uint32_t threshold = tolmar::GetLogThreshold();
    const uint32_t indent = tolmar::GetLogIndent();
    tolmar::SetLogThreshold(settings.threshold);
    tolmar::SetLogIndent(settings.indent);
    // Output still buffered from earlier would otherwise end up in the capture. The second flush,
    // after the call, moves the logged line out of the buffer before the capture is read.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    tolmar::Log(level, "%s", message);
    std::fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    tolmar::SetLogThreshold(threshold);
    tolmar::SetLogIndent(indent);
    return printed;
}

TEST(TolmarLogTest, LinesByThresholdLevelAndIndent)
{
    struct Case {
        LogSettings settings;
        uint32_t level;
        const char* printed;
    };
    // A line is printed when its level is not above the threshold. Level 0 has no name after the
    // underscore, levels from 5 up share VERBOSE, and the indent is a number of leading tabs.
    const Case cases[] = {
        // The client's own threshold: only level 0 would print.
        {{0, 0}, 4, ""},
        {{0, 0}, 1, ""},
        {{0, 0}, 0, "[TOLMAR_] m\n"},
        {{5, 0}, 1, "[TOLMAR_FATAL] m\n"},
        {{5, 0}, 2, "[TOLMAR_MAJOR] m\n"},
        {{5, 0}, 3, "[TOLMAR_MINOR] m\n"},
        {{5, 0}, 4, "[TOLMAR_INFO] m\n"},
        {{5, 0}, 5, "[TOLMAR_VERBOSE] m\n"},
        {{5, 0}, 6, ""},
        {{9, 0}, 9, "[TOLMAR_VERBOSE] m\n"},
        {{9, 2}, 3, "\t\t[TOLMAR_MINOR] m\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintedBy(c.settings, c.level, "m"), c.printed)
            << "threshold " << c.settings.threshold << " level " << c.level;
    }
}

TEST(TolmarLogTest, ThresholdStartsAtZero)
{
    // When the tests share a process, this holds only because PrintedBy restores both settings.
    EXPECT_EQ(tolmar::GetLogThreshold(), 0u);
    EXPECT_EQ(tolmar::GetLogIndent(), 0u);
}

}  // namespace
