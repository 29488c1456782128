#pragma once

#include <cstdint>

#include "swfcore/display/FilterRecord.h"

namespace swfcore {

// A rectangle of a pixel buffer: pixel (x, y) lies at
// data + xOffset + (y0 + y) * pitch + x * bytesPerPixel, where y0 is `y`.
// One byte per pixel is a single channel; four are R, G, B, A.
struct BitmapView {
    uint8_t* data = nullptr;
    int32_t xOffset = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t bytesPerPixel = 1;

    uint8_t* row(int32_t r) const { return data + xOffset + int64_t(y + r) * pitch; }
    void clear() const;
    // Row by row, width x bytesPerPixel bytes; the views are of one size.
    void copyFrom(const BitmapView& source) const;
    void swap(BitmapView& other);
};

// A filter applied from one view to another of the same size.
struct FilterPass {
    FilterRecord filter;
    BitmapView source;
    BitmapView destination;
};

// The largest blur radius: the kernel holds 2 x 127 + 1 weights.
inline constexpr int32_t kMaxBlurRadius = 127;

// Blurs by the record's blurX, then blurY (other kinds are left alone).
// Afterwards `destination` designates the buffer that holds the result:
// either of the two, the untouched source when neither amount blurs.
// Amounts are clamped to the largest radius.
void apply_filter(FilterPass& pass);
// 2r + 1 normalised Gaussian weights with sigma r / 2; a radius of 0 gives
// the single weight 1.
void make_gaussian_kernel(float* weights, int32_t radius);

}  // namespace swfcore
