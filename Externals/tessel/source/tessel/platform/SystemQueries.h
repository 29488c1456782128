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
// /proc/cpuinfo); empty when it cannot be read.
std::string ReadProcessorInfo(size_t limit);

}  // namespace tessel::platform
