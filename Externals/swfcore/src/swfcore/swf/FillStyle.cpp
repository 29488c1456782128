/*
 * Reads one SWF fill record, solid, gradient or bitmap, and turns it into render state. read()
 * fills the style from the stream and inverts its matrix, so that drawing can go from shape pixels
 * to texels. Gradients are baked into a small bitmap by createGradientBitmap(), which takes its
 * colours from sampleGradient(). apply() then hands the colour, or the bitmap with its matrix, to
 * the handler's state. lerp() blends two styles and drops the baked bitmap, which apply() builds
 * again when it finds none.
 */
#include "swfcore/swf/FillStyle.h"

#include <cmath>

#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/render/BitmapFactories.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/Image.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

namespace {

constexpr int32_t kLinearTextureWidth = 256;
constexpr int32_t kRadialTextureSize = 64;

// The MATRIX of a fill maps its square (gradient twips, or bitmap pixels in
// twentieths) to shape pixels; its linear terms scaled to pixels, inverted.
Matrix inverse_fill_matrix(const Matrix& read)
{
    Matrix scaled = read;
    // Only the linear terms are scaled, because Matrix::read() has already turned tx and ty into
    // pixels. A bitmap fill stored with a = d = 20 comes out as scale 1, so one texel covers one
    // pixel.
    scaled.a *= 0.05f;
    scaled.b *= 0.05f;
    scaled.c *= 0.05f;
    scaled.d *= 0.05f;
    Matrix inverse;
    inverse.setInverse(scaled);
    return inverse;
}

float fill_lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

}  // namespace

Matrix FillStyle::gradientMatrixFor(int32_t type, const Matrix& read)
{
    // Gradient-square twips (-16384 to 16384) to texels: 0 to 256 across a
    // linear texture, 0 to 64 across a radial one.
    Matrix square;
    if (type == kLinearGradient) {
        square.a = square.d = 1.0f / 128.0f;
        square.tx = 128.0f;
    } else {
        square.a = square.d = 1.0f / 512.0f;
        square.tx = 32.0f;
        square.ty = 32.0f;
    }
    // concatenate() applies its argument first, so a shape pixel goes back to gradient twips and
    // then to texels. With an identity fill matrix, x = 409.6 becomes 409.6 * 20 = 8192 twips,
    // then 8192 / 128 + 128 = texel 192 of a linear ramp.
    square.concatenate(inverse_fill_matrix(read));
    return square;
}

Matrix FillStyle::bitmapMatrixFor(const Matrix& read)
{
    return inverse_fill_matrix(read);
}

void FillStyle::read(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    type = in.readU8();
    if (type == kSolid) {
        color.read(in, tagCode);
        return;
    }
    if (isGradientFill()) {
        Matrix read;
        read.read(in);
        // The count is the low four bits, so there are at most 15 records.
        const int32_t count = in.readU8() & 0x0F;
        gradients.resize(count);
        for (GradientRecord& record : gradients) {
            record.ratio = in.readU8();
            record.color.read(in, tagCode);
        }
        if (type == kFocalGradient) {
            // The focal point is read and left out: focal gradients draw as
            // radial ones.
            in.readU16();
        }
        gradientMatrix = gradientMatrixFor(type, read);
        if (!gradients.empty()) {
            color = gradients[0].color;
        }
        if (definition != nullptr && definition->getSkipBitmaps()) {
            // With this placeholder in place, apply() finds a bitmap and does not bake the ramp
            // later.
            gradientBitmap = createEmptyBitmapInfo(1, 1);
        } else {
            createGradientBitmap();
        }
        return;
    }
    if (isBitmapFill()) {
        const int32_t id = in.readU16();
        Matrix read;
        read.read(in);
        bitmapMatrix = bitmapMatrixFor(read);
        // With no definition the id cannot be looked up; the character stays null and apply() then
        // leaves the render state as it was.
        bitmapCharacter = definition != nullptr ? definition->getBitmapCharacter(id) : nullptr;
        return;
    }
    log_message("FillStyle::read: unknown fill style type 0x%x\n", unsigned(type));
}

void FillStyle::apply(int32_t /*side*/, float /*ratio*/)
{
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr) {
        return;
    }
    RenderState& state = handler->state();
    if (type == kSolid) {
        state.color = color;
        state.fillBitmap = nullptr;
        state.clamp = 0;
        return;
    }
    if (isGradientFill()) {
        // Styles that come out of lerp() carry no bitmap, so the ramp is baked the first time they
        // are applied.
        if (!gradientBitmap) {
            createGradientBitmap();
        }
        state.fillBitmap = gradientBitmap.get();
        state.fillBitmapMatrix = gradientMatrix;
        state.clamp = 1;
        return;
    }
    if (!isBitmapFill() || !bitmapCharacter || !bitmapCharacter->is(BitmapCharacterDef::kBitmapCharacterDefId)) {
        return;
    }
    state.fillBitmap = static_cast<BitmapCharacterDef*>(bitmapCharacter.get())->getBitmapInfo();
    state.fillBitmapMatrix = bitmapMatrix;
    // The repeating fills (0x40, and 0x42 unsmoothed) tile; the clipped
    // ones (0x41, 0x43) stretch their edge pixels.
    state.clamp = type == kRepeatingBitmap || type == kRepeatingHardBitmap ? 0 : 1;
}

