#pragma once

#include <cstdint>

#include "swfcore/swf/FillStyle.h"
#include "swfcore/swf/RGBA.h"

namespace swfcore {

class MovieDefinition;
class Stream;

// The stroke of a shape's paths. Strokes are drawn with the colour and the
// width; the caps, joins and flags of DefineShape4 are kept as read.
class LineStyle {
public:
    // The tag whose strokes carry caps, joins and a miter limit.
    static constexpr int32_t kTagDefineShape4 = 83;
    // The join value after which a miter limit follows.
    static constexpr uint8_t kMiterJoin = 2;

    LineStyle() = default;
    LineStyle(const LineStyle& other) = default;
    LineStyle& operator=(const LineStyle& other) = default;
    virtual ~LineStyle() = default;

    // A LINESTYLE record, or LINESTYLE2 for tag 83.
    void read(Stream& in, int32_t tagCode, MovieDefinition* definition);
    // Writes the render handler's current colour and line width.
    virtual void apply(float ratio);

    // Pixels.
    float width = 0.0f;
    RGBA color;
    FillStyle fillStyle;
    uint8_t startCap = 0;
    uint8_t join = 0;
    bool hasFill = false;
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    uint8_t endCap = 0;
    // 8.8 fixed.
    uint16_t miterLimit = 0;
};

}  // namespace swfcore
