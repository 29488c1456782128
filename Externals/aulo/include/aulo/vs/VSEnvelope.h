#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"

namespace aulo::vs {

// A curve of a layer that maps the engine speed or the load to a gain or a
// pitch factor, through points in increasing x.
class VSEnvelope {
public:
    static constexpr int32_t kInputRpm = 0;
    static constexpr int32_t kInputLoad = 1;
    static constexpr int32_t kOutputGain = 0;
    static constexpr int32_t kOutputPitch = 1;

    struct Point {
        // Governs the segment to the next point: 0 linear, 1 cosine; 2 and 3
        // are kept as read, anything else is -1.
        int32_t curve;
        float x;
        float y;
    };

    // `name` holds at most 31 characters and its NUL.
    VSEnvelope(const char* name, int32_t input, int32_t output);

    const char* GetName() const { return mName; }
    int32_t GetInput() const { return mInput; }
    int32_t GetOutput() const { return mOutput; }
    // False when memory is out.
    bool AddPoint(const Point& point) { return mPoints.Append(point); }
    // Takes the other's name, input, output and points; false when memory
    // is out.
    bool CopyFrom(const VSEnvelope& other);

    // The value at x: the first point's y before it, the last point's after
    // it, and between two points the curve of the first of them (linear,
    // cosine; other curves hold the first point's y).
    float Evaluate(float x) const;
    // The value at x, and in `minimum` the smallest value the envelope
    // passes through on the way from `previousX` to x; `exact` is cleared
    // when that minimum is a point in between rather than the value at x.
    float EvaluateWithMinimum(float x, float previousX, bool& exact, float& minimum) const;
    const RecordList<Point>& GetPoints() const { return mPoints; }

private:
    char mName[32] = {};
    int32_t mInput;
    int32_t mOutput;
    RecordList<Point> mPoints;
};

}  // namespace aulo::vs
