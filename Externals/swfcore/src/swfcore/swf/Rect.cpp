/*
 * Reads rectangles packed in bits and converts them to pixels, and grows, blends and compares
 * them.
 */
#include "swfcore/swf/Rect.h"

#include <algorithm>

#include "swfcore/core/FiniteFloat.h"
#include "swfcore/core/Stream.h"

namespace swfcore {

void Rect::read(Stream& in)
{
    in.align();
    // One width of 5 bits serves for the four values that follow, in the order x, x, y, y. They
    // are in twentieths of a pixel, so 11000 becomes 550.
    const int bits = int(in.readUInt(5));
    xMin = set_finite_float(in.readSInt(bits) / 20.0);
    xMax = set_finite_float(in.readSInt(bits) / 20.0);
    yMin = set_finite_float(in.readSInt(bits) / 20.0);
    yMax = set_finite_float(in.readSInt(bits) / 20.0);
}

// Grows the box only where the point lies outside it; the box must already hold sensible limits.
void Rect::expandToPoint(float x, float y)
{
    xMin = std::min(xMin, x);
    yMin = std::min(yMin, y);
    xMax = std::max(xMax, x);
    yMax = std::max(yMax, y);
}

void Rect::lerp(const Rect& r0, const Rect& r1, float t)
{
    xMin = set_finite_float(r0.xMin + (r1.xMin - r0.xMin) * double(t));
    xMax = set_finite_float(r0.xMax + (r1.xMax - r0.xMax) * double(t));
    yMin = set_finite_float(r0.yMin + (r1.yMin - r0.yMin) * double(t));
    yMax = set_finite_float(r0.yMax + (r1.yMax - r0.yMax) * double(t));
}

bool Rect::intersects(const Rect& other) const
{
    // Boxes that merely touch count as intersecting: x ranges 0 to 10 and 10 to 20 meet at 10.
    return !(other.xMin > xMax || other.xMax < xMin || other.yMax < yMin || other.yMin > yMax);
}

}  // namespace swfcore
