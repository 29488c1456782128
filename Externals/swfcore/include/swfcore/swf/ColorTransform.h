#pragma once

#include "swfcore/swf/RGBA.h"

namespace swfcore {

class Stream;

// Per channel (red, green, blue, alpha) a multiply term and an add term in
// colour units: c' = c * mul + add.
struct ColorTransform {
    struct Channel {
        float mul = 1.0f;
        float add = 0.0f;
    };
    Channel channels[4];

    // CXFORM: red, green and blue only; alpha keeps multiply 1, add 0.
    void readRGB(Stream& in);
    // CXFORMWITHALPHA: all four channels.
    void readRGBA(Stream& in);
    // The result applies `inner` first, then this.
    void concatenate(const ColorTransform& inner);
    RGBA apply(const RGBA& in) const;
    // Multiply terms into [0, 1], add terms into [-255, 255].
    void clamp();

private:
    void read(Stream& in, int channelCount);
};

}  // namespace swfcore
