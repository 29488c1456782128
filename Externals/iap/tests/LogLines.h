#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zkwebtools/Log.h"

namespace iap::test {

// Installs itself as the HTTP library's log sink for its lifetime and keeps
// every line as printed, with its level.
class LogLines : public zkwebtools::LogSink {
public:
    LogLines() { zkwebtools::SetLogSink(this); }
    ~LogLines() override { zkwebtools::SetLogSink(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    void Write(uint32_t level, const char* format, va_list arguments) override
    {
        char text[1024];
        // The logging call's own format literal, passed through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::vsnprintf(text, sizeof(text), format, arguments);
#pragma GCC diagnostic pop
        levels.push_back(level);
        lines.emplace_back(text);
    }

    // The lines of one level.
    std::vector<std::string> At(uint32_t level) const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (levels[i] == level) {
                out.push_back(lines[i]);
            }
        }
        return out;
    }

    std::vector<uint32_t> levels;
    std::vector<std::string> lines;
};

}  // namespace iap::test
