/*
 * Encodes shape and morph descriptions as the bodies of SWF shape tags, and draws shape
 * descriptions as SVG text. The encoders write the id, the bounds, the fill and line styles, then
 * bit-packed records whose style indices have widths worked out from the style counts. The SVG
 * side sorts paths into groups by the style set in force, and draws fills before strokes in each.
 * blend_morph links the two kinds of description: it interpolates a morph into a plain shape that
 * can be drawn or encoded. Descriptions hold absolute twips, 20 to a pixel; edges become deltas
 * only as records are written.
 */
#include "ShapeWriter.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "BitWriter.h"

namespace swfwrite {

namespace {

constexpr uint16_t kDefineShape = 2;
constexpr uint16_t kDefineShape4 = 83;
constexpr uint16_t kDefineMorphShape2 = 84;

// Edge deltas need at least 2 bits: NumBits stores the width less 2.
int edge_bits(const std::vector<int32_t>& values)
{
    return std::max(2, BitWriter::signedBits(values));
}

// Finds the width that holds every index from 0 to `count`, where 0 means no style. Thus 0 styles
// need 0 bits, 3 need 2 bits and 4 need 3, because index 4 is 100 in binary.
int unsigned_bits(size_t count)
{
    int bits = 0;
    while ((size_t(1) << bits) <= count) {
        ++bits;
    }
    return bits;
}

void write_color(BitWriter& w, const ShapeColor& c, bool alpha)
{
    w.u8(c.r);
    w.u8(c.g);
    w.u8(c.b);
    if (alpha) {
        w.u8(c.a);
    }
}

// The translation is rounded to whole twips; the four linear terms are handed on as they are.
void write_matrix(BitWriter& w, const double* m)
{
    w.matrix(m[0], m[1], m[2], m[3], int32_t(std::lround(m[4])), int32_t(std::lround(m[5])));
}

bool is_gradient(int type)
{
    return type == 0x10 || type == 0x12 || type == 0x13;
}

// Within this range svg_bitmap_paint reads 0x41 and 0x43 as clipped, and 0x42 and 0x43 as not
// smoothed.
bool is_bitmap(int type)
{
    return type >= 0x40 && type <= 0x43;
}

// Writes the type byte and then what that type calls for; a type outside the three families gets
// the type byte alone. Tags 2 and 22 store colours as RGB, the later shape tags as RGBA.
void write_fill(BitWriter& w, uint16_t code, const ShapeFill& fill)
{
    const bool alpha = code > 22;
    w.u8(uint32_t(fill.type));
    if (fill.type == 0x00) {
        write_color(w, fill.color, alpha);
    } else if (is_gradient(fill.type)) {
        write_matrix(w, fill.matrix);
        // The count has only the low four bits of this byte, so the loop below uses the same mask
        // to keep the number of records equal to the count. The upper bits stay zero.
        w.u8(uint32_t(fill.stops.size() & 0x0F));
        for (size_t i = 0; i < (fill.stops.size() & 0x0F); ++i) {
            w.u8(fill.stops[i].ratio);
            write_color(w, fill.stops[i].color, alpha);
        }
        if (fill.type == 0x13) {
            // Signed 8.8 fixed point: -0.5 becomes -128 and is stored as 0xFF80. The step through
            // int32_t matters because converting a negative double straight to an unsigned type is
            // undefined.
            w.u16(uint32_t(int32_t(std::lround(fill.focalPoint * 256.0))) & 0xFFFF);
        }
    } else if (is_bitmap(fill.type)) {
        w.u16(fill.bitmapId);
        write_matrix(w, fill.matrix);
    }
}

void write_fills(BitWriter& w, uint16_t code, const std::vector<ShapeFill>& fills)
{
    const size_t n = fills.size();
    // A count byte of 0xFF announces a 16-bit count, so 300 fills are written as 0xFF and then
    // 300. In DefineShape the byte has no such meaning and 255 stands for itself.
    if (n >= 0xFF && code > kDefineShape) {
        w.u8(0xFF);
        w.u16(uint32_t(n));
    } else {
        w.u8(uint32_t(std::min<size_t>(n, 0xFF)));
    }
    for (const ShapeFill& fill : fills) {
        write_fill(w, code, fill);
    }
}

// The fields add up to exactly 16 bits, so whatever follows starts on a byte boundary if the flags
// did. Any change to a width must keep that sum.
void write_line_flags(BitWriter& w, bool hasFill)
{
    w.ub(0, 2);  // round start cap
    w.ub(0, 2);  // round join
    w.ub(hasFill ? 1 : 0, 1);
    w.ub(0, 3);  // no scale flags, pixel hinting
    w.ub(0, 5);
    w.ub(0, 1);  // no close
    w.ub(0, 2);  // round end cap
}

void write_lines(BitWriter& w, uint16_t code, const std::vector<ShapeLine>& lines)
{
    const size_t n = lines.size();
    if (n >= 0xFF) {
        w.u8(0xFF);
        w.u16(uint32_t(n));
    } else {
        w.u8(uint32_t(n));
    }
    for (const ShapeLine& line : lines) {
        w.u16(line.width);
        // In this tag a line painted by a fill has the fill style in place of the colour, hence
        // the `continue`; writing both would shift all later data.
        if (code == kDefineShape4) {
            write_line_flags(w, line.hasFill);
            if (line.hasFill) {
                write_fill(w, code, line.fill);
                continue;
            }
        }
        write_color(w, line.color, code > 22);
    }
}

// Writes the index widths, then for each path a style change record with a move, followed by its
// edges, and at last the end record. The style indices of a path must fit the widths in force,
// which change when a path brings new styles.
void write_records(BitWriter& w, uint16_t code, const std::vector<ShapePath>& paths, int fillBits, int lineBits)
{
    w.ub(uint32_t(fillBits), 4);
    w.ub(uint32_t(lineBits), 4);
    // The pen follows the absolute position, because edges are stored relative to where the
    // previous one ended.
    int32_t penX = 0;
    int32_t penY = 0;
    for (const ShapePath& path : paths) {
        // New styles get a record of their own with no other flag set. The path's indices refer to
        // the new arrays and need the new widths, so they can only be written in the record after
        // this one.
        if (path.newStyles) {
            w.ub(0, 1);
            w.ub(0x10, 5);
            write_fills(w, code, path.newFills);
            write_lines(w, code, path.newLines);
            fillBits = unsigned_bits(path.newFills.size());
            lineBits = unsigned_bits(path.newLines.size());
            w.ub(uint32_t(fillBits), 4);
            w.ub(uint32_t(lineBits), 4);
        }
        // The move flag is set for each path, so these five bits are never all zero and the record
        // cannot be taken for the end record. A style flag is left out when its width is 0, as
        // there would be no index to store.
        uint32_t flags = 0x01;
        if (fillBits > 0) {
            flags |= 0x02 | 0x04;
        }
        if (lineBits > 0) {
            flags |= 0x08;
        }
        w.ub(0, 1);
        w.ub(flags, 5);
        // Moves are measured from the shape's origin, not from the pen, so the path's start is
        // written unchanged. The width itself goes into five bits, which allows up to 31.
        const int moveBits = BitWriter::signedBits({path.x, path.y});
        w.ub(uint32_t(moveBits), 5);
        w.sb(path.x, moveBits);
        w.sb(path.y, moveBits);
        if (fillBits > 0) {
            w.ub(uint32_t(path.fill0), fillBits);
            w.ub(uint32_t(path.fill1), fillBits);
        }
        if (lineBits > 0) {
            w.ub(uint32_t(path.line), lineBits);
        }
        penX = path.x;
        penY = path.y;
        for (const ShapeEdge& edge : path.edges) {
            // The control point is relative to the pen, and the end point relative to the control
            // point. From (0, 0) through (100, 0) to (100, 100) the four deltas are 100, 0, 0,
            // 100.
            if (edge.curve) {
                const int32_t cdx = edge.cx - penX;
                const int32_t cdy = edge.cy - penY;
                const int32_t adx = edge.ax - edge.cx;
                const int32_t ady = edge.ay - edge.cy;
                const int n = edge_bits({cdx, cdy, adx, ady});
                w.ub(1, 1);
                w.ub(0, 1);
                // Four bits hold the width less 2, so a delta can have at most 17 bits: edges must
                // stay within -65536 to 65535 twips on each axis.
                w.ub(uint32_t(n - 2), 4);
                w.sb(cdx, n);
                w.sb(cdy, n);
                w.sb(adx, n);
                w.sb(ady, n);
            } else {
                const int32_t dx = edge.ax - penX;
                const int32_t dy = edge.ay - penY;
                const int n = edge_bits({dx, dy});
                w.ub(1, 1);
                w.ub(1, 1);
                w.ub(uint32_t(n - 2), 4);
                // A line along one axis stores a single delta after a flag that tells vertical (1)
                // from horizontal (0). An edge of no length takes the vertical branch with a delta
                // of 0.
                if (dx != 0 && dy != 0) {
                    w.ub(1, 1);
                    w.sb(dx, n);
                    w.sb(dy, n);
                } else if (dx == 0) {
                    w.ub(0, 1);
                    w.ub(1, 1);
                    w.sb(dy, n);
                } else {
                    w.ub(0, 1);
                    w.ub(0, 1);
                    w.sb(dx, n);
                }
            }
            penX = edge.ax;
            penY = edge.ay;
        }
    }
    // Six zero bits, a non-edge record without flags, end the list. Aligning afterwards gives
    // whole bytes, which encode_morph_shape relies on when it counts its offset.
    w.ub(0, 1);
    w.ub(0, 5);
    w.align();
}

// Four zeros mean that no bounds were given, and the box is then measured from the paths. Control
// points count as well: a quadratic curve stays within the hull of its points, so the box may be
// too large but does not cut a curve. Line widths are not added.
void write_bounds(BitWriter& w, const int32_t* bounds, const std::vector<ShapePath>& paths)
{
    if (bounds[0] != 0 || bounds[1] != 0 || bounds[2] != 0 || bounds[3] != 0) {
        w.rect(bounds[0], bounds[1], bounds[2], bounds[3]);
        return;
    }
    // The order is least x, greatest x, least y, greatest y, as `rect` is given them. Without any
    // path the box stays at zero.
    int32_t box[4] = {0, 0, 0, 0};
    bool first = true;
    // The first point sets all four sides. Without `first` the initial zeros would count as a
    // point and stretch the box to the origin.
    const auto add = [&](int32_t x, int32_t y) {
        box[0] = first || x < box[0] ? x : box[0];
        box[1] = first || x > box[1] ? x : box[1];
        box[2] = first || y < box[2] ? y : box[2];
        box[3] = first || y > box[3] ? y : box[3];
        first = false;
    };
    for (const ShapePath& path : paths) {
        add(path.x, path.y);
        for (const ShapeEdge& edge : path.edges) {
            if (edge.curve) {
                add(edge.cx, edge.cy);
            }
            add(edge.ax, edge.ay);
        }
    }
    w.rect(box[0], box[1], box[2], box[3]);
}

// The start fill decides the type and layout; the type of the end fill is not looked at. Values go
// in pairs, start before end, and colours carry alpha in both morph tags.
void write_morph_fill(BitWriter& w, const ShapeFill& start, const ShapeFill& end)
{
    w.u8(uint32_t(start.type));
    if (start.type == 0x00) {
        write_color(w, start.color, true);
        write_color(w, end.color, true);
    } else if (is_gradient(start.type)) {
        write_matrix(w, start.matrix);
        write_matrix(w, end.matrix);
        w.u8(uint32_t(start.stops.size()));
        for (size_t i = 0; i < start.stops.size(); ++i) {
            // A stop without a partner is paired with itself and so does not change during the
            // morph. Extra end stops are dropped, since the one count covers both sides.
            const ShapeGradientStop& e = i < end.stops.size() ? end.stops[i] : start.stops[i];
            w.u8(start.stops[i].ratio);
            write_color(w, start.stops[i].color, true);
            w.u8(e.ratio);
            write_color(w, e.color, true);
        }
    } else if (is_bitmap(start.type)) {
        w.u16(start.bitmapId);
        write_matrix(w, start.matrix);
        write_matrix(w, end.matrix);
    }
}

// 254 still fits the single byte; 255 already needs the long form, because 0xFF is the marker for
// it.
void write_count(BitWriter& w, size_t n)
{
    if (n >= 0xFF) {
        w.u8(0xFF);
        w.u16(uint32_t(n));
    } else {
        w.u8(uint32_t(n));
    }
}

// Blends each channel, alpha included, and rounds to nearest: 100 to 200 at 0.25 gives 125. `t`
// has to lie between 0 and 1, or the result may not fit a byte.
ShapeColor mix_color(const ShapeColor& a, const ShapeColor& b, double t)
{
    const auto mix = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (double(y) - x) * t)); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// The difference is taken in double, so two values far apart do not overflow an int.
int32_t mix_int(int32_t a, int32_t b, double t)
{
    return int32_t(std::lround(a + (double(b) - a) * t));
}

std::string svg_number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// Alpha is not part of the text; callers write it as a separate opacity attribute.
std::string svg_color(const ShapeColor& c)
{
    char text[32];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// Coordinates come out in pixels. The outline is left open here: shape_svg adds the closing
// command for fills, while strokes must not gain an edge.
std::string svg_path_data(const ShapePath& path)
{
    std::string d = "M" + svg_number(path.x / 20.0) + " " + svg_number(path.y / 20.0);
    for (const ShapeEdge& edge : path.edges) {
        if (edge.curve) {
            d += " Q" + svg_number(edge.cx / 20.0) + " " + svg_number(edge.cy / 20.0) + " " +
                 svg_number(edge.ax / 20.0) + " " + svg_number(edge.ay / 20.0);
        } else {
            d += " L" + svg_number(edge.ax / 20.0) + " " + svg_number(edge.ay / 20.0);
        }
    }
    return d;
}

// The paint of a fill: a colour, or a gradient defined in `defs`.
std::string svg_paint(const ShapeFill& fill, std::string& defs, int& gradientCount)
{
    if (fill.type == 0x00) {
        return "fill=\"" + svg_color(fill.color) + "\" fill-opacity=\"" + svg_number(fill.color.a / 255.0) + "\"";
    }
    // Bitmap fills are handled by svg_bitmap_paint before this is called; a type that is neither
    // colour nor gradient paints nothing.
    if (!is_gradient(fill.type)) {
        return "fill=\"none\"";
    }
    // The counter belongs to the caller and runs through the whole drawing, which keeps the ids
    // unique.
    const std::string id = "g" + std::to_string(gradientCount++);
    // SVG lists a matrix column by column, while here m[0] and m[1] make up the x row. That is why
    // the terms below go in the order 0, 2, 1, 3.
    const double* m = fill.matrix;
    // Gradient-square twips to shape pixels.
    const std::string transform = "matrix(" + svg_number(m[0] / 20.0) + " " + svg_number(m[2] / 20.0) + " " +
                                  svg_number(m[1] / 20.0) + " " + svg_number(m[3] / 20.0) + " " +
                                  svg_number(m[4] / 20.0) + " " + svg_number(m[5] / 20.0) + ")";
    // The gradient square runs from -16384 to 16384, so a linear gradient spans its full width and
    // a radial one has half of it as the radius.
    if (fill.type == 0x10) {
        defs +=
            "<linearGradient id=\"" + id +
            "\" gradientUnits=\"userSpaceOnUse\" x1=\"-16384\" y1=\"0\" x2=\"16384\" y2=\"0\" gradientTransform=\"" +
            transform + "\">";
    } else {
        // Focal gradients draw as radial ones in the player.
        defs += "<radialGradient id=\"" + id +
                "\" gradientUnits=\"userSpaceOnUse\" cx=\"0\" cy=\"0\" r=\"16384\" gradientTransform=\"" + transform +
                "\">";
    }
    // Ratios of 0 to 255 become offsets of 0 to 1; 128 is written as 0.5020.
    for (const ShapeGradientStop& stop : fill.stops) {
        defs += "<stop offset=\"" + svg_number(stop.ratio / 255.0) + "\" stop-color=\"" + svg_color(stop.color) +
                "\" stop-opacity=\"" + svg_number(stop.color.a / 255.0) + "\"/>";
    }
    defs += fill.type == 0x10 ? "</linearGradient>" : "</radialGradient>";
    return "fill=\"url(#" + id + ")\"";
}

// Three bytes make 24 bits and thus four digits. Missing bytes at the end count as zero and their
// digits become "=": the single byte 0x4D gives "TQ==".
std::string base64(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0u) |
                           (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0u);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// An RGBA picture as a PNG data URI; empty when libpng refuses it.
std::string png_data_uri(int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    // libpng's simplified API requires the structure to be zeroed and its version set before any
    // call.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer the call only works out the size needed; the second call does the writing.
    // A row stride of 0 means rows packed without gaps.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
        return "";
    }
    std::vector<uint8_t> bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
        return "";
    }
    // The second call sets `size` to the bytes really written, so the buffer is trimmed to it
    // before encoding.
    bytes.resize(size);
    return "data:image/png;base64," + base64(bytes);
}

