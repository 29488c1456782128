#pragma once

#include "tessel/core/EIntersectionRelation3D.h"
#include "tessel/core/vector3d.h"

namespace tessel::core {

// The points p with Normal . p + D = 0. The normal is kept as given: only
// the tests that say so expect it to be unit length.
template <class T>
class plane3d {
public:
    constexpr plane3d() : Normal(0, 1, 0) {}
    constexpr plane3d(const vector3d<T>& point, const vector3d<T>& normal) : Normal(normal) { recalculateD(point); }
    constexpr plane3d(const vector3d<T>& normal, T d) : Normal(normal), D(d) {}
    constexpr plane3d(T nx, T ny, T nz, T d) : Normal(nx, ny, nz), D(d) {}
    // Through three points; the normal follows their winding and is unit length.
    plane3d(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c) { setPlane(a, b, c); }

    constexpr bool operator==(const plane3d& other) const = default;

    constexpr void setPlane(const vector3d<T>& point, const vector3d<T>& normal)
    {
        Normal = normal;
        recalculateD(point);
    }
    constexpr void setPlane(const vector3d<T>& normal, T d)
    {
        Normal = normal;
        D = d;
    }
    void setPlane(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
    {
        Normal = (b - a).crossProduct(c - a);
        Normal.normalize();
        recalculateD(a);
    }

    constexpr void recalculateD(const vector3d<T>& point) { D = -point.dotProduct(Normal); }
    constexpr vector3d<T> getMemberPoint() const { return Normal * -D; }

    // Signed distance for a unit normal: positive in front.
    constexpr T getDistanceTo(const vector3d<T>& point) const { return point.dotProduct(Normal) + D; }

    // Front when the point lies above the plane by more than the rounding
    // tolerance, back when below it, planar otherwise.
    EIntersectionRelation3D classifyPointRelation(const vector3d<T>& point) const
    {
        const T d = getDistanceTo(point);
        if (d < -static_cast<T>(ROUNDING_ERROR_f32))
            return ISREL3D_BACK;
        if (d > static_cast<T>(ROUNDING_ERROR_f32))
            return ISREL3D_FRONT;
        return ISREL3D_PLANAR;
    }

    // Whether a camera looking along lookDirection sees the front of the plane.
    constexpr bool isFrontFacing(const vector3d<T>& lookDirection) const
    {
        return Normal.dotProduct(lookDirection) <= 0;
    }

    // The infinite line through linePoint along lineVect; false with out
    // unchanged when the line is parallel (exactly, no tolerance).
    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect, vector3d<T>& out) const
    {
        const T t2 = Normal.dotProduct(lineVect);
        if (t2 == 0)
            return false;
        const T t = -(Normal.dotProduct(linePoint) + D) / t2;
        out = linePoint + lineVect * t;
        return true;
    }

    // For unit normals: false with the outputs unchanged when the planes are
    // parallel (|1 - k^2| < 1e-8, k the cosine between the normals).
    bool getPlaneIntersectionLine(const plane3d& other, vector3d<T>& outLinePoint, vector3d<T>& outLineVect) const
    {
        const T k = Normal.dotProduct(other.Normal);
        const T det = 1 - k * k;
        if (std::fabs(static_cast<f64>(det)) < 1e-8)
            return false;
        outLineVect = Normal.crossProduct(other.Normal);
        outLinePoint = Normal * ((k * other.D - D) / det) + other.Normal * ((k * D - other.D) / det);
        return true;
    }

    // The point common to three planes (unit normals for the first two);
    // false when the first two are parallel or their line is parallel to the third.
    bool getThreePlaneIntersection(const plane3d& second, const plane3d& third, vector3d<T>& outPoint) const
    {
        vector3d<T> linePoint;
        vector3d<T> lineVect;
        if (!getPlaneIntersectionLine(second, linePoint, lineVect))
            return false;
        return third.getIntersectionWithLine(linePoint, lineVect, outPoint);
    }

    vector3d<T> Normal;
    T D = 0;
};

using plane3df = plane3d<f32>;

}  // namespace tessel::core
