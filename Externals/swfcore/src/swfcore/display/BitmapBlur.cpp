#include "swfcore/display/BitmapBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace swfcore {

void BitmapView::clear() const
{
    for (int32_t r = 0; r < height; ++r) {
        std::memset(row(r), 0, size_t(width) * size_t(bytesPerPixel));
    }
}

void BitmapView::copyFrom(const BitmapView& source) const
{
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(row(r), source.row(r), size_t(width) * size_t(bytesPerPixel));
    }
}

void BitmapView::swap(BitmapView& other)
{
    const BitmapView kept = *this;
    *this = other;
    other = kept;
}

void make_gaussian_kernel(float* weights, int32_t radius)
{
    if (radius <= 0) {
        weights[0] = 1.0f;
        return;
    }
    const double sigma = 0.5 * radius;
    const double scale = 1.0 / (std::sqrt(2.0 * M_PI) * sigma);
    float sum = 0.0f;
    for (int32_t i = -radius; i <= radius; ++i) {
        const float w = float(std::exp(-double(i) * i / (2.0 * sigma * sigma)) * scale);
        weights[i + radius] = w;
        sum += w;
    }
    for (int32_t i = 0; i <= 2 * radius; ++i) {
        weights[i] /= sum;
    }
}

namespace {

uint8_t to_byte(float value)
{
    return value >= 255.0f ? 255 : value <= 0.0f ? 0 : uint8_t(value);
}

// One pass along lines of `length` pixels: `step` bytes between the pixels
// of a line; line l starts at line(l) of each view.
struct PassGeometry {
    int32_t lines;
    int32_t length;
    int32_t srcStep;
    int32_t dstStep;
};

// False, writing nothing, for an amount below half a pixel (NaN included)
// or views that cannot be read: no pixels, or of another pixel size.
// Amounts come from scripts and movies: they are clamped before any
// conversion, so an infinite or enormous one blurs by the largest radius.
bool blur_pass(const BitmapView& src, const BitmapView& dst, float amount, bool vertical)
{
    if (!(amount >= 0.5f) || src.data == nullptr || dst.data == nullptr || src.bytesPerPixel != dst.bytesPerPixel) {
        return false;
    }
    const int32_t radius = amount >= float(kMaxBlurRadius) ? kMaxBlurRadius : int32_t(amount);
    float kernel[2 * kMaxBlurRadius + 1];
    make_gaussian_kernel(kernel, radius);
    const float* w = kernel + radius;
    const int32_t bpp = src.bytesPerPixel;
    // Only the pixels both views hold are read and written.
    const int32_t width = std::max(0, std::min(src.width, dst.width));
    const int32_t height = std::max(0, std::min(src.height, dst.height));
    const PassGeometry g =
        vertical ? PassGeometry{width, height, src.pitch, dst.pitch} : PassGeometry{height, width, bpp, bpp};
    for (int32_t line = 0; line < g.lines; ++line) {
        const uint8_t* in = vertical ? src.row(0) + line * bpp : src.row(line);
        uint8_t* out = vertical ? dst.row(0) + line * bpp : dst.row(line);
        for (int32_t x = 0; x < g.length; ++x) {
            const int32_t from = -radius > -x ? -radius : -x;
            const int32_t to = radius < g.length - 1 - x ? radius : g.length - 1 - x;
            uint8_t* o = out + int64_t(x) * g.dstStep;
            if (bpp == 1) {
                float sum = 0.0f;
                for (int32_t k = from; k <= to; ++k) {
                    sum += in[int64_t(x + k) * g.srcStep] * w[k];
                }
                o[0] = to_byte(sum);
                continue;
            }
            float r = 0.0f, gr = 0.0f, b = 0.0f, a = 0.0f;
            for (int32_t k = from; k <= to; ++k) {
                const uint8_t* p = in + int64_t(x + k) * g.srcStep;
                const float m = w[k] * p[3];
                r += p[0] * m / 255.0f;
                gr += p[1] * m / 255.0f;
                b += p[2] * m / 255.0f;
                a += m;
            }
            o[0] = to_byte(r);
            o[1] = to_byte(gr);
            o[2] = to_byte(b);
            o[3] = to_byte(a);
        }
    }
    return true;
}

}  // namespace

void apply_filter(FilterPass& pass)
{
    if (pass.filter.type != FilterRecord::kBlur) {
        return;
    }
    // A pass that writes nothing (an amount below half a pixel) must not
    // swap, or the result would designate a buffer never written.
    if (pass.filter.blurX > 0.0f && blur_pass(pass.source, pass.destination, pass.filter.blurX, false)) {
        pass.source.swap(pass.destination);
    }
    if (pass.filter.blurY > 0.0f && blur_pass(pass.source, pass.destination, pass.filter.blurY, true)) {
        pass.source.swap(pass.destination);
    }
    pass.source.swap(pass.destination);
}

}  // namespace swfcore