// Texel-space bounds (x0, y0, x1, y1) of the points of `paths` under the
// inverse of the fill's matrix; false when the matrix cannot be inverted.
bool texel_bounds(const ShapeFill& fill, const std::vector<const ShapePath*>& paths, double out[4])
{
    // Texels to shape pixels: the matrix's linear terms over 20, the
    // translation from twips.
    const double a = fill.matrix[0] / 20.0;
    const double b = fill.matrix[1] / 20.0;
    const double c = fill.matrix[2] / 20.0;
    const double d = fill.matrix[3] / 20.0;
    // A bitmap drawn at one texel per pixel has 20 as its diagonal terms, which gives a
    // determinant of 1 here. A value near zero means the fill is squashed to a line and has no
    // inverse.
    const double det = a * d - b * c;
    if (std::fabs(det) < 1e-12) {
        return false;
    }
    // lowest() is needed rather than min(), which for a double is the smallest positive value. The
    // box starts inside out so that the first point replaces all four values.
    out[0] = out[1] = std::numeric_limits<double>::max();
    out[2] = out[3] = std::numeric_limits<double>::lowest();
    const auto add = [&](int32_t tx, int32_t ty) {
        const double px = tx / 20.0 - fill.matrix[4] / 20.0;
        const double py = ty / 20.0 - fill.matrix[5] / 20.0;
        // The inverse of the 2 by 2 matrix, applied after the translation is removed. With
        // diagonal terms of 40, a and d are 2 and the determinant 4, so a point 20 pixels to the
        // right lies at texel 2 * 20 / 4 = 10.
        const double u = (d * px - b * py) / det;
        const double v = (a * py - c * px) / det;
        out[0] = std::min(out[0], u);
        out[1] = std::min(out[1], v);
        out[2] = std::max(out[2], u);
        out[3] = std::max(out[3], v);
    };
    for (const ShapePath* path : paths) {
        add(path->x, path->y);
        for (const ShapeEdge& edge : path->edges) {
            if (edge.curve) {
                add(edge.cx, edge.cy);
            }
            add(edge.ax, edge.ay);
        }
    }
    // Without any points the box is still inside out, and the result is false.
    return out[0] <= out[2];
}

