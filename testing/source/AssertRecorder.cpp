#include "zktest/AssertRecorder.h"

#include "zkf/core/Assert.h"

namespace zktest {

AssertRecorder::AssertRecorder()
{
    zkf::SetAssertHook(&AssertRecorder::Hook, this);
}

AssertRecorder::~AssertRecorder()
{
    zkf::SetAssertHook(nullptr, nullptr);
}

int AssertRecorder::Count() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return count;
}

const std::string& AssertRecorder::Last() const
{
    static const std::string none;
    return messages.empty() ? none : messages.back();
}

bool AssertRecorder::Saw(const std::string& fragment) const
{
    for (const std::string& message : messages) {
        if (message.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

int AssertRecorder::Hook(const zkf::AssertReport& report, void* user)
{
    auto* self = static_cast<AssertRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->mMutex);
    ++self->count;
    self->messages.emplace_back(report.message ? report.message : "");
    return zkf::ASSERT_CONTINUE;
}

}  // namespace zktest
