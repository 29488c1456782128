/*
 * Checks the feature bits a driver keeps in two 32-bit words, and the table that maps feature
 * names to bit numbers. Bit n sits in word n / 32 at position n % 32, and the numbers 0 to 56 are
 * features. The table has one entry more, for the count itself, so a lookup by name can return 57,
 * which setFeature and queryFeature then refuse.
 */
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/AssertRecorder.h"

namespace tessel::video {
namespace {

class CBareDriver final : public IVideoDriver {
public:
    CBareDriver() : IVideoDriver(0) {}
    u32 getDriverType() const override { return 0; }
};

TEST(DriverFeature, FeatureWordHoldsFiftySevenBits)
{
    CBareDriver driver;
    EXPECT_FALSE(driver.queryFeature(EVDF_HW_MAP_BUFFER));
    driver.setFeature(EVDF_STENCIL_BUFFER, true);
    driver.setFeature(EVDF_BLENDING_SEPARATE, true);   // bit 31
    driver.setFeature(EVDF_BLEND_COLOR, true);         // bit 32
    driver.setFeature(EVDF_TRANSFORM_FEEDBACK, true);  // bit 56
    EXPECT_EQ(driver.getFeatureWord(0), 0x80000001u);
    // Bits 32 and 56 land at positions 0 and 24 of the second word: 0x00000001 + 0x01000000.
    EXPECT_EQ(driver.getFeatureWord(1), 0x01000001u);
    EXPECT_TRUE(driver.queryFeature(EVDF_BLEND_COLOR));
    driver.setFeature(EVDF_BLEND_COLOR, false);
    EXPECT_FALSE(driver.queryFeature(EVDF_BLEND_COLOR));
    EXPECT_EQ(driver.getFeatureWord(1), 0x01000000u);

    zktest::AssertRecorder asserts;
    driver.setFeature(57, true);
    EXPECT_FALSE(driver.queryFeature(57));
    EXPECT_FALSE(driver.queryFeature(64));
    // One assertion for each of the three out-of-range calls. The write with 57 must also leave
    // the second word as it was.
    EXPECT_EQ(asserts.count, 3);
    EXPECT_EQ(driver.getFeatureWord(1), 0x01000000u);
}

TEST(DriverFeature, NameTableIsSortedAndComplete)
{
    const SVideoDriverFeatureName* names = getVideoDriverFeatureNames();
    ASSERT_EQ(getVideoDriverFeatureNameCount(), 58u);
    std::set<u32> values;
    for (u32 i = 0; i < getVideoDriverFeatureNameCount(); ++i) {
        values.insert(names[i].Value);
        if (i > 0) {
            EXPECT_LT(std::strcmp(names[i - 1].Name, names[i].Name), 0) << names[i].Name;
        }
    }
    // As many distinct values as entries, so no two names share a number.
    EXPECT_EQ(values.size(), 58u);
    struct Case {
        const char* name;
        s32 value;
    };
    const Case cases[] = {
        {"stencil_buffer", 0},
        {"anisotropic_texture_filter", 18},
        {"best_with_front_to_back_sorting", 29},
        {"hw_map_buffer", 38},
        {"hw_map_buffer_read", 39},
        {"hw_map_explicit_flush", 42},
        {"query_transform_feedback_primitives_written", 53},
        {"transform_feedback", 56},
        {"count", 57},
        {"hw_map", -1},
        {"", -1},
    };
    // Only a whole name matches: hw_map begins several entries but still gives -1.
    for (const Case& c : cases) {
        EXPECT_EQ(findVideoDriverFeature(c.name), c.value) << c.name;
    }
    EXPECT_EQ(findVideoDriverFeature(nullptr), -1);
}

}  // namespace
}  // namespace tessel::video
