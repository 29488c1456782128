#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the engine asks of the operating system about the machine, as plain
// functions so that the operator object includes no system header and names
// no system path.
namespace tessel::platform {

// Total and free main memory in bytes; false when the system does not say.
bool ReadSystemMemory(uint64_t& totalBytes, uint64_t& freeBytes);
// At most `limit` bytes of the processor description text (Linux's
// /proc/cpuinfo under `root`, "" being the real system); empty when it
// cannot be read.
std::string ReadProcessorInfo(const std::string& root, size_t limit);
// At most `limit` bytes of the first processor's highest clock in kHz as the
// kernel's frequency driver states it; empty when it cannot be read.
std::string ReadProcessorMaxFrequency(const std::string& root, size_t limit);
// At most `limit` bytes of the kernel's memory statistics text
// (/proc/meminfo); empty when it cannot be read.
std::string ReadMemoryInfo(const std::string& root, size_t limit);

}  // namespace tessel::platform
