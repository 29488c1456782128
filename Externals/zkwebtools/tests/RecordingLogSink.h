#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "zkwebtools/Log.h"

namespace zkwebtools::test {

// Installs itself as the log sink for its lifetime and keeps every line.
class RecordingLogSink : public LogSink {
public:
    struct Line {
        uint32_t level;
        std::string format;
        std::string text;
    };

    RecordingLogSink() { SetLogSink(this); }
    ~RecordingLogSink() override { SetLogSink(nullptr); }

    void Write(uint32_t level, const char* format, va_list arguments) override
    {
        char text[512];
        // The format is the logging call's own literal, passed through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::vsnprintf(text, sizeof(text), format, arguments);
#pragma GCC diagnostic pop
        const std::lock_guard<std::mutex> lock(mMutex);
        lines.push_back({level, format, text});
    }

    std::vector<Line> lines;

private:
    std::mutex mMutex;
};

}  // namespace zkwebtools::test
