#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zkf {
struct AssertReport;
}

namespace zktest {

// Takes the place of the test program's failing rule while it lives: every
// assertion report is recorded and answered "continue", so a test that
// provokes a report on purpose can check that it came (by its message) and
// that the bad input was then handled. Any report made while no recorder
// lives fails the running test. Reports may come from any thread; read the
// record once those threads are done (Count alone may be read while they run).
class AssertRecorder {
public:
    AssertRecorder();
    ~AssertRecorder();
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    int Count() const;
    // The last report's message; empty when there was none.
    const std::string& Last() const;
    bool Saw(const std::string& fragment) const;

    int count = 0;
    // The reports' messages in order, each ending with the scope-message heading.
    std::vector<std::string> messages;

private:
    static int Hook(const zkf::AssertReport& report, void* user);

    mutable std::mutex mMutex;
};

// An assertion report of a program that this test program started: every
// program of ours appends its reports to the file that ZKF_ASSERT_REPORTS
// names, which the test main sets for the programs its tests start.
struct ChildAssertReport {
    std::string program;  // "name[pid]"
    std::string file;
    int line = 0;
    std::string message;  // on one line

    // "name[pid]: assert failed at: file(line): message"
    std::string Describe() const;
};

// Takes the reports that started programs have made since the last take.
// The test main takes what is left at the end of every test and fails the
// test with each; a test that makes a program report on purpose takes them
// first and checks their messages.
std::vector<ChildAssertReport> TakeChildAssertReports();

namespace detail {
// The file the started programs append to (set once by the test main).
void SetChildAssertReportFile(const std::string& path);
}  // namespace detail

}  // namespace zktest
