#pragma once

#include <cstddef>
#include <cstdint>

// What the process can learn of itself from the system (the /proc readers
// and the terminal check), as plain functions so that the assertion and
// application code include no system header and name no system path.
namespace zkf::posix {

// True when a debugger (any tracer) is attached to this process.
bool IsTracerAttached();
// Resident and virtual size in bytes; false, with both 0, when unreadable.
bool ReadProcessMemory(uint64_t& resident, uint64_t& virtualSize);
// The system's available memory in bytes ("MemAvailable" of /proc/meminfo);
// false, with 0, when unreadable.
bool ReadAvailableMemory(uint64_t& bytes);
// The same from the text of a meminfo file.
bool ParseAvailableMemory(const char* meminfo, uint64_t& bytes);
// True when standard input is a terminal someone could answer at.
bool IsInputTerminal();
// This process's id and the short name it was started under.
int ProcessId();
const char* ProgramName();
// Appends `length` bytes to the file at `path` (made when missing) in one
// write, so that lines of several processes appending at once never mix.
bool AppendLine(const char* path, const char* text, size_t length);

}  // namespace zkf::posix
