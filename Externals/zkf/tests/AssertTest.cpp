/*
 * Checks what an assertion reports, who answers it and what the answer does. A report goes to the
 * hook set for the moment, else to the default hook, else to the answer named by the environment.
 * Hooks, the enabled switch and environment variables are process-wide, so small guard objects set
 * them and put them back when a test's scope ends. A test that reads the environment's answer has
 * to remove the default hook first.
 */
#include "zkf/core/Assert.h"

#include "zktest/ScopedEnv.h"
#include "zktest/SystemFacts.h"
#include "zktest/TempFolder.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Holds strings of its own, so a report can be examined after the hook has returned.
struct Captured {
    std::string file;
    int line;
    std::string title;
    std::string message;
    std::string text;
};

// Records every report and answers with a fixed result.
class ReportCapture {
public:
    explicit ReportCapture(int answer = zkf::ASSERT_CONTINUE) : mAnswer(answer)
    {
        // The hook keeps a pointer to this object, so it must stay where it is until the
        // destructor clears the hook. Clearing doesn't bring back an earlier hook, so two captures
        // can't be nested.
        zkf::SetAssertHook(&ReportCapture::Hook, this);
    }
    ~ReportCapture() { zkf::SetAssertHook(nullptr, nullptr); }

    std::vector<Captured> reports;

private:
    // Static because the hook is a plain function pointer; the object comes back through the user
    // pointer.
    static int Hook(const zkf::AssertReport& report, void* user)
    {
        auto* self = static_cast<ReportCapture*>(user);
        self->reports.push_back({report.file, report.line, report.title, report.message, report.text});
        return self->mAnswer;
    }

    int mAnswer;
};

using zktest::ScopedEnv;

// The test main's failing hook and its report file stand aside while it
// lives, so that the answer from the environment shows.
class WithoutDefaultHook {
public:
    // A null value takes the report file variable out of the environment for the guard's lifetime.
    WithoutDefaultHook() : mReportFile(zkf::kAssertReportFileVariable, nullptr)
    {
        mHook = zkf::GetDefaultAssertHook(&mUser);
        zkf::SetDefaultAssertHook(nullptr, nullptr);
    }
    ~WithoutDefaultHook() { zkf::SetDefaultAssertHook(mHook, mUser); }
    // A copy would put the saved hook back a second time, perhaps while another guard still needs
    // it gone.
    WithoutDefaultHook(const WithoutDefaultHook&) = delete;
    WithoutDefaultHook& operator=(const WithoutDefaultHook&) = delete;

private:
    ScopedEnv mReportFile;
    zkf::AssertHook mHook = nullptr;
    void* mUser = nullptr;
};

// Starts with a line break while the message already ends with one, so a blank line separates the
// two in the full text.
constexpr char kHints[] = "\nPress BREAK to debug\nPress IGNORE to never see this assert again\nor Press CONTINUE";

TEST(Assert, ReportsAndExecutionContinues)
{
    ReportCapture capture;
    bool mIsLocal = false;
    bool reachedAfter = false;
    // The assertion must stay on the very next line, or the expected line number is wrong.
    const int line = __LINE__ + 1;
    ZKF_ASSERT(mIsLocal);
    reachedAfter = true;
    EXPECT_TRUE(reachedAfter);

    ASSERT_EQ(capture.reports.size(), 1u);
    const Captured& r = capture.reports[0];
    EXPECT_EQ(r.file, __FILE__);
    EXPECT_EQ(r.line, line);
    EXPECT_EQ(r.title, std::string("assert failed at: ") + __FILE__ + "(" + std::to_string(line) + ")");
    // Without a message of its own the macro reports the source text of its condition, so renaming
    // the variable changes this string.
    EXPECT_EQ(r.message, "mIsLocal\nScopeMsg stack:\n");
    EXPECT_EQ(r.text, std::string("mIsLocal\nScopeMsg stack:\n") + kHints);
}

TEST(Assert, PassingChecksAndDisabledAssertsReportNothing)
{
    ReportCapture capture;
    int size = 3;
    ZKF_ASSERT(size < 4);
    EXPECT_TRUE(zkf::AreAssertsEnabled());
    // The switch is global and has to go back on before the test ends, or later tests would see no
    // reports.
    zkf::SetAssertsEnabled(false);
    ZKF_ASSERT(size > 4);
    zkf::SetAssertsEnabled(true);
    EXPECT_TRUE(capture.reports.empty());
}

