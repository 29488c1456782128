#pragma once

#include <cstdint>

namespace tolmar {

// Prints indent tabs, "[TOLMAR_<level name>] ", the message and "\n" to the
// standard output when the level is at most the threshold. The level names
// are the HTTP library's (zkwebtools::LogLevelName). The client keeps the
// threshold at 0, so its own lines (levels 1 to 5) stay silent.
void Log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Process-wide; safe from any thread.
void SetLogThreshold(uint32_t threshold);
uint32_t GetLogThreshold();
void SetLogIndent(uint32_t tabs);
uint32_t GetLogIndent();

}  // namespace tolmar
