/*
 * Routes printf-style messages to one process-wide sink or, when none is set, to standard output.
 * The sink and the threshold are atomics, so they can change while other threads log. A sink
 * receives messages of every level, since the threshold is tested only on the printf path.
 */
#include "zkwebtools/Log.h"

#include <atomic>
#include <cstdio>

namespace zkwebtools {

namespace {

// Not owned: whoever replaces the sink must keep the old one alive while a Log call may still be
// using it.
std::atomic<LogSink*> gSink{nullptr};
std::atomic<uint32_t> gThreshold{0};

}  // namespace

const char* LogLevelName(uint32_t level)
{
    static const char* const kNames[] = {"", "FATAL", "MAJOR", "MINOR", "INFO", "VERBOSE"};
    return level < 6 ? kNames[level] : "VERBOSE";
}

void Log(uint32_t level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (LogSink* sink = gSink.load(std::memory_order_acquire)) {
        sink->Write(level, format, arguments);
    } else if (level <= gThreshold.load(std::memory_order_relaxed)) {
        std::printf("[ZKWEBTOOLS_%s] ", LogLevelName(level));
        std::vprintf(format, arguments);
        std::printf("\n");
    }
    va_end(arguments);
}

void SetLogSink(LogSink* sink)
{
    gSink.store(sink, std::memory_order_release);
}

LogSink* GetLogSink()
{
    return gSink.load(std::memory_order_acquire);
}

void SetLogThreshold(uint32_t threshold)
{
    gThreshold.store(threshold, std::memory_order_relaxed);
}

uint32_t GetLogThreshold()
{
    return gThreshold.load(std::memory_order_relaxed);
}

}  // namespace zkwebtools
