// The rule of every test program: an assertion report fails the test that
// raised it. The failing cases are the AssertRuleChild tests, disabled here
// and run by the AssertRule tests in a child process of this program, whose
// output and status they check.
#include "zkf/core/Assert.h"
#include "zktest/AssertRecorder.h"
#include "zktest/RunProgram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr char kTripAtExitVariable[] = "ZKTEST_ASSERT_RULE_TRIP_AT_EXIT";

// Each trip sits on the line after its constant, which the failure names.
constexpr int kTestThreadTripLine = __LINE__ + 3;
void TripOnTheTestThread()
{
    ZKF_ASSERT_MSG(false, "a trip on the test's thread (%d)", 1);
}

constexpr int kWorkerTripLine = __LINE__ + 3;
void TripOnAWorker()
{
    ZKF_ASSERT_MSG(false, "a trip on a worker thread (%d)", 2);
}

// Trips while the program stops, after every test, when asked to.
struct TripAtExit {
    ~TripAtExit()
    {
        if (std::getenv(kTripAtExitVariable) != nullptr) {
            ZKF_ASSERT_MSG(false, "a trip while the program stops (%d)", 3);
        }
    }
} gTripAtExit;

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Runs this program on one AssertRuleChild test, with the rule in force
// whatever this run chose.
zktest::CommandOutcome RunChild(const std::string& test, const std::string& environment = "")
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return zktest::RunCommand("env ZKF_ASSERT=fail " + environment + " " + Quoted(self) +
                              " --gtest_also_run_disabled_tests --gtest_filter=AssertRuleChild." + test);
}

// The child is a test program started by a test: its reports come back
// here as well, and are taken so that this test does not fail on them.
std::string TakenMessages()
{
    std::string messages;
    for (const zktest::ChildAssertReport& report : zktest::TakeChildAssertReports()) {
        messages += report.Describe() + "\n";
    }
    return messages;
}

// Whether this run itself is under the rule: only then do a started
// program's reports come back to it (a run with ZKF_ASSERT=continue, for a
// look, leaves them with the program).
bool UnderTheRule()
{
    const char* mode = std::getenv("ZKF_ASSERT");
    return mode == nullptr || mode[0] == '\0' || std::string(mode) == "fail";
}

std::string Located(int line)
{
    return std::string("AssertRuleTest.cpp:") + std::to_string(line) + ": Failure";
}

TEST(AssertRule, ATripFailsItsTestAndNamesTheAssertion)
{
    const zktest::CommandOutcome child = RunChild("DISABLED_TripsOnItsThread");
    EXPECT_NE(child.exitCode, 0) << child.output;
    EXPECT_THAT(child.output, HasSubstr("[  FAILED  ] AssertRuleChild.DISABLED_TripsOnItsThread"));
    EXPECT_THAT(child.output, HasSubstr(Located(kTestThreadTripLine)));
    EXPECT_THAT(child.output, HasSubstr("a trip on the test's thread (1)"));
    // The report does not stop the test: what follows it still runs.
    EXPECT_THAT(child.output, HasSubstr("after the trip"));
    const std::string taken = TakenMessages();
    if (UnderTheRule()) {
        EXPECT_THAT(taken, HasSubstr("AssertRuleTest.cpp(" + std::to_string(kTestThreadTripLine) +
                                     "): a trip on the test's thread (1)"));
    }
}

TEST(AssertRule, AnExpectedReportPasses)
{
    zktest::AssertRecorder reports;
    TripOnTheTestThread();
    TripOnAWorker();
    std::thread worker(TripOnAWorker);
    worker.join();
    EXPECT_EQ(reports.Count(), 3);
    EXPECT_TRUE(reports.Saw("a trip on the test's thread (1)"));
    EXPECT_TRUE(reports.Saw("a trip on a worker thread (2)"));
}

TEST(AssertRule, AReportOnAWorkerThreadFailsTheTestThatStartedIt)
{
    const zktest::CommandOutcome child = RunChild("DISABLED_TripsOnAWorker:AssertRuleChild.DISABLED_PassesQuietly");
    EXPECT_NE(child.exitCode, 0) << child.output;
    EXPECT_THAT(child.output, HasSubstr("[  FAILED  ] AssertRuleChild.DISABLED_TripsOnAWorker"));
    EXPECT_THAT(child.output, Not(HasSubstr("[  FAILED  ] AssertRuleChild.DISABLED_PassesQuietly")));
    EXPECT_THAT(child.output, HasSubstr(Located(kWorkerTripLine)));
    EXPECT_THAT(child.output, HasSubstr("a trip on a worker thread (2)"));
    if (UnderTheRule()) {
        EXPECT_THAT(TakenMessages(), HasSubstr("a trip on a worker thread (2)"));
    }
}

TEST(AssertRule, AStartedProgramsReportFailsItsTestAndIsNamed)
{
    const zktest::CommandOutcome child = RunChild("DISABLED_StartsAProgramThatTrips");
    EXPECT_NE(child.exitCode, 0) << child.output;
    EXPECT_THAT(child.output, HasSubstr("[  FAILED  ] AssertRuleChild.DISABLED_StartsAProgramThatTrips"));
    EXPECT_THAT(child.output, HasSubstr("zktest_asserting_program["));
    EXPECT_THAT(child.output, HasSubstr("AssertingProgram.cpp(8): a started program's trip"));
    // The program reported to the test that started it, not to this one.
    EXPECT_THAT(TakenMessages(), Not(HasSubstr("a started program's trip")));
}

TEST(AssertRule, AReportWhileTheProgramStopsFailsTheProgram)
{
    const zktest::CommandOutcome child = RunChild("DISABLED_PassesQuietly", std::string(kTripAtExitVariable) + "=1");
    EXPECT_NE(child.exitCode, 0) << child.output;
    EXPECT_THAT(child.output, HasSubstr("[  PASSED  ] 1 test"));
    EXPECT_THAT(child.output, HasSubstr("a trip while the program stops (3)"));
    if (UnderTheRule()) {
        EXPECT_THAT(TakenMessages(), HasSubstr("a trip while the program stops (3)"));
    }
}

TEST(AssertRule, ARunThatTripsNothingPasses)
{
    const zktest::CommandOutcome child = RunChild("DISABLED_PassesQuietly");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(TakenMessages(), "");
}

// The cases the tests above run in a child process.

TEST(AssertRuleChild, DISABLED_TripsOnItsThread)
{
    TripOnTheTestThread();
    std::printf("after the trip\n");
}

TEST(AssertRuleChild, DISABLED_TripsOnAWorker)
{
    std::thread worker(TripOnAWorker);
    worker.join();
}

TEST(AssertRuleChild, DISABLED_StartsAProgramThatTrips)
{
    const zktest::CommandOutcome program =
        zktest::RunCommand(Quoted(ZKTEST_ASSERTING_PROGRAM) + " \"a started program's trip\"");
    // Its report does not change how it ends; the test fails on it all the same.
    EXPECT_EQ(program.exitCode, 0) << program.output;
}

TEST(AssertRuleChild, DISABLED_PassesQuietly) {}

}  // namespace
