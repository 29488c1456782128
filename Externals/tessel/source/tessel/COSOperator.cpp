#include "tessel/COSOperator.h"

#include <cstdlib>
#include <cstring>

#include "tessel/core/toWideString.h"
#include "tessel/platform/SystemQueries.h"

namespace tessel {

namespace {

// /proc/cpuinfo of a large machine runs to hundreds of KB; the first
// processor's block comes first, so its beginning is enough.
constexpr size_t kCpuInfoReadLimit = 64 * 1024;
// MemAvailable sits among the first lines of /proc/meminfo.
constexpr size_t kSmallFileReadLimit = 4 * 1024;

// The text after the colon of the first line that starts with `key`; null
// when no line does or that line has no colon.
const char* findKeyValue(const char* text, const char* key)
{
    if (text == nullptr) {
        return nullptr;
    }
    const size_t keyLength = std::strlen(key);
    for (const char* line = text; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? size_t(end - line) : std::strlen(line);
        if (length > keyLength && std::strncmp(line, key, keyLength) == 0) {
            const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
            return colon != nullptr ? colon + 1 : nullptr;
        }
        if (end == nullptr) {
            break;
        }
        line = end + 1;
    }
    return nullptr;
}

// A decimal count after optional blanks; false when there are no digits or
// it overflows 64 bits.
bool parseCount(const char* text, u64& count)
{
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    if (*text < '0' || *text > '9') {
        return false;
    }
    u64 value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const u64 digit = u64(*text - '0');
        if (value > (~u64(0) - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    count = value;
    return true;
}

}  // namespace

COSOperator::COSOperator(const char* versionText) : m_Version(core::toWideString(versionText)) {}

void COSOperator::copyToClipboard(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    std::lock_guard<std::mutex> lock(m_ClipboardMutex);
    m_Clipboard = text;
    m_HasClipboardText = true;
}

const char* COSOperator::getTextFromClipboard() const
{
    std::lock_guard<std::mutex> lock(m_ClipboardMutex);
    return m_HasClipboardText ? m_Clipboard.c_str() : nullptr;
}

bool COSOperator::parseProcessorSpeed(const char* cpuInfo, u32* speed)
{
    const char* value = findKeyValue(cpuInfo, "cpu MHz");
    if (value == nullptr) {
        return false;
    }
    char* parsedEnd = nullptr;
    const double megahertz = std::strtod(value, &parsedEnd);
    if (parsedEnd == value || !(megahertz >= 0.0) || megahertz > 4294967295.0) {
        return false;
    }
    if (speed != nullptr) {
        *speed = static_cast<u32>(megahertz);
    }
    return true;
}

bool COSOperator::parseMaxFrequency(const char* maxFrequency, u32* speed)
{
    u64 kilohertz = 0;
    if (maxFrequency == nullptr || !parseCount(maxFrequency, kilohertz) || kilohertz / 1000 > 0xFFFFFFFFull) {
        return false;
    }
    if (speed != nullptr) {
        *speed = static_cast<u32>(kilohertz / 1000);
    }
    return true;
}

bool COSOperator::parseAvailableMemory(const char* memInfo, u64* kilobytes)
{
    const char* value = findKeyValue(memInfo, "MemAvailable");
    u64 count = 0;
    if (value == nullptr || !parseCount(value, count)) {
        return false;
    }
    if (kilobytes != nullptr) {
        *kilobytes = count;
    }
    return true;
}

bool COSOperator::getProcessorSpeedMHz(u32* speed) const
{
    const std::string text = platform::ReadProcessorInfo(m_SystemRoot, kCpuInfoReadLimit);
    if (parseProcessorSpeed(text.c_str(), speed)) {
        return true;
    }
    // Machines whose processor description states no clock (many ARM and
    // virtual ones) still publish the frequency driver's highest clock.
    const std::string maxFrequency = platform::ReadProcessorMaxFrequency(m_SystemRoot, kSmallFileReadLimit);
    return parseMaxFrequency(maxFrequency.c_str(), speed);
}

bool COSOperator::getSystemMemory(u32* totalKilobytes, u32* availableKilobytes) const
{
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    if (!platform::ReadSystemMemory(totalBytes, freeBytes)) {
        return false;
    }
    const unsigned long long total = totalBytes >> 10;
    unsigned long long available = freeBytes >> 10;
    // Free memory alone leaves out the page cache the kernel hands back on
    // demand, which on a long-running machine is most of what a program can get.
    u64 reclaimable = 0;
    const std::string memInfo = platform::ReadMemoryInfo(m_SystemRoot, kSmallFileReadLimit);
    if (parseAvailableMemory(memInfo.c_str(), &reclaimable)) {
        available = reclaimable;
    }
    // Counts above 4 TB do not fit the 32-bit results: they saturate.
    if (totalKilobytes != nullptr) {
        *totalKilobytes = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(total);
    }
    if (availableKilobytes != nullptr) {
        *availableKilobytes = available > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(available);
    }
    return true;
}

}  // namespace tessel
