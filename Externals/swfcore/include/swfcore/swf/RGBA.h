#pragma once

#include <cstdint>

namespace swfcore {

class Stream;

// A colour as SWF records store it.
struct RGBA {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;

    // Three bytes; alpha 255.
    void readRGB(Stream& in);
    void readRGBA(Stream& in);
    // Shape tags up to code 22 store RGB, later ones RGBA.
    void read(Stream& in, int32_t tagCode);
    void lerp(const RGBA& c0, const RGBA& c1, float t);
};

}  // namespace swfcore