// A bitmap fill as a pattern in `defs`. The pattern's picture is the bitmap
// grown over the texels the fill's paths cover: tiled for a repeating fill,
// its edge texels stretched for a clipped one. One picture rather than
// repeated tiles, so that a smoothing peer blends across the seams as a
// wrapping texture does.
std::string svg_bitmap_paint(const ShapeFill& fill, const std::vector<const ShapePath*>& paths,
                             const std::vector<ShapeBitmap>& bitmaps, std::string& defs, int& patternCount)
{
    // The search runs to the end, so of several bitmaps with the same id the last is used.
    const ShapeBitmap* bitmap = nullptr;
    for (const ShapeBitmap& candidate : bitmaps) {
        if (candidate.id == fill.bitmapId) {
            bitmap = &candidate;
        }
    }
    // The sizes are multiplied as size_t to avoid int overflow. The copy loop below reads the
    // buffer without further checks and depends on this test.
    if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0 ||
        bitmap->rgba.size() < size_t(bitmap->width) * size_t(bitmap->height) * 4) {
        return "fill=\"none\"";
    }
    // Beyond this many texels around the bitmap the pattern's own tiling
    // takes over.
    constexpr double kMaxGrowth = 2048.0;
    // Starts as the bitmap alone, which is what remains when the matrix has no inverse.
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = bitmap->width;
    int32_t y1 = bitmap->height;
    const bool clipped = fill.type == 0x41 || fill.type == 0x43;
    double bounds[4] = {};
    if (texel_bounds(fill, paths, bounds)) {
        // One texel is added beyond the covered area for blending at the rim, and the picture
        // never becomes smaller than the bitmap. For a width of 64 and coverage from -3.2 to 70.5,
        // x0 is -5 and x1 is 72. The limits are applied in double, so that huge bounds fit an
        // int32_t by the time they are cast.
        x0 = int32_t(std::max(-kMaxGrowth, std::min(0.0, std::floor(bounds[0]) - 1.0)));
        y0 = int32_t(std::max(-kMaxGrowth, std::min(0.0, std::floor(bounds[1]) - 1.0)));
        x1 = int32_t(std::min(bitmap->width + kMaxGrowth, std::max(double(bitmap->width), std::ceil(bounds[2]) + 1.0)));
        y1 = int32_t(
            std::min(bitmap->height + kMaxGrowth, std::max(double(bitmap->height), std::ceil(bounds[3]) + 1.0)));
    }
    if (!clipped) {
        // Whole tiles, so that the pattern's own tiling carries on the
        // repetition beyond the picture.
        x0 = (x0 - bitmap->width + 1) / bitmap->width * bitmap->width;
        // Integer division drops the fraction towards zero, so the low side is shifted first to
        // round down and the high side to round up. With a size of 64, -5 becomes -64 and 72
        // becomes 128, while 0 and 64 stay.
        y0 = (y0 - bitmap->height + 1) / bitmap->height * bitmap->height;
        x1 = (x1 + bitmap->width - 1) / bitmap->width * bitmap->width;
        y1 = (y1 + bitmap->height - 1) / bitmap->height * bitmap->height;
    }
    const int32_t w = x1 - x0;
    const int32_t h = y1 - y0;
    std::vector<uint8_t> picture(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y) {
        // Clamping repeats the edge row. For tiling, the remainder of a negative number is
        // negative in C++, so the size is added and the remainder taken again: row -1 of 64
        // becomes 63.
        const int32_t sy = clipped ? std::clamp(y + y0, 0, bitmap->height - 1)
                                   : ((y + y0) % bitmap->height + bitmap->height) % bitmap->height;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = clipped ? std::clamp(x + x0, 0, bitmap->width - 1)
                                       : ((x + x0) % bitmap->width + bitmap->width) % bitmap->width;
            const uint8_t* from = bitmap->rgba.data() + (size_t(sy) * size_t(bitmap->width) + size_t(sx)) * 4;
            std::copy(from, from + 4, picture.begin() + std::ptrdiff_t((size_t(y) * size_t(w) + size_t(x)) * 4));
        }
    }
    const std::string uri = png_data_uri(w, h, picture);
    // Returns before an id is used up or anything is added to `defs`.
    if (uri.empty()) {
        return "fill=\"none\"";
    }
    // shape_svg passes the same counter as for gradients; the different first letter also keeps
    // the two kinds of id apart.
    const std::string id = "p" + std::to_string(patternCount++);
    const double* m = fill.matrix;
    // The grown picture's corner is texel (x0, y0): the offset goes into the
    // transform, so that the tile and its picture both start at 0.
    const std::string transform = "matrix(" + svg_number(m[0] / 20.0) + " " + svg_number(m[2] / 20.0) + " " +
                                  svg_number(m[1] / 20.0) + " " + svg_number(m[3] / 20.0) + " " +
                                  svg_number(m[4] / 20.0) + " " + svg_number(m[5] / 20.0) + ") translate(" +
                                  std::to_string(x0) + " " + std::to_string(y0) + ")";
    const bool hard = fill.type == 0x42 || fill.type == 0x43;
    defs += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + std::to_string(w) +
            "\" height=\"" + std::to_string(h) + "\" patternTransform=\"" + transform + "\"><image width=\"" +
            std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"" +
            (hard ? " image-rendering=\"optimizeSpeed\"" : "") + " href=\"" + uri + "\"/></pattern>";
    return "fill=\"url(#" + id + ")\"";
}

}  // namespace

