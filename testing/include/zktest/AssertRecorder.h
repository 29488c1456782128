#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zkf {
struct AssertReport;
}

namespace zktest {

// Takes the place of the interactive answer while it lives: every assertion
// report is recorded and answered "continue", so a test can check that bad
// input was reported and then handled. Reports may come from any thread;
// read the record once those threads are done (Count alone may be read while
// they run).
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

}  // namespace zktest
