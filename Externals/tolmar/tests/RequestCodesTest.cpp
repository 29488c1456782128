/*
 * Checks how request codes are sorted into bands and service slots, and that the clock counts in
 * milliseconds.
 */
#include <gtest/gtest.h>

#include "tolmar/RequestCodes.h"

namespace {

// Bands start at multiples of 500, so 1017 rounds down to 1000 and 7499 to 7000. From 7500 on
// there is one open band, which is why 8000 still gives 7500; below 500 the band is -1 and the
// slot 0. Slots do not follow band order: 3500 has slot 2.
TEST(RequestCodesTest, CodesGoToTheirServiceSlots)
{
    struct Case {
        int32_t code;
        int32_t band;
        int32_t slot;
    };
    const Case cases[] = {
        {501, 500, 0},    {999, 500, 0},    {1017, 1000, 1},  {1500, 1500, 3},  {2001, 2000, 4},  {2501, 2500, 10},
        {3001, 3000, 11}, {3002, 3000, 11}, {3501, 3500, 2},  {4001, 4000, 5},  {4501, 4500, 6},  {5001, 5000, 8},
        {5501, 5500, 7},  {6001, 6000, 9},  {6501, 6500, 12}, {7001, 7000, 13}, {7499, 7000, 13}, {7500, 7500, 14},
        {7999, 7500, 14}, {8000, 7500, 14}, {499, -1, 0},     {-1, -1, 0},      {0, -1, 0},       {-600, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tolmar::GetRequestCodeBand(c.code), c.band) << c.code;
        EXPECT_EQ(tolmar::GetServiceIndexForRequestCode(c.code), c.slot) << c.code;
        if (c.band > 0) {
            EXPECT_EQ(tolmar::GetServiceIndexForRequestCode(c.band), c.slot) << "band of " << c.code;
        }
    }
}

TEST(RequestCodesTest, TimeIsMillisecondsSince1970)
{
    // 2020-01-01 and 2100-01-01: any clock of this machine lies between.
    EXPECT_GT(tolmar::GetTimeMs(), 1577836800000LL);
    EXPECT_LT(tolmar::GetTimeMs(), 4102444800000LL);
}

}  // namespace
