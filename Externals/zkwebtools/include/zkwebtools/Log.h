#pragma once

#include <cstdarg>
#include <cstdint>

namespace zkwebtools {

// Log levels: 1 "FATAL", 2 "MAJOR", 3 "MINOR", 4 "INFO", 5 "VERBOSE".
enum LogLevel : uint32_t { kLogFatal = 1, kLogMajor = 2, kLogMinor = 3, kLogInfo = 4, kLogVerbose = 5 };

// Receives every log line instead of the standard output.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(uint32_t level, const char* format, va_list arguments) = 0;
};

// With a sink installed the line goes to it and nothing is printed;
// otherwise "[ZKWEBTOOLS_<level name>] ", the message and "\n" are printed
// to the standard output when the level is at most the threshold. The
// threshold stays 0, so the library's own lines (levels 1 to 5) stay silent.
void Log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "" for 0, "FATAL" to "VERBOSE" for 1 to 5, "VERBOSE" above.
const char* LogLevelName(uint32_t level);

// Process-wide; safe from any thread. Null removes the sink.
void SetLogSink(LogSink* sink);
LogSink* GetLogSink();
void SetLogThreshold(uint32_t threshold);
uint32_t GetLogThreshold();

}  // namespace zkwebtools
