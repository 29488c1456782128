/*
 * Reads colours with or without an alpha byte and blends two of them channel by channel.
 */
#include "swfcore/swf/RGBA.h"

#include "swfcore/core/Stream.h"

namespace swfcore {

void RGBA::readRGB(Stream& in)
{
    r = in.readU8();
    g = in.readU8();
    b = in.readU8();
    a = 255;
}

void RGBA::readRGBA(Stream& in)
{
    readRGB(in);
    a = in.readU8();
}

void RGBA::read(Stream& in, int32_t tagCode)
{
    // Tags up to code 22 store no alpha, so their colours become opaque.
    if (tagCode <= 22) {
        readRGB(in);
    } else {
        readRGBA(in);
    }
}

namespace {

uint8_t lerp_channel(uint8_t from, uint8_t to, float t)
{
    // Adding 0.5 before the cut rounds to the nearest value: from 10 to 20 at 0.25 gives 12.5,
    // then 13. The limits matter when t lies outside 0 to 1.
    const double v = from + (double(to) - from) * t + 0.5;
    return v <= 0.0 ? 0 : v >= 255.0 ? 255 : uint8_t(v);
}

}  // namespace

void RGBA::lerp(const RGBA& c0, const RGBA& c1, float t)
{
    r = lerp_channel(c0.r, c1.r, t);
    g = lerp_channel(c0.g, c1.g, t);
    b = lerp_channel(c0.b, c1.b, t);
    a = lerp_channel(c0.a, c1.a, t);
}

}  // namespace swfcore