// Gives the colour at a ratio from 0 to 255. Outside the records the nearest end colour is used;
// between two records the colours are blended, so with records at 0 and 200 a ratio of 50 gives t
// = 0.25. Records must be in rising order of ratio, since the scan stops at the first one that is
// not below the request.
RGBA FillStyle::sampleGradient(int32_t ratio) const
{
    const int32_t n = gradients.size();
    if (n == 0) {
        return color;
    }
    if (ratio < gradients[0].ratio) {
        return gradients[0].color;
    }
    for (int32_t i = 1; i < n; ++i) {
        const GradientRecord& hi = gradients[i];
        if (hi.ratio < ratio) {
            continue;
        }
        const GradientRecord& lo = gradients[i - 1];
        // Equal ratios would divide by zero. Only the first two records can meet this case,
        // because any later lo was passed over for being below the requested ratio.
        const float t = hi.ratio == lo.ratio ? 0.0f : float(ratio - lo.ratio) / float(hi.ratio - lo.ratio);
        RGBA out;
        out.lerp(lo.color, hi.color, t);
        return out;
    }
    return gradients[n - 1].color;
}

// Bakes the records into a 256 by 1 strip or a 64 by 64 disc. If the image cannot be made,
// gradientBitmap keeps its old value, so a null one is tried again by the next apply().
void FillStyle::createGradientBitmap()
{
    const bool linear = type == kLinearGradient;
    Image* image =
        linear ? Image::createRGBA(kLinearTextureWidth, 1) : Image::createRGBA(kRadialTextureSize, kRadialTextureSize);
    if (image == nullptr || !image->valid()) {
        Image::destroy(image);
        return;
    }
    if (linear) {
        for (int32_t x = 0; x < kLinearTextureWidth; ++x) {
            const RGBA c = sampleGradient(x);
            image->setPixel(x, 0, c.r, c.g, c.b, c.a);
        }
        gradientBitmap = createRgbaBitmapInfo(image, "GradientLinear");
    } else {
        const float centre = (kRadialTextureSize - 1) / 2.0f;
        for (int32_t y = 0; y < kRadialTextureSize; ++y) {
            for (int32_t x = 0; x < kRadialTextureSize; ++x) {
                const float dx = (float(x) - centre) / centre;
                const float dy = (float(y) - centre) / centre;
                // The distance from the centre becomes a ratio. Pixel (31, 31) lies half a pixel
                // off centre on both axes and gives floor(5.7) = 5; a corner gives 361, which is
                // cut to 255, so the last colour fills everything outside the circle.
                const float radius = std::floor(255.5f * std::sqrt(dy * dy + dx * dx));
                const RGBA c = sampleGradient(radius < 255.0f ? int32_t(radius) : 255);
                image->setPixel(x, y, c.r, c.g, c.b, c.a);
            }
        }
        gradientBitmap = createRgbaBitmapInfo(image, "GradientRadial");
    }
    Image::destroy(image);
}

// The type, bitmap and number of records come from a; the rest is blended. Records that b lacks
// are taken from a, and surplus ones in b are ignored.
void FillStyle::lerp(const FillStyle& a, const FillStyle& b, float t)
{
    type = a.type;
    bitmapCharacter = a.bitmapCharacter;
    color.lerp(a.color, b.color, t);
    gradientMatrix.lerp(a.gradientMatrix, b.gradientMatrix, t);
    bitmapMatrix.lerp(a.bitmapMatrix, b.bitmapMatrix, t);
    const int32_t n = a.gradients.size();
    gradients.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        const GradientRecord& ra = a.gradients[i];
        const GradientRecord& rb = i < b.gradients.size() ? b.gradients[i] : ra;
        // Adding one half rounds to the nearest ratio: 10 and 21 at t = 0.5 give 15.5 + 0.5 = 16.
        // The clamp below keeps the result within a byte.
        const float ratio = fill_lerp(float(ra.ratio), float(rb.ratio), t) + 0.5f;
        gradients[i].ratio = uint8_t(ratio <= 0.0f ? 0 : ratio >= 255.0f ? 255 : int32_t(ratio));
        gradients[i].color.lerp(ra.color, rb.color, t);
    }
    // The old ramp no longer matches the blended records; clearing it makes apply() bake a new
    // one.
    gradientBitmap = nullptr;
}

}  // namespace swfcore
