#include "platform/AssertRule.h"

#include "zkf/core/Assert.h"
#include "zktest/AssertRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace zktest::assertrule {

namespace {

enum Phase { kStarting, kRunning, kStopping };

struct ThreadReport {
    std::string file;
    int line;
    std::string message;
};

struct State {
    bool active = false;
    pid_t pid = 0;
    std::thread::id testThread;
    std::atomic<int> phase{kStarting};
    // Reports outside any test; any fails the program.
    std::atomic<int> outside{0};
    std::mutex mutex;
    std::vector<ThreadReport> fromThreads;
    // Where this program leaves its reports for the test that started it
    // (when a test started it), and where its own started programs do.
    std::string parentFile;
    std::string ownFile;
};

State& TheState()
{
    // Never destroyed: reports made while the program stops still need it.
    static State* state = new State;
    return *state;
}

// The report's message without the scope-message heading.
std::string MessageOf(const zkf::AssertReport& report)
{
    std::string message = report.message != nullptr ? report.message : "";
    const size_t heading = message.find("\nScopeMsg stack:");
    if (heading != std::string::npos) {
        message.erase(heading);
    }
    return message;
}

// A line of the report file (see ZKF_ASSERT_REPORTS in zkf/core/Assert.h).
void AppendRecord(const std::string& path, const char* file, int line, const std::string& message)
{
    if (path.empty()) {
        return;
    }
    std::string record = std::string(program_invocation_short_name) + "[" + std::to_string(::getpid()) + "]\t" +
                         (file != nullptr ? file : "") + "\t" + std::to_string(line) + "\t";
    for (char c : message) {
        record += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    record += '\n';
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] const ssize_t written = ::write(fd, record.data(), record.size());
    ::close(fd);
}

int FailingHook(const zkf::AssertReport& report, void*)
{
    State& state = TheState();
    const std::string message = MessageOf(report);
    // A test program started by a test: that test fails on it too.
    AppendRecord(state.parentFile, report.file, report.line, message);
    if (::getpid() != state.pid) {
        // A process a test forked: the test takes it from the file.
        AppendRecord(state.ownFile, report.file, report.line, message);
        return zkf::ASSERT_CONTINUE;
    }
    const std::string title = report.title != nullptr ? report.title : "assert failed";
    if (state.phase.load() != kRunning) {
        state.outside.fetch_add(1);
        std::fprintf(stderr, "%s\n%s\n(an assertion report outside any test fails the program)\n", title.c_str(),
                     message.c_str());
        return zkf::ASSERT_CONTINUE;
    }
    if (std::this_thread::get_id() == state.testThread) {
        ADD_FAILURE_AT(report.file, report.line) << title << "\n" << message;
        return zkf::ASSERT_CONTINUE;
    }
    // Another thread: the test that runs when it ends fails with it.
    std::fprintf(stderr, "%s\n%s\n(on a thread of the running test, which fails at its end)\n", title.c_str(),
                 message.c_str());
    std::lock_guard<std::mutex> lock(state.mutex);
    state.fromThreads.push_back({report.file != nullptr ? report.file : "", report.line, message});
    return zkf::ASSERT_CONTINUE;
}

// Fails the running test (or the program, outside any) with every report
// from other threads and started programs that came since the last time.
void FailWithPendingReports()
{
    State& state = TheState();
    std::vector<ThreadReport> fromThreads;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        fromThreads.swap(state.fromThreads);
    }
    for (const ThreadReport& r : fromThreads) {
        ADD_FAILURE_AT(r.file.c_str(), r.line) << "assertion report on another thread: " << r.message;
    }
    for (const ChildAssertReport& r : TakeChildAssertReports()) {
        ADD_FAILURE_AT(r.file.c_str(), r.line) << "assertion report of a started program: " << r.Describe();
    }
}

class Listener : public testing::EmptyTestEventListener {
public:
    // Test-end events reach the listeners appended last first, so the
    // failures added here are in the result before it is printed.
    void OnTestEnd(const testing::TestInfo&) override { FailWithPendingReports(); }
};

bool RuleChosen()
{
    const char* mode = std::getenv("ZKF_ASSERT");
    return mode == nullptr || mode[0] == '\0' || std::strcmp(mode, "fail") == 0;
}

// Installed before any other static set-up, so that a report made while the
// program starts fails it too.
__attribute__((constructor(101))) void InstallEarly()
{
    State& state = TheState();
    state.pid = ::getpid();
    state.testThread = std::this_thread::get_id();
    state.active = RuleChosen();
    if (!state.active) {
        return;
    }
    const char* parent = std::getenv(zkf::kAssertReportFileVariable);
    state.parentFile = parent != nullptr ? parent : "";
    zkf::SetDefaultAssertHook(&FailingHook, nullptr);
}

// Runs after every static object of the program is gone: a report made
// while they went fails the program, which main could no longer do.
__attribute__((destructor(101))) void FailLateReports()
{
    State& state = TheState();
    if (state.active && state.pid == ::getpid() && state.phase.load() == kStopping && state.outside.load() > 0) {
        std::fflush(nullptr);
        ::_exit(1);
    }
}

}  // namespace

bool Active()
{
    return TheState().active;
}

void Start(const std::string& childReportFile)
{
    State& state = TheState();
    if (!state.active) {
        return;
    }
    if (!childReportFile.empty()) {
        state.ownFile = childReportFile;
        ::setenv(zkf::kAssertReportFileVariable, childReportFile.c_str(), 1);
        detail::SetChildAssertReportFile(childReportFile);
    }
    testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    state.phase.store(kRunning);
}

int Finish(int status)
{
    State& state = TheState();
    if (!state.active) {
        return status;
    }
    state.phase.store(kStopping);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (const ThreadReport& r : state.fromThreads) {
            std::fprintf(stderr, "%s(%d): assertion report on a thread after the last test: %s\n", r.file.c_str(),
                         r.line, r.message.c_str());
            state.outside.fetch_add(1);
        }
        state.fromThreads.clear();
    }
    for (const ChildAssertReport& r : TakeChildAssertReports()) {
        std::fprintf(stderr, "assertion report of a started program after the last test: %s\n", r.Describe().c_str());
        state.outside.fetch_add(1);
    }
    const int outside = state.outside.load();
    if (outside > 0) {
        std::fprintf(stderr, "%d assertion report(s) outside any test: the program fails\n", outside);
        return status != 0 ? status : 1;
    }
    return status;
}

}  // namespace zktest::assertrule
