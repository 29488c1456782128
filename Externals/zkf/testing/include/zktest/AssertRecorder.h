#pragma once

#include "zkf/core/Assert.h"

#include <mutex>
#include <string>
#include <vector>

namespace zktest {

// Takes the place of the interactive answer while it lives: every assertion
// report is recorded and answered "continue", so a test can check that bad
// input was reported and then handled. Reports may come from any thread;
// read the record once those threads are done.
class AssertRecorder {
public:
    AssertRecorder() { zkf::SetAssertHook(&AssertRecorder::Hook, this); }
    ~AssertRecorder() { zkf::SetAssertHook(nullptr, nullptr); }
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    int Count() const { return count; }
    const std::string& Last() const
    {
        static const std::string none;
        return messages.empty() ? none : messages.back();
    }
    bool Saw(const std::string& fragment) const
    {
        for (const std::string& message : messages) {
            if (message.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    int count = 0;
    // The reports' messages in order, each ending with the scope-message heading.
    std::vector<std::string> messages;

private:
    static int Hook(const zkf::AssertReport& report, void* user)
    {
        auto* self = static_cast<AssertRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mMutex);
        ++self->count;
        self->messages.emplace_back(report.message ? report.message : "");
        return zkf::ASSERT_CONTINUE;
    }

    std::mutex mMutex;
};

}  // namespace zktest
