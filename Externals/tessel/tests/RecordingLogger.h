/*
 * Collects log output in memory so that tests can check its text, hint and level; construction
 * makes it the Printer's logger.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"

namespace tesseltest {

// Keeps every message it is given; installed for the life of the object.
class RecordingLogger : public tessel::ILogger {
public:
    struct Message {
        std::string text;
        std::string hint;
        tessel::ELogLevel level;
        bool operator==(const Message&) const = default;
    };

    RecordingLogger() { tessel::os::Printer::setLogger(this); }
    // Passes null rather than an earlier logger, so recorders are not meant to be nested.
    ~RecordingLogger() override { tessel::os::Printer::setLogger(nullptr); }

    tessel::ELogLevel getLogLevel() const override { return level; }
    void setLogLevel(tessel::ELogLevel newLevel) override { level = newLevel; }
    void log(const char* text, const char* hint, tessel::ELogLevel messageLevel) override
    {
        // Stored whatever the current level is. Both pointers must be non-null, since they are
        // turned into strings.
        messages.push_back({text, hint, messageLevel});
    }
    void log(const char* text, tessel::ELogLevel messageLevel) override
    {
        messages.push_back({text, "", messageLevel});
    }
    void logf(tessel::ELogLevel messageLevel, const char* format, va_list args) override
    {
        char buffer[512];
        // Longer text is cut to 511 characters. The empty hint makes the entry equal to one from
        // the two-argument log.
        vsnprintf(buffer, sizeof buffer, format, args);
        messages.push_back({buffer, "", messageLevel});
    }

    tessel::ELogLevel level = tessel::ELL_INFORMATION;
    std::vector<Message> messages;
};

}  // namespace tesseltest
