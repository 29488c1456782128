#pragma once

#include "tessel/core/vector3d.h"

namespace tessel::core {

// A triangle; the corner order decides the direction of its normal.
template <class T>
class triangle3d {
public:
    constexpr triangle3d() = default;
    constexpr triangle3d(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
        : pointA(a), pointB(b), pointC(c)
    {
    }

    constexpr bool operator==(const triangle3d& other) const = default;

    constexpr void set(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
    {
        pointA = a;
        pointB = b;
        pointC = c;
    }

    // Not normalised: its length is twice the area.
    constexpr vector3d<T> getNormal() const { return (pointB - pointA).crossProduct(pointC - pointA); }
    T getArea() const { return getNormal().getLength() / static_cast<T>(2); }

    // Whether a camera looking along lookDirection sees the front face.
    bool isFrontFacing(const vector3d<T>& lookDirection) const
    {
        vector3d<T> n = getNormal();
        n.normalize();
        return n.dotProduct(lookDirection) <= 0;
    }

    // The infinite line against the triangle's plane; lines within 1e-6 of
    // parallel (against the unit normal) miss.
    bool intersectPlaneWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect, vector3d<T>& out) const
    {
        vector3d<T> n = getNormal();
        n.normalize();
        const T t2 = n.dotProduct(lineVect);
        if (std::fabs(static_cast<f64>(t2)) <= static_cast<f64>(1e-6f))
            return false;
        const T d = n.dotProduct(pointA);
        const T t = -(n.dotProduct(linePoint) - d) / t2;
        out = linePoint + lineVect * t;
        return true;
    }

    // Same-side tests against the three edges; edges count as inside and the
    // point is not checked against the plane.
    bool isPointInside(const vector3d<T>& p) const
    {
        return isOnSameSide(p, pointA, pointB, pointC) && isOnSameSide(p, pointB, pointA, pointC) &&
               isOnSameSide(p, pointC, pointA, pointB);
    }

    // Out is written whenever the plane is hit, inside the triangle or not.
    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect, vector3d<T>& out) const
    {
        if (!intersectPlaneWithLine(linePoint, lineVect, out))
            return false;
        return isPointInside(out);
    }

    vector3d<T> pointA;
    vector3d<T> pointB;
    vector3d<T> pointC;

private:
    static bool isOnSameSide(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& a, const vector3d<T>& b)
    {
        const vector3d<T> edge = b - a;
        const vector3d<T> cp1 = edge.crossProduct(p1 - a);
        const vector3d<T> cp2 = edge.crossProduct(p2 - a);
        return cp1.dotProduct(cp2) >= 0;
    }
};

using triangle3df = triangle3d<f32>;

}  // namespace tessel::core