// Takes an absolute end point; write_records works out the delta.
ShapeEdge line_to(int32_t x, int32_t y)
{
    ShapeEdge edge;
    edge.ax = x;
    edge.ay = y;
    return edge;
}

ShapeEdge curve_to(int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    ShapeEdge edge;
    edge.curve = true;
    edge.cx = cx;
    edge.cy = cy;
    edge.ax = x;
    edge.ay = y;
    return edge;
}

// The outline runs along y0 first and returns to its start with a fourth edge. With x0 < x1 and y0
// < y1 that is clockwise on screen, where y grows downwards. SWF takes fill0 as the left side of
// the direction of travel and fill1 as the right, so fill1 is the inside.
ShapePath rectangle_path(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fill0, int32_t fill1, int32_t line)
{
    ShapePath path;
    path.fill0 = fill0;
    path.fill1 = fill1;
    path.line = line;
    path.x = x0;
    path.y = y0;
    path.edges = {line_to(x1, y0), line_to(x1, y1), line_to(x0, y1), line_to(x0, y0)};
    return path;
}

// The caller picks the starting widths, which must hold the largest index used before any new
// styles. With widths of 0 the records carry no style indices.
std::vector<uint8_t> encode_shape_records(uint16_t code, const std::vector<ShapePath>& paths, int fillBits,
                                          int lineBits)
{
    BitWriter w;
    write_records(w, code, paths, fillBits, lineBits);
    return w.data();
}

