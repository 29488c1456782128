#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/RGBA.h"

namespace swfcore {

class MovieDefinition;
class Stream;

struct GradientRecord {
    uint8_t ratio = 0;
    RGBA color;
};

// One fill of a shape: a colour, a gradient drawn from a small texture, or a
// bitmap.
class FillStyle {
public:
    enum : int32_t {
        kSolid = 0x00,
        kLinearGradient = 0x10,
        kRadialGradient = 0x12,
        kFocalGradient = 0x13,
        kRepeatingBitmap = 0x40,
        kClippedBitmap = 0x41,
        kRepeatingHardBitmap = 0x42,
        kClippedHardBitmap = 0x43
    };

    FillStyle() = default;
    FillStyle(const FillStyle& other) = default;
    FillStyle& operator=(const FillStyle& other) = default;
    virtual ~FillStyle() = default;

    // A FILLSTYLE record of a shape tag (colours are RGBA above tag 22).
    void read(Stream& in, int32_t tagCode, MovieDefinition* definition);
    // Writes the render handler's current fill; side and ratio are unused.
    virtual void apply(int32_t side, float ratio);

    // The colour of the gradient at `ratio` (0 to 255).
    RGBA sampleGradient(int32_t ratio) const;
    // The 256 x 1 (linear) or 64 x 64 (radial) texture of the gradient.
    void createGradientBitmap();
    // Type and bitmap of `a`, everything else interpolated; the gradient
    // texture is made again on demand.
    void lerp(const FillStyle& a, const FillStyle& b, float t);
    bool isBitmapFill() const { return type >= kRepeatingBitmap && type <= kClippedHardBitmap; }
    bool isGradientFill() const { return type == kLinearGradient || type == kRadialGradient || type == kFocalGradient; }
    // The gradient matrix for a MATRIX read in a gradient fill: shape pixels
    // to the texels of the gradient texture of this type.
    static Matrix gradientMatrixFor(int32_t type, const Matrix& read);
    // A bitmap matrix read in a bitmap fill: shape pixels to bitmap pixels.
    static Matrix bitmapMatrixFor(const Matrix& read);

    int32_t type = kSolid;
    RGBA color;
    Matrix gradientMatrix;
    Array<GradientRecord> gradients;
    StrongRef<BitmapInfo> gradientBitmap;
    StrongRef<CharacterDef> bitmapCharacter;
    Matrix bitmapMatrix;
};

}  // namespace swfcore
