/*
 * Scales and offsets colour channels, with transforms read from a bit-packed record, combined,
 * limited or applied to a colour. Combining puts the inner transform first and this one second.
 */
#include "swfcore/swf/ColorTransform.h"

#include "swfcore/core/Clamp.h"
#include "swfcore/core/FiniteFloat.h"
#include "swfcore/core/Stream.h"

namespace swfcore {

// With a channelCount of 3, alpha keeps its default. Multipliers precede offsets in the data,
// although the offset flag comes first.
void ColorTransform::read(Stream& in, int channelCount)
{
    in.align();
    const bool hasAdd = in.readBit();
    const bool hasMul = in.readBit();
    const int bits = int(in.readUInt(4));
    *this = ColorTransform();
    if (hasMul) {
        for (int i = 0; i < channelCount; ++i) {
            // Multipliers are fixed point with 8 fraction bits: 128 reads as 0.5.
            channels[i].mul = set_finite_float(in.readSInt(bits) / 256.0);
        }
    }
    if (hasAdd) {
        for (int i = 0; i < channelCount; ++i) {
            channels[i].add = set_finite_float(in.readSInt(bits));
        }
    }
}

void ColorTransform::readRGB(Stream& in)
{
    read(in, 3);
}

void ColorTransform::readRGBA(Stream& in)
{
    read(in, 4);
}

void ColorTransform::concatenate(const ColorTransform& inner)
{
    for (int i = 0; i < 4; ++i) {
        Channel& c = channels[i];
        // The offset must be computed before mul changes: outer mul 0.5 and add 10 with inner add
        // 20 give 20.
        c.add = set_finite_float(double(inner.channels[i].add) * c.mul + c.add);
        c.mul = set_finite_float(double(c.mul) * inner.channels[i].mul);
    }
}

namespace {

uint8_t transform_channel(uint8_t value, const ColorTransform::Channel& c)
{
    // Clamping comes before the cast, which drops fractions: 255 * 0.5 becomes 127.
    const float v = swfcore::clamp(value * c.mul + c.add, 0.0f, 255.0f);
    return uint8_t(v);
}

}  // namespace

RGBA ColorTransform::apply(const RGBA& in) const
{
    RGBA out;
    out.r = transform_channel(in.r, channels[0]);
    out.g = transform_channel(in.g, channels[1]);
    out.b = transform_channel(in.b, channels[2]);
    out.a = transform_channel(in.a, channels[3]);
    return out;
}

void ColorTransform::clamp()
{
    for (Channel& c : channels) {
        c.mul = swfcore::clamp(c.mul, 0.0f, 1.0f);
        c.add = swfcore::clamp(c.add, -255.0f, 255.0f);
    }
}

}  // namespace swfcore
