/*
 * Prints log lines to standard output with an indent and a level tag. The threshold and the indent
 * are process-wide atomics, so they can be changed from any thread.
 */
#include "tolmar/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "zkwebtools/Log.h"

namespace tolmar {

namespace {

std::atomic<uint32_t> gLogThreshold{0};
std::atomic<uint32_t> gLogIndent{0};

}  // namespace

void Log(uint32_t level, const char* format, ...)
{
    // Lower levels matter more: a threshold of 2 lets levels 0 to 2 through. At the initial
    // threshold of 0 only level 0 is printed.
    if (level > gLogThreshold.load(std::memory_order_relaxed)) {
        return;
    }
    for (uint32_t tab = gLogIndent.load(std::memory_order_relaxed); tab > 0; --tab) {
        std::putchar('\t');
    }
    std::printf("[TOLMAR_%s] ", zkwebtools::LogLevelName(level));
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::printf("\n");
}

void SetLogThreshold(uint32_t threshold)
{
    gLogThreshold.store(threshold, std::memory_order_relaxed);
}

uint32_t GetLogThreshold()
{
    return gLogThreshold.load(std::memory_order_relaxed);
}

void SetLogIndent(uint32_t tabs)
{
    gLogIndent.store(tabs, std::memory_order_relaxed);
}

uint32_t GetLogIndent()
{
    return gLogIndent.load(std::memory_order_relaxed);
}

}  // namespace tolmar
