#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "swfcore/display/BitmapBlur.h"
#include "swfcore/display/FilterRecord.h"

namespace bitmap_blur_limits_test {

using swfcore::BitmapView;
using swfcore::FilterRecord;

BitmapView view(std::vector<uint8_t>& pixels, int32_t width, int32_t height)
{
    BitmapView v;
    v.data = pixels.data();
    v.width = width;
    v.height = height;
    v.pitch = width;
    v.bytesPerPixel = 1;
    return v;
}

// A single-channel 8 x 3 source, one bright column in the middle, blurred
// across by `amount`; the row the blur left in the destination.
std::vector<uint8_t> blurred_row(float amount)
{
    std::vector<uint8_t> source(24, 0);
    for (int32_t r = 0; r < 3; ++r) {
        source[size_t(r * 8 + 4)] = 255;
    }
    std::vector<uint8_t> destination(24, 7);
    swfcore::FilterPass pass;
    pass.filter.type = FilterRecord::kBlur;
    pass.filter.blurX = amount;
    pass.filter.blurY = 0.0f;
    pass.source = view(source, 8, 3);
    pass.destination = view(destination, 8, 3);
    swfcore::apply_filter(pass);
    return std::vector<uint8_t>(pass.destination.data + 8, pass.destination.data + 16);
}

// Amounts that scripts can hand a filter: an enormous or infinite one is the
// largest radius (the column spreads thin), never a conversion past the
// integer range that blurs nothing.
TEST(BitmapBlurLimits, EnormousAmountsBlurByTheLargestRadius)
{
    const std::vector<uint8_t> largest = blurred_row(float(swfcore::kMaxBlurRadius));
    EXPECT_LT(largest[4], 255);
    const float amounts[] = {
        1e10f, 3e9f, 2147483648.0f, 1e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity()};
    for (const float amount : amounts) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(blurred_row(amount), largest);
    }
}

TEST(BitmapBlurLimits, NaNAndNegativeAmountsLeaveTheSource)
{
    std::vector<uint8_t> unchanged(8, 0);
    unchanged[4] = 255;
    const float amounts[] = {std::nanf(""), -std::numeric_limits<float>::infinity(), -1e30f, -3.0f, 0.49f};
    for (const float amount : amounts) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(blurred_row(amount), unchanged);
    }
}

// A destination smaller than the source receives only the pixels it holds;
// views without pixels or of another pixel size are left alone.
TEST(BitmapBlurLimits, ViewsOfOtherSizesAreClippedOrRefused)
{
    std::vector<uint8_t> source(24, 200);
    std::vector<uint8_t> small(4 * 1, 7);
    swfcore::FilterPass pass;
    pass.filter.type = FilterRecord::kBlur;
    pass.filter.blurX = 2.0f;
    pass.filter.blurY = 2.0f;
    pass.source = view(source, 8, 3);
    pass.destination = view(small, 4, 1);
    swfcore::apply_filter(pass);
    EXPECT_NE(small, std::vector<uint8_t>(4, 7));

    source.assign(24, 200);
    std::vector<uint8_t> four(24 * 4, 9);
    pass.source = view(source, 8, 3);
    pass.destination = view(four, 8, 3);
    pass.destination.bytesPerPixel = 4;
    pass.destination.pitch = 32;
    swfcore::apply_filter(pass);
    EXPECT_EQ(four, std::vector<uint8_t>(24 * 4, 9));
    EXPECT_EQ(source, std::vector<uint8_t>(24, 200));

    pass.source = view(source, 8, 3);
    pass.destination = view(small, 4, 1);
    pass.destination.data = nullptr;
    swfcore::apply_filter(pass);
    EXPECT_EQ(source, std::vector<uint8_t>(24, 200));
}

}  // namespace bitmap_blur_limits_test
