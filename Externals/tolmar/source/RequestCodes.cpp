/*
 * Maps request codes to service slots by bands of 500, and supplies the wall-clock time in
 * milliseconds.
 */
#include "tolmar/RequestCodes.h"

#include <chrono>

namespace tolmar {

namespace {

struct BandSlot {
    int32_t band;
    int32_t slot;
};

const BandSlot kBandSlots[] = {
    {500, 0},  {1000, 1}, {1500, 3}, {2000, 4}, {2500, 10}, {3000, 11}, {3500, 2},  {4000, 5},
    {4500, 6}, {5000, 8}, {5500, 7}, {6000, 9}, {6500, 12}, {7000, 13}, {7500, 14},
};

}  // namespace

int32_t GetRequestCodeBand(int32_t code)
{
    if (code < 500) {
        return -1;
    }
    if (code >= 7500) {
        return 7500;
    }
    // Integer division rounds down to the band start: 3600 / 500 is 7, giving 3500, which the
    // table maps to slot 2.
    return code / 500 * 500;
}

int32_t GetServiceIndexForRequestCode(int32_t code)
{
    const int32_t band = GetRequestCodeBand(code);
    for (const BandSlot& entry : kBandSlots) {
        if (entry.band == band) {
            return entry.slot;
        }
    }
    // Codes below 500 have band -1, match no row and so share slot 0 with band 500.
    return 0;
}

int64_t GetTimeMs()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

}  // namespace tolmar
