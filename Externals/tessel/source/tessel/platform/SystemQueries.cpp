/*
 * Reads memory figures through sysinfo and returns processor and memory details as raw text from
 * the proc and sys files, leaving the parsing to the caller.
 */
#include "tessel/platform/SystemQueries.h"

#include <sys/sysinfo.h>

#include <cstdio>

namespace tessel::platform {

namespace {

constexpr const char* kCpuInfoPath = "/proc/cpuinfo";
constexpr const char* kMaxFrequencyPath = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
constexpr const char* kMemInfoPath = "/proc/meminfo";

// The root is put before the absolute path, so an empty root reads the real system files and a
// folder reads copies beneath it. A file that cannot be opened gives an empty string, just as an
// empty file does.
std::string ReadSystemText(const std::string& root, const char* path, size_t limit)
{
    const std::string fullPath = root + path;
    std::FILE* file = std::fopen(fullPath.c_str(), "r");
    if (file == nullptr) {
        return std::string();
    }
    std::string text(limit, '\0');
    const size_t got = std::fread(text.data(), 1, limit, file);
    std::fclose(file);
    text.resize(got);
    return text;
}

}  // namespace

bool ReadSystemMemory(uint64_t& totalBytes, uint64_t& freeBytes)
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) {
        return false;
    }
    // Counts are in units of mem_unit bytes: 1000 units of 4096 make 4096000 bytes. A unit of 0 is
    // taken as 1.
    const unsigned long long unit = info.mem_unit != 0 ? info.mem_unit : 1;
    totalBytes = info.totalram * unit;
    freeBytes = info.freeram * unit;
    return true;
}

std::string ReadProcessorInfo(const std::string& root, size_t limit)
{
    return ReadSystemText(root, kCpuInfoPath, limit);
}

std::string ReadProcessorMaxFrequency(const std::string& root, size_t limit)
{
    return ReadSystemText(root, kMaxFrequencyPath, limit);
}

std::string ReadMemoryInfo(const std::string& root, size_t limit)
{
    return ReadSystemText(root, kMemInfoPath, limit);
}

}  // namespace tessel::platform