std::vector<uint8_t> encode_shape(uint16_t code, uint16_t id, const ShapeDescription& shape)
{
    BitWriter w;
    w.u16(id);
    write_bounds(w, shape.bounds, shape.paths);
    // DefineShape4 has a second rectangle for the edges without their strokes, and a flag byte.
    // Both rectangles get the same box here.
    if (code == kDefineShape4) {
        write_bounds(w, shape.bounds, shape.paths);
        w.u8(0);
    }
    write_fills(w, code, shape.fills);
    write_lines(w, code, shape.lines);
    // Widths taken from the counts fit every valid index, so this call and the two style arrays
    // above must use the same lists.
    write_records(w, code, shape.paths, unsigned_bits(shape.fills.size()), unsigned_bits(shape.lines.size()));
    return w.data();
}

std::vector<uint8_t> encode_morph_shape(uint16_t code, uint16_t id, const MorphDescription& morph)
{
    BitWriter head;
    head.u16(id);
    write_bounds(head, morph.startBounds, morph.startPaths);
    write_bounds(head, morph.endBounds, morph.endPaths);
    // The later morph tag repeats both boxes for the edges alone, then has six reserved bits and
    // two stroke flags, of which the last (scaling strokes) is set.
    if (code == kDefineMorphShape2) {
        write_bounds(head, morph.startBounds, morph.startPaths);
        write_bounds(head, morph.endBounds, morph.endPaths);
        head.ub(0, 6);
        head.ub(0, 1);
        head.ub(1, 1);
        head.align();
    }
    // Everything up to the end edges, so the offset can be counted.
    BitWriter body;
    write_count(body, morph.startFills.size());
    for (size_t i = 0; i < morph.startFills.size(); ++i) {
        write_morph_fill(body, morph.startFills[i],
                         i < morph.endFills.size() ? morph.endFills[i] : morph.startFills[i]);
    }
    write_count(body, morph.startLines.size());
    for (size_t i = 0; i < morph.startLines.size(); ++i) {
        const ShapeLine& start = morph.startLines[i];
        // A start line without an end line is paired with itself and keeps its look. Extra end
        // lines are dropped, as the count comes from the start lines.
        const ShapeLine& end = i < morph.endLines.size() ? morph.endLines[i] : start;
        body.u16(start.width);
        body.u16(end.width);
        if (code == kDefineMorphShape2) {
            write_line_flags(body, start.hasFill);
            if (start.hasFill) {
                write_morph_fill(body, start.fill, end.fill);
                continue;
            }
        }
        write_color(body, start.color, true);
        write_color(body, end.color, true);
    }
    // Only the start edges carry style indices; they apply to the end edges as well.
    write_records(body, code, morph.startPaths, unsigned_bits(morph.startFills.size()),
                  unsigned_bits(morph.startLines.size()));
    const std::vector<uint8_t> before = body.data();
    std::vector<ShapePath> endPaths = morph.endPaths;
    // The end edges are pure geometry. Clearing `newStyles` matters most, because it would put
    // style arrays among the edges; the work is done on a copy because the description is const.
    for (ShapePath& path : endPaths) {
        path.fill0 = path.fill1 = path.line = 0;
        path.newStyles = false;
    }
    const std::vector<uint8_t> endEdges = encode_shape_records(code, endPaths, 0, 0);
    // The offset is counted from just after this field to the end edges, which is exactly the size
    // of `before`.
    head.u32(uint32_t(before.size()));
    head.bytes(before);
    head.bytes(endEdges);
    return head.data();
}

