// The demo program in functional-test mode, as a test harness drives it: a
// data macro prints report lines, captures a profile into a file and ends
// with the terminate marker; the harness parses the lines as JSON.

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kReportMarker = "#ios_device_testing ";
constexpr const char* kTerminateMarker = "#ios_device_testing_terminate ";

// The demo's data directory is its program's: a link to it in the test's
// folder makes the folder the data directory the macro is read from.
struct DemoRun {
    std::string output;
    int exitCode = -1;
    bool profileWritten = false;
};

DemoRun RunMacro(const std::string& options)
{
    DemoRun run;
    auto folder = std::make_unique<zktest::TempFolder>("zkf-functional");
    EXPECT_FALSE(folder->Path().empty());
    const std::string home = *folder / "home";
    std::filesystem::create_directories(home + "/zkf_demo");
    std::filesystem::create_symlink(ZK_DEMO_PROGRAM, *folder / "zkf_demo");
    {
        std::ofstream macro(*folder / "report.macro");
        macro << "report 95 start\n"
                 "capture 94\n"
                 "NEW_FRAME 99 4\n"
                 "stop 93 profile.xml\n"
                 "report 95 loaded \"level\"\n"
                 "done 91\n";
    }
    const zktest::CommandOutcome outcome =
        zktest::RunCommand("env XDG_DATA_HOME=" + home + " " + (*folder / "zkf_demo") + " " + options + " -frames 20");
    run.output = outcome.output;
    run.exitCode = outcome.exitCode;
    run.profileWritten = std::filesystem::exists(home + "/zkf_demo/profile.xml");
    return run;
}

// The report lines' JSON texts, in order.
std::vector<std::string> Reports(const std::string& output)
{
    std::vector<std::string> reports;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(kReportMarker, 0) == 0)
            reports.push_back(line.substr(std::string(kReportMarker).size()));
    }
    return reports;
}

TEST(FunctionalTestReportTest, AMacroPrintsParseableReportsAndWritesTheProfile)
{
    const DemoRun run = RunMacro("-functionalTest -startDataMacro report.macro");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> reports = Reports(run.output);
    ASSERT_EQ(reports.size(), 2u) << run.output;
    const char* const members[] = {
        "tag",        "timestamp",         "fps",         "taskResidentSize", "taskVirtualSize", "freeMemory",
        "usedMemory", "session.launchUid", "build.uuid",  "device.name",      "device.machine",  "device.systemVersion",
        "game.name",  "game.version",      "perfCounters"};
    const char* const tags[] = {"start", "loaded \"level\""};
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i]);
        // Members in order, on the raw text.
        size_t at = 0;
        for (const char* member : members) {
            const size_t found = reports[i].find("\"" + std::string(member) + "\":", at);
            ASSERT_NE(found, std::string::npos) << member;
            at = found;
        }
        EXPECT_EQ(reports[i].find("\"custom\""), std::string::npos);
        // The tag is printed as given: a tag with quotes is no valid JSON.
        EXPECT_EQ(reports[i].rfind("{\"tag\":\"" + std::string(tags[i]) + "\",", 0), 0u);
        if (i == 1)
            continue;
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream text(reports[i]);
        ASSERT_TRUE(Json::parseFromStream(builder, text, &root, &errors)) << errors;
        EXPECT_EQ(root["tag"].asString(), "start");
        const std::string timestamp = root["timestamp"].asString();
        ASSERT_EQ(timestamp.size(), 19u);
        const int month = std::stoi(timestamp.substr(5, 2));
        EXPECT_GE(month, 1);
        EXPECT_LE(month, 12);
        EXPECT_TRUE(root["fps"].isIntegral());
        EXPECT_GT(root["taskResidentSize"].asUInt64(), 0u);
        EXPECT_GT(root["freeMemory"].asUInt64(), 0u);
        EXPECT_EQ(root["usedMemory"].asUInt64(), root["taskResidentSize"].asUInt64());
        EXPECT_TRUE(root["perfCounters"].isObject());
        EXPECT_TRUE(root["perfCounters"].isMember("Alloc.SYSTEM"));
    }
    // Every line is followed by an empty one; the terminate marker comes last.
    EXPECT_NE(run.output.find("}\n\n"), std::string::npos);
    const size_t terminate = run.output.find(std::string(kTerminateMarker) + "\n\n");
    ASSERT_NE(terminate, std::string::npos) << run.output;
    EXPECT_GT(terminate, run.output.rfind(kReportMarker));
    EXPECT_TRUE(run.profileWritten);
}

TEST(FunctionalTestReportTest, WithoutTheOptionNothingIsPrintedNorCaptured)
{
    const DemoRun run = RunMacro("-startDataMacro report.macro");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The macro ran: its record names are printed.
    EXPECT_NE(run.output.find("done\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("#ios_device_testing"), std::string::npos) << run.output;
    EXPECT_FALSE(run.profileWritten);
}

}  // namespace
