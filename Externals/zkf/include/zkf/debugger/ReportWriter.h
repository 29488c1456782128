#pragma once

#include <cstdint>
#include <string>

namespace zkf {

// The functional-test report writer: switched on by -functionalTest, it
// writes tagged report lines on the standard output for the test harness
// that drives the game, with the last frame time.
class ReportWriter {
public:
    static ReportWriter& GetInstance();

    void Enable(bool enabled) { mEnabled = enabled; }
    bool IsEnabled() const { return mEnabled; }

    // Once per frame: the time since the previous call becomes the frame time.
    void UpdateFrameTimer();
    uint64_t GetFrameTimeMs() const { return mFrameTimeMs; }

    // "#report <tag> frameTime=<ms>" when enabled.
    void WriteTaggedLine(const char* tag);
    // The harness's end-of-test marker, when enabled.
    void Terminate();
    // Full paths named by macros; nothing is done with them.
    void SetPath(const char* path) { (void)path; }

    // Builds the line that WriteTaggedLine writes.
    std::string FormatTaggedLine(const char* tag) const;

private:
    ReportWriter() = default;

    bool mEnabled = false;
    uint64_t mLastFrame = 0;
    uint64_t mFrameTimeMs = 0;
};

}  // namespace zkf