// A ratio of 0 gives the start shape and 1 the end shape. The number of fills, lines, paths and
// edges, and the style indices, come from the start side; what has no partner at the end keeps its
// start values.
ShapeDescription blend_morph(const MorphDescription& morph, double ratio)
{
    ShapeDescription shape;
    for (int i = 0; i < 4; ++i) {
        shape.bounds[i] = mix_int(morph.startBounds[i], morph.endBounds[i], ratio);
    }
    for (size_t i = 0; i < morph.startFills.size(); ++i) {
        const ShapeFill& a = morph.startFills[i];
        const ShapeFill& b = i < morph.endFills.size() ? morph.endFills[i] : a;
        ShapeFill fill = a;
        fill.color = mix_color(a.color, b.color, ratio);
        for (int k = 0; k < 6; ++k) {
            fill.matrix[k] = a.matrix[k] + (b.matrix[k] - a.matrix[k]) * ratio;
        }
        // Only stops present on both sides are blended; the rest stay as copied from the start
        // fill.
        for (size_t s = 0; s < fill.stops.size() && s < b.stops.size(); ++s) {
            fill.stops[s].ratio = uint8_t(mix_int(a.stops[s].ratio, b.stops[s].ratio, ratio));
            fill.stops[s].color = mix_color(a.stops[s].color, b.stops[s].color, ratio);
        }
        shape.fills.push_back(fill);
    }
    for (size_t i = 0; i < morph.startLines.size(); ++i) {
        const ShapeLine& a = morph.startLines[i];
        const ShapeLine& b = i < morph.endLines.size() ? morph.endLines[i] : a;
        ShapeLine line = a;
        line.width = uint16_t(mix_int(a.width, b.width, ratio));
        // A line painted by a fill is turned into a plain solid white one, and `hasFill` is
        // cleared so that the result needs only a colour.
        line.color = a.hasFill ? ShapeColor{255, 255, 255, 255} : mix_color(a.color, b.color, ratio);
        line.hasFill = false;
        shape.lines.push_back(line);
    }
    // The end edges are taken as one run across the end paths.
    std::vector<const ShapeEdge*> endEdges;
    // Kept in step with `endEdges`: entry i is the path that edge i came from, which gives the
    // start point to blend with.
    std::vector<const ShapePath*> endOwners;
    for (const ShapePath& path : morph.endPaths) {
        for (const ShapeEdge& edge : path.edges) {
            endEdges.push_back(&edge);
            endOwners.push_back(&path);
        }
    }
    // Not reset between paths. Start paths of 2 and 3 edges take end edges 0 to 1 and 2 to 4,
    // however the end side divides them.
    size_t walk = 0;
    for (const ShapePath& start : morph.startPaths) {
        ShapePath path = start;
        if (walk < endOwners.size()) {
            path.x = mix_int(start.x, endOwners[walk]->x, ratio);
            path.y = mix_int(start.y, endOwners[walk]->y, ratio);
        }
        for (size_t e = 0; e < path.edges.size() && walk < endEdges.size(); ++e, ++walk) {
            const ShapeEdge& a = start.edges[e];
            const ShapeEdge& b = *endEdges[walk];
            // A straight edge may be paired with a curve. It then acts as a curve whose control
            // point is its own end point, which still draws as a straight line. When both are
            // straight the blended control point is set but not used.
            const int32_t acx = a.curve ? a.cx : a.ax;
            const int32_t acy = a.curve ? a.cy : a.ay;
            const int32_t bcx = b.curve ? b.cx : b.ax;
            const int32_t bcy = b.curve ? b.cy : b.ay;
            path.edges[e].curve = a.curve || b.curve;
            path.edges[e].cx = mix_int(acx, bcx, ratio);
            path.edges[e].cy = mix_int(acy, bcy, ratio);
            path.edges[e].ax = mix_int(a.ax, b.ax, ratio);
            path.edges[e].ay = mix_int(a.ay, b.ay, ratio);
        }
        shape.paths.push_back(path);
    }
    return shape;
}

