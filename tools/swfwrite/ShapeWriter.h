#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfwrite {

// Shapes as our writer describes them: coordinates in twips, styles 1-based
// as in the file (0 = none).
struct ShapeColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

struct ShapeGradientStop {
    uint8_t ratio = 0;
    ShapeColor color;
};

struct ShapeFill {
    // 0x00 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40 to 0x43 bitmap.
    int type = 0;
    ShapeColor color;
    // a, b, c, d, and the translation in twips (x' = a x + b y + tx).
    double matrix[6] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    std::vector<ShapeGradientStop> stops;
    double focalPoint = 0.0;
    uint16_t bitmapId = 0;
};

struct ShapeLine {
    // Twips.
    uint16_t width = 20;
    ShapeColor color;
    // LINESTYLE2 (DefineShape4, DefineMorphShape2) only.
    bool hasFill = false;
    ShapeFill fill;
};

struct ShapeEdge {
    bool curve = false;
    // Absolute twips; the control point only for curves.
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t ax = 0;
    int32_t ay = 0;
};

// A run of edges from a start point with one set of styles. A path may
// first bring new style arrays (DefineShape2 and later); its indices then
// count from the new arrays.
struct ShapePath {
    int32_t fill0 = 0;
    int32_t fill1 = 0;
    int32_t line = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::vector<ShapeEdge> edges;
    bool newStyles = false;
    std::vector<ShapeFill> newFills;
    std::vector<ShapeLine> newLines;
};

struct ShapeDescription {
    // xMin, xMax, yMin, yMax in twips; left at zero, the paths' box.
    int32_t bounds[4] = {0, 0, 0, 0};
    std::vector<ShapeFill> fills;
    std::vector<ShapeLine> lines;
    std::vector<ShapePath> paths;
};

// A morph: styles in start and end pairs (fills and lines of the two forms
// at one index), the start paths with styles and the end paths with the
// same edges in number (their styles are not written).
struct MorphDescription {
    int32_t startBounds[4] = {0, 0, 0, 0};
    int32_t endBounds[4] = {0, 0, 0, 0};
    std::vector<ShapeFill> startFills;
    std::vector<ShapeFill> endFills;
    std::vector<ShapeLine> startLines;
    std::vector<ShapeLine> endLines;
    std::vector<ShapePath> startPaths;
    std::vector<ShapePath> endPaths;
};

// Straight edges and quadratic curves, for building paths.
ShapeEdge line_to(int32_t x, int32_t y);
ShapeEdge curve_to(int32_t cx, int32_t cy, int32_t x, int32_t y);
// A closed axis-aligned rectangle path from (x0, y0) to (x1, y1).
ShapePath rectangle_path(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fill0, int32_t fill1 = 0,
                         int32_t line = 0);

// The body of a DefineShape tag (code 2, 22, 32 or 83) with the shape id.
std::vector<uint8_t> encode_shape(uint16_t code, uint16_t id, const ShapeDescription& shape);
// The SHAPE record list alone (no style arrays), as glyphs and morph forms
// store it; `fillBits` and `lineBits` are the index widths.
std::vector<uint8_t> encode_shape_records(uint16_t code, const std::vector<ShapePath>& paths, int fillBits,
                                          int lineBits);
// The body of a DefineMorphShape (46) or DefineMorphShape2 (84) tag.
std::vector<uint8_t> encode_morph_shape(uint16_t code, uint16_t id, const MorphDescription& morph);
// The morph's paths and styles blended at `ratio`, as a shape (for its SVG).
ShapeDescription blend_morph(const MorphDescription& morph, double ratio);

// The pixels of a bitmap that bitmap fills name by `id`: RGBA, top row
// first.
struct ShapeBitmap {
    uint16_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// An SVG of the same paths and fills (even-odd), placed by `matrix` (a, b,
// c, d, tx, ty in pixels) on a `width` x `height` canvas of `background`:
// the reference picture of a peer rasteriser. Bitmap fills paint the
// `bitmaps` of their ids as patterns (a fill whose bitmap is not given
// paints nothing): repeated for 0x40 and 0x42; for the clipped 0x41 and 0x43
// the bitmap's edge pixels are stretched over the fill's paths; 0x42 and
// 0x43 ask for unsmoothed scaling.
std::string shape_svg(const ShapeDescription& shape, int width, int height, const double matrix[6],
                      const ShapeColor& background, const std::vector<ShapeBitmap>& bitmaps = {});

}  // namespace swfwrite