TEST(Assert, MessageIsFormatted)
{
    ReportCapture capture;
    ZKF_ASSERT_MSG(false, "size %d of %s", 7, "queue");
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].message, "size 7 of queue\nScopeMsg stack:\n");
}

TEST(Assert, IgnoreSilencesOnlyThatSite)
{
    ReportCapture capture(zkf::ASSERT_IGNORE);
    // The first pass reports and is answered with ignore; the other four passes stay silent.
    for (int i = 0; i < 5; ++i) {
        ZKF_ASSERT_MSG(i < 0, "loop site");
    }
    ASSERT_EQ(capture.reports.size(), 1u);
    // A second macro is a site of its own: it reports once despite the first being ignored, which
    // makes two in total.
    for (int i = 0; i < 2; ++i) {
        ZKF_ASSERT_MSG(i < 0, "other site");
    }
    ASSERT_EQ(capture.reports.size(), 2u);
    EXPECT_EQ(capture.reports[1].message, "other site\nScopeMsg stack:\n");
}

TEST(Assert, ContinueReportsEveryTime)
{
    ReportCapture capture(zkf::ASSERT_CONTINUE);
    for (int i = 0; i < 3; ++i) {
        ZKF_ASSERT(i < 0);
    }
    EXPECT_EQ(capture.reports.size(), 3u);
}

TEST(Assert, BreakWithoutDebuggerContinues)
{
    // Under a debugger this would stop here, which is the point of "break".
    ReportCapture capture(zkf::ASSERT_BREAK);
    ZKF_ASSERT(false);
    ZKF_ASSERT(false);
    EXPECT_EQ(capture.reports.size(), 2u);
}

TEST(Assert, LongMessagesAreCut)
{
    ReportCapture capture;
    const std::string longText(3000, 'm');
    EXPECT_EQ(zkf::Assert("f.cpp", 1, "%s", longText.c_str()), zkf::ASSERT_CONTINUE);
    ASSERT_EQ(capture.reports.size(), 1u);
    // The 3000 characters are cut to 1023 before the scope trailer is added, so the trailer is
    // still complete.
    EXPECT_EQ(capture.reports[0].message, std::string(1023, 'm') + "\nScopeMsg stack:\n");

    const std::string longPath(400, 'p');
    zkf::Assert(longPath.c_str(), 12, "x");
    // The uncut title would have 18 characters of prefix, 400 of path and 4 for "(12)", 422 in
    // all; 255 remain.
    EXPECT_EQ(capture.reports[1].title.size(), 255u);
}

TEST(Assert, UnknownHookAnswersCountAsContinue)
{
    ReportCapture capture(42);
    EXPECT_EQ(zkf::Assert("f.cpp", 1, "x"), zkf::ASSERT_CONTINUE);
}

TEST(Assert, EnvironmentChoosesTheAnswer)
{
    WithoutDefaultHook noHook;
    // CI must be unset, since it would force the answer to continue whatever the mode says.
    ScopedEnv ci("CI", nullptr);
    struct Case {
        const char* mode;
        int expected;
    };
    // No debugger is attached to the tests, so "break" goes on. "prompt"
    // never blocks: the tests' standard input is not a terminal.
    const Case cases[] = {
        {nullptr, zkf::ASSERT_CONTINUE}, {"continue", zkf::ASSERT_CONTINUE}, {"ignore", zkf::ASSERT_IGNORE},
        {"break", zkf::ASSERT_CONTINUE}, {"bogus", zkf::ASSERT_CONTINUE},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        ScopedEnv mode("ZKF_ASSERT", c.mode);
        EXPECT_EQ(zkf::Assert("env.cpp", 3, "mode test"), c.expected) << (c.mode ? c.mode : "(unset)");
    }
    // On a real terminal the prompt would wait for a key, so the case runs only without one.
    if (!zktest::StandardInputIsTerminal()) {
        ScopedEnv mode("ZKF_ASSERT", "prompt");
        EXPECT_EQ(zkf::Assert("env.cpp", 4, "prompt test"), zkf::ASSERT_CONTINUE);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("assert failed at: env.cpp(3)"), std::string::npos);
}

