#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zktest {

// A colour the window tests look for, alpha aside.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

inline bool operator==(const Rgb& a, const Rgb& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// `top` drawn with `alpha` (0 to 255) over the opaque `below`, rounded as
// the blend of an 8-bit window does.
inline Rgb Over(const Rgb& top, int alpha, const Rgb& below)
{
    const auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b)};
}

// A box of window pixels: [left, top, right, bottom).
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    int Area() const { return Width() * Height(); }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Overlaps(const Box& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    // The part of the box inside a window of `width` x `height`.
    Box Inside(int width, int height) const
    {
        return Box{std::max(0, left), std::max(0, top), std::min(width, right), std::min(height, bottom)};
    }
};

// Pixels of one colour inside a box and anywhere outside it.
struct Counted {
    int inside = 0;
    int outside = 0;
};

// A window read back: RGB rows, top row first, three bytes a pixel.
struct RgbFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // Whether the frame holds all its pixels: false when nothing was read.
    bool Complete() const { return width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height) * 3; }
    Box Whole() const { return Box{0, 0, width, height}; }
    const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    // Whether every channel of the pixel is within `tolerance` of `colour`.
    bool Near(int x, int y, const Rgb& colour, int tolerance) const
    {
        const uint8_t* p = At(x, y);
        return std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
               std::abs(p[2] - colour.b) <= tolerance;
    }
    // The pixel in words, "r g b", for failure messages.
    std::string Show(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
    // The pixels of the box (kept inside the frame) near the colour.
    int Count(const Box& box, const Rgb& colour, int tolerance) const
    {
        const Box in = box.Inside(width, height);
        int count = 0;
        for (int y = in.top; y < in.bottom; ++y) {
            for (int x = in.left; x < in.right; ++x) {
                count += Near(x, y, colour, tolerance) ? 1 : 0;
            }
        }
        return count;
    }
    // The pixels near the colour inside the box and outside it.
    Counted CountAround(const Box& box, const Rgb& colour, int tolerance) const
    {
        Counted counted;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (Near(x, y, colour, tolerance)) {
                    (box.Contains(x, y) ? counted.inside : counted.outside) += 1;
                }
            }
        }
        return counted;
    }
};

}  // namespace zktest
