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
    if (cpuInfo == nullptr) {
        return false;
    }
    for (const char* line = cpuInfo; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? size_t(end - line) : std::strlen(line);
        constexpr char kKey[] = "cpu MHz";
        if (length > sizeof(kKey) - 1 && std::strncmp(line, kKey, sizeof(kKey) - 1) == 0) {
            const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
            if (colon == nullptr) {
                return false;
            }
            char* parsedEnd = nullptr;
            const double megahertz = std::strtod(colon + 1, &parsedEnd);
            if (parsedEnd == colon + 1 || !(megahertz >= 0.0) || megahertz > 4294967295.0) {
                return false;
            }
            if (speed != nullptr) {
                *speed = static_cast<u32>(megahertz);
            }
            return true;
        }
        if (end == nullptr) {
            break;
        }
        line = end + 1;
    }
    return false;
}

bool COSOperator::getProcessorSpeedMHz(u32* speed) const
{
    const std::string text = platform::ReadProcessorInfo(kCpuInfoReadLimit);
    return parseProcessorSpeed(text.c_str(), speed);
}

bool COSOperator::getSystemMemory(u32* totalKilobytes, u32* availableKilobytes) const
{
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    if (!platform::ReadSystemMemory(totalBytes, freeBytes)) {
        return false;
    }
    const unsigned long long total = totalBytes >> 10;
    const unsigned long long available = freeBytes >> 10;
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
