#include "tessel/platform/SystemQueries.h"

#include <sys/sysinfo.h>

#include <cstdio>

namespace tessel::platform {

namespace {
constexpr const char* kCpuInfoPath = "/proc/cpuinfo";
}  // namespace

bool ReadSystemMemory(uint64_t& totalBytes, uint64_t& freeBytes)
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) {
        return false;
    }
    const unsigned long long unit = info.mem_unit != 0 ? info.mem_unit : 1;
    totalBytes = info.totalram * unit;
    freeBytes = info.freeram * unit;
    return true;
}

std::string ReadProcessorInfo(size_t limit)
{
    std::FILE* file = std::fopen(kCpuInfoPath, "r");
    if (file == nullptr) {
        return std::string();
    }
    std::string text(limit, '\0');
    const size_t got = std::fread(text.data(), 1, limit, file);
    std::fclose(file);
    text.resize(got);
    return text;
}

}  // namespace tessel::platform
