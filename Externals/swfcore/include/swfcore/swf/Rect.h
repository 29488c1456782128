#pragma once

namespace swfcore {

class Stream;

// An axis-aligned rectangle in pixels.
struct Rect {
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;

    // A RECT record: a 5-bit field width, then xMin, xMax, yMin, yMax in twips.
    void read(Stream& in);
    void expandToPoint(float x, float y);
    void lerp(const Rect& r0, const Rect& r1, float t);
    // Rectangles that only touch at an edge intersect.
    bool intersects(const Rect& other) const;
};

}  // namespace swfcore