std::string shape_svg(const ShapeDescription& shape, int width, int height, const double matrix[6],
                      const ShapeColor& background, const std::vector<ShapeBitmap>& bitmaps)
{
    std::string defs;
    std::string body;
    int gradients = 0;
    // Each group of styles (the shape's, then each new set a path brings)
    // draws its fills, then its strokes.
    std::vector<std::vector<const ShapePath*>> groups(1);
    // These lists and `groups` share one index. They hold pointers into `shape`, which must stay
    // unchanged until the drawing is done.
    std::vector<const std::vector<ShapeFill>*> groupFills = {&shape.fills};
    std::vector<const std::vector<ShapeLine>*> groupLines = {&shape.lines};
    for (const ShapePath& path : shape.paths) {
        // The path that brings the styles is the first to use them, so the group is opened before
        // the path is added.
        if (path.newStyles) {
            groups.emplace_back();
            groupFills.push_back(&path.newFills);
            groupLines.push_back(&path.newLines);
        }
        groups.back().push_back(&path);
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<ShapeFill>& fills = *groupFills[g];
        const std::vector<ShapeLine>& lines = *groupLines[g];
        // Style indices count from 1, as 0 means none; hence the `s - 1` below.
        for (size_t s = 1; s <= fills.size(); ++s) {
            std::string d;
            std::vector<const ShapePath*> filled;
            for (const ShapePath* path : groups[g]) {
                // A path belongs to a fill if the fill lies on either side of it. All such
                // outlines go into one element, so that the even-odd rule can cut inner outlines
                // out as holes.
                if (size_t(path->fill0) == s || size_t(path->fill1) == s) {
                    d += svg_path_data(*path) + " Z ";
                    filled.push_back(path);
                }
            }
            // A style that no path uses adds neither an element nor a definition.
            if (!d.empty()) {
                const ShapeFill& fill = fills[s - 1];
                const std::string paint = is_bitmap(fill.type)
                                              ? svg_bitmap_paint(fill, filled, bitmaps, defs, gradients)
                                              : svg_paint(fill, defs, gradients);
                body += "<path fill-rule=\"evenodd\" " + paint + " d=\"" + d + "\"/>\n";
            }
        }
        for (const ShapePath* path : groups[g]) {
            // Skips paths without a line and indices past the end of the group's list, before the
            // list is read.
            if (path->line <= 0 || size_t(path->line) > lines.size()) {
                continue;
            }
            const ShapeLine& line = lines[size_t(path->line) - 1];
            body += "<path fill=\"none\" stroke=\"" + svg_color(line.color) + "\" stroke-opacity=\"" +
                    svg_number(line.color.a / 255.0) + "\" stroke-width=\"" + svg_number(line.width / 20.0) +
                    "\" stroke-linejoin=\"bevel\" stroke-linecap=\"butt\" d=\"" + svg_path_data(*path) + "\"/>\n";
        }
    }
    // The terms are not divided by 20 here, because the path data is already in pixels. The column
    // order is the same as for the fills.
    const std::string transform = "matrix(" + svg_number(matrix[0]) + " " + svg_number(matrix[2]) + " " +
                                  svg_number(matrix[1]) + " " + svg_number(matrix[3]) + " " + svg_number(matrix[4]) +
                                  " " + svg_number(matrix[5]) + ")";
    // The background rectangle stands outside the transformed group, so it covers the whole canvas
    // whatever the matrix is, and comes first so that the shape is drawn over it.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\">\n<defs>" + defs + "</defs>\n<rect width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" fill=\"" + svg_color(background) + "\"/>\n<g transform=\"" + transform +
           "\">\n" + body + "</g>\n</svg>\n";
}

}  // namespace swfwrite