TEST(Assert, ContinuousIntegrationAlwaysContinues)
{
    WithoutDefaultHook noHook;
    ScopedEnv ci("CI", "true");
    testing::internal::CaptureStderr();
    // Each of these modes is overridden, even abort, which would otherwise end the test process.
    for (const char* mode : {"ignore", "abort", "prompt", "break"}) {
        ScopedEnv env("ZKF_ASSERT", mode);
        EXPECT_EQ(zkf::Assert("ci.cpp", 5, "ci test"), zkf::ASSERT_CONTINUE) << mode;
    }
    // Called for its effect: it ends the capture and gives standard error back.
    testing::internal::GetCapturedStderr();
}

TEST(Assert, ReportGoesToStandardError)
{
    WithoutDefaultHook noHook;
    ScopedEnv ci("CI", nullptr);
    ScopedEnv mode("ZKF_ASSERT", "continue");
    testing::internal::CaptureStderr();
    zkf::Assert("where.cpp", 77, "value %d", 5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("assert failed at: where.cpp(77)\nvalue 5\nScopeMsg stack:\n") + kHints + "\n");
}

TEST(AssertDeathTest, AbortEndsTheProcess)
{
    // The threadsafe style starts the test program afresh for the child instead of going on from a
    // bare fork. The guards sit inside the statement so that they act in that child.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_DEATH(
        {
            WithoutDefaultHook noHook;
            zktest::ScopedEnv ci("CI", nullptr);
            zktest::ScopedEnv mode("ZKF_ASSERT", "abort");
            zkf::Assert("fatal.cpp", 9, "stop");
        },
        "assert failed at: fatal.cpp\\(9\\)");
}

// Counts reports in the int that the user pointer leads to.
int CountingHook(const zkf::AssertReport&, void* user)
{
    ++*static_cast<int*>(user);
    return zkf::ASSERT_CONTINUE;
}

TEST(Assert, ClearingTheHookReturnsToTheDefaultHook)
{
    // Also protects the tests that follow: its destructor replaces CountingHook, whose user
    // pointer leads to a local of this test.
    WithoutDefaultHook noHook;
    int defaultReports = 0;
    zkf::SetDefaultAssertHook(&CountingHook, &defaultReports);
    {
        ReportCapture capture;
        zkf::Assert("hooks.cpp", 1, "to the capture");
        EXPECT_EQ(capture.reports.size(), 1u);
        // While a capture is set it takes the report alone, and the default hook isn't called as
        // well.
        EXPECT_EQ(defaultReports, 0);
    }
    zkf::Assert("hooks.cpp", 2, "to the default");
    EXPECT_EQ(defaultReports, 1);
    void* user = nullptr;
    EXPECT_EQ(zkf::GetDefaultAssertHook(&user), &CountingHook);
    EXPECT_EQ(user, &defaultReports);
}

TEST(Assert, ReportFileGetsOneLinePerReport)
{
    WithoutDefaultHook noHook;
    zktest::TempFolder folder("assert-file");
    const std::string path = folder / "reports";
    // Must come after noHook, which unsets the same variable. Destruction runs in reverse, so the
    // test main's value is the last one restored.
    ScopedEnv file(zkf::kAssertReportFileVariable, path.c_str());
    ScopedEnv ci("CI", nullptr);
    ScopedEnv mode("ZKF_ASSERT", "continue");
    testing::internal::CaptureStderr();
    // Tabs separate the fields and a line break ends the record, so both are turned into spaces
    // inside a message.
    zkf::Assert("first.cpp", 12, "two\nlines\tand a tab");
    zkf::Assert("second.cpp", 34, "plain");
    testing::internal::GetCapturedStderr();
    const std::string self = std::string(program_invocation_short_name) + "[" + std::to_string(getpid()) + "]";
    EXPECT_EQ(folder.Read("reports"),
              self + "\tfirst.cpp\t12\ttwo lines and a tab\n" + self + "\tsecond.cpp\t34\tplain\n");
}

TEST(Assert, SizeMacroCountsElements)
{
    const int table[7] = {};
    // The macro has to work in constant expressions as well as at run time.
    static_assert(ZKF_ASIZEOF(table) == 7);
    EXPECT_EQ(ZKF_ASIZEOF(table), 7u);
}

}  // namespace
