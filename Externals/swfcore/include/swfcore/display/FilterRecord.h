#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

class Stream;

// One display-object filter, from a FILTERLIST or an ActionScript filter
// object. The fields are shared by every kind, so that blurX and blurY sit
// in the same place whatever the type and any record can go to the blur.
struct FilterRecord {
    enum Type : int32_t {
        kDropShadow = 0,
        kBlur = 1,
        kGlow = 2,
        kColorMatrix = 6,
        kDisplacementMap = 8,
    };

    int32_t type = kBlur;
    // 0xAARRGGBB.
    uint32_t color = 0;
    float angle = 0.0f;
    float distance = 0.0f;
    float strength = 0.0f;
    bool inner = false;
    bool knockout = false;
    bool compositeSource = false;
    int32_t passes = 1;
    float blurX = 0.0f;
    float blurY = 0.0f;
    int32_t blurPasses = 1;
    // The colour matrix column by column (row r, column c at 4c + r) and
    // the offsets of its four rows, divided by 256.
    float matrix[16] = {};
    float offsets[4] = {};
    // Displacement maps: the channel indices (0 red, 1 green, 2 blue, 3
    // alpha) read for x and y, the map's placement and the scales.
    uint16_t componentX = 0;
    uint16_t componentY = 0;
    float mapPointX = 0.0f;
    float mapPointY = 0.0f;
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    float mapScaleX = 1.0f;
    float mapScaleY = 1.0f;
};

// Reads a FILTERLIST and appends the kinds the player draws (drop shadow,
// blur, glow, colour matrix); bevels, gradient glows and bevels and
// convolutions are read past and dropped.
void read_filter_list(Stream& in, Array<FilterRecord>& out);

}  // namespace swfcore
