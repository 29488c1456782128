/*
 * Turns antialiasing mode and attachment type numbers into printed names and sample counts by
 * indexing constant tables, whose rows must stand in the order of the enumeration values. Each
 * lookup checks its range first and answers a value outside it with a fixed fallback.
 */
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"

namespace tessel::video {

namespace {

struct SAntialiasingModeInfo {
    const char* Name;
    u32 SampleCount;
};

constexpr SAntialiasingModeInfo kAntialiasingModes[EAAM_COUNT] = {
    {"None", 0}, {"2X", 2}, {"4X", 4}, {"4XR", 4}, {"8X", 8}, {"16X", 16}, {"Inherited", 0},
};

constexpr const char* kAttachmentTypeNames[] = {"Depth", "Stencil", "Color", "Depth+Stencil"};

}  // namespace

const char* getAntialiasingModeName(u32 mode)
{
    return mode < EAAM_COUNT ? kAntialiasingModes[mode].Name : "unknown";
}

u32 getAntialiasingModeSampleCount(u32 mode)
{
    return mode < EAAM_COUNT ? kAntialiasingModes[mode].SampleCount : 0;
}

u32 antialiasingModeFromSetting(s32 setting)
{
    // The sign is tested before the cast, because -1 as a u32 would be a huge mode number.
    return setting >= 0 && setting <= static_cast<s32>(EAAM_16X) ? static_cast<u32>(setting) : EAAM_UNKNOWN;
}

const char* getAttachmentTypeName(u32 type)
{
    return type < sizeof(kAttachmentTypeNames) / sizeof(kAttachmentTypeNames[0]) ? kAttachmentTypeNames[type]
                                                                                 : "unknown";
}

}  // namespace tessel::video
