/*
 * Checks the debugging text reports and the figures that go into them: frame rate, memory sizes
 * and performance counters. The frame counter and the meminfo parser are fed fixed tables, while
 * report texts are built through the process-wide ReportWriter and compared as whole strings or
 * against a pattern. The counters, the profiler and the functional test mode are global state as
 * well, so the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/posix/ProcessInfo.h"
#include "zkf/core/MemoryStats.h"
#include "zkf/debugger/FpsCounter.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/Profiler.h"
#include "zkf/debugger/ReportWriter.h"

namespace {

using zkf::FpsCounter;
using zkf::ReportWriter;

// The rate is 1000 divided by the whole-number average duration. Ticks 1000, 1016, 1033, 1050 give
// 16, 17 and 17 ms; 50 / 3 is cut to 16, and 1000 / 16 to 62. With no duration, or an average of
// 0, the result is 0 instead of a division by zero.
TEST(FpsCounterTest, AveragesTheLastTenFrameDurations)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> ticks;
        int64_t fps;
    };
    const Case cases[] = {
        {"no tick", {}, 0},
        {"one tick", {1000}, 0},
        {"16, 17, 17 ms: average 16", {1000, 1016, 1033, 1050}, 62},
        {"a tick at time 0 counts", {0, 20}, 50},
        {"two ticks at the same time", {500, 500}, 0},
        // Eleven durations: the first (1000 ms) has left the ring.
        {"only the last ten", {0, 1000, 1010, 1020, 1030, 1040, 1050, 1060, 1070, 1080, 1090, 1100}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FpsCounter counter;
        for (uint64_t tick : c.ticks)
            counter.Tick(tick);
        EXPECT_EQ(counter.GetFps(), c.fps);
    }
}

TEST(ReportWriterTest, ValuesFollowTheTextRules)
{
    // An empty string is a valid start: the first AddValue opens the object, and later calls
    // insert before its closing brace, so the text is a complete object after each call. Values go
    // in as given, which is why the tag passes through Quote and the number does not.
    std::string json;
    ReportWriter::AddValue(json, "tag", ReportWriter::Quote("a\"b"));
    EXPECT_EQ(json, "{\"tag\":\"a\"b\"}");
    ReportWriter::AddValue(json, "fps", "62");
    EXPECT_EQ(json, "{\"tag\":\"a\"b\",\"fps\":62}");
    EXPECT_EQ(ReportWriter::Object({}), "{}");
    // Members come out sorted by key, not in the order given.
    EXPECT_EQ(ReportWriter::Object({{"b", "2"}, {"a", "1"}}), "{\"a\":\"1\",\"b\":\"2\"}");
}

TEST(ReportWriterTest, ReportsKeepTheirMembersInOrder)
{
    auto& counters = zkf::debugger::PerfCounters::GetInstance();
    counters.Clear();
    // With no custom values the "custom" member is left out altogether, whereas "perfCounters"
    // stays as an empty object and so ends the report.
    const std::string empty = ReportWriter::GetInstance().BuildReport("start", {});
    EXPECT_NE(empty.find("\"perfCounters\":{}}"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("\"custom\""), std::string::npos) << empty;

    // Set in reverse order on purpose: the report must list a.first before z.last.
    zkf::debugger::SetPerfCounter("z.last", -3);
    zkf::debugger::SetPerfCounter("a.first", 7);
    const std::string report = ReportWriter::GetInstance().BuildReport("level 2", {{"k2", "v2"}, {"k1", "v1"}});
    // regex_match has to cover the whole text, so a missing, extra or reordered member fails here.
    const std::regex shape(
        "\\{\"tag\":\"level 2\",\"timestamp\":\"(\\d{4})-(\\d{2})-(\\d{2})T\\d{2}:\\d{2}:\\d{2}\",\"fps\":\\d+,"
        "\"taskResidentSize\":\\d+,\"taskVirtualSize\":\\d+,\"freeMemory\":\\d+,\"usedMemory\":\\d+,"
        "\"session.launchUid\":\"[^\"]*\",\"build.uuid\":\"[^\"]*\",\"device.name\":\"[^\"]*\","
        "\"device.machine\":\"[^\"]*\",\"device.systemVersion\":\"[^\"]*\",\"game.name\":\"[^\"]*\","
        "\"game.version\":\"[^\"]*\",\"perfCounters\":\\{\"a.first\":\"7\",\"z.last\":\"-3\"\\},"
        "\"custom\":\\{\"k1\":\"v1\",\"k2\":\"v2\"\\}\\}");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report, match, shape)) << report;
    // The pattern takes any two digits, so a zero-based month, which prints January as 00, would
    // slip through without this range check.
    const int month = std::stoi(match[2].str());
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    counters.Clear();
}

TEST(ReportWriterTest, PrintsOnlyInFunctionalTestMode)
{
    zkf::debugger::Profiler& profiler = *zkf::debugger::Profiler::GetInstance();
    // The loop below compares IsCapturing with the mode, which means nothing if a capture is
    // already running.
    ASSERT_FALSE(profiler.IsCapturing());
    ReportWriter& writer = ReportWriter::GetInstance();
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        zkf::SetFunctionalTest(on);
        testing::internal::CaptureStdout();
        writer.WriteTag("tag");
        writer.StartProfilerCapture();
        EXPECT_EQ(profiler.IsCapturing(), on);
        writer.StopProfilerCapture(nullptr);
        writer.Terminate();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(profiler.IsCapturing());
        if (!on) {
            EXPECT_EQ(output, "");
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        ASSERT_EQ(output.rfind("#ios_device_testing {\"tag\":\"tag\",", 0), 0u) << output;
        // Each line is followed by an empty one.
        const std::string tail = "}\n\n#ios_device_testing_terminate \n\n";
        const size_t end = output.find(tail);
        EXPECT_NE(end, std::string::npos) << output;
        EXPECT_EQ(end + tail.size(), output.size()) << output;
    }
    zkf::SetFunctionalTest(false);
    profiler.Reset();
}

TEST(MemoryStatsTest, AvailableMemoryComesFromMeminfo)
{
    struct Case {
        const char* text;
        bool found;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"MemTotal:       16000 kB\nMemFree:   100 kB\nMemAvailable:    2048 kB\n", true, 2048u * 1024},
        {"MemAvailable: 0 kB\n", true, 0},
        {"MemTotal: 5 kB\nMemFree: 1 kB\n", false, 0},
        {"MemAvailable: kB\n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // The marker 99 shows that the parser writes its output even on failure: the cases that
        // find nothing expect 0, not 99.
        uint64_t bytes = 99;
        EXPECT_EQ(zkf::posix::ParseAvailableMemory(c.text, bytes), c.found) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    zkf::MemoryStats stats;
    ASSERT_TRUE(zkf::GetMemoryStats(stats));
    EXPECT_GT(stats.residentSize, 0u);
    EXPECT_GE(stats.virtualSize, stats.residentSize);
    EXPECT_GT(stats.freeMemory, 0u);
    // Used memory is this process's resident size, not a figure for the whole system.
    EXPECT_EQ(stats.usedMemory, stats.residentSize);
}

}  // namespace
