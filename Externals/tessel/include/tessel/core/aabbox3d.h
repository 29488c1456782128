#pragma once

#include <limits>

#include "tessel/core/EIntersectionRelation3D.h"
#include "tessel/core/line3d.h"
#include "tessel/core/plane3d.h"
#include "tessel/core/vector3d.h"

namespace tessel::core {

// An axis-aligned box. The empty box (MinEdge at the largest value, MaxEdge
// at its negative) becomes exactly the first point added to it.
template <class T>
class aabbox3d {
public:
    constexpr aabbox3d() : MinEdge(0, 0, 0), MaxEdge(1, 1, 1) {}
    constexpr aabbox3d(const vector3d<T>& minEdge, const vector3d<T>& maxEdge) : MinEdge(minEdge), MaxEdge(maxEdge) {}
    constexpr explicit aabbox3d(const vector3d<T>& point) : MinEdge(point), MaxEdge(point) {}
    constexpr aabbox3d(T minX, T minY, T minZ, T maxX, T maxY, T maxZ)
        : MinEdge(minX, minY, minZ), MaxEdge(maxX, maxY, maxZ)
    {
    }

    constexpr bool operator==(const aabbox3d& other) const = default;

    constexpr void setEmpty()
    {
        const T big = std::numeric_limits<T>::max();
        MinEdge.set(big, big, big);
        MaxEdge.set(-big, -big, -big);
    }

    // The box shrinks to a single point.
    constexpr void reset(T x, T y, T z)
    {
        MaxEdge.set(x, y, z);
        MinEdge = MaxEdge;
    }
    constexpr void reset(const vector3d<T>& point) { reset(point.X, point.Y, point.Z); }
    constexpr void reset(const aabbox3d& box) { *this = box; }

    // Maximum edges first, then minimum edges; a NaN coordinate changes nothing.
    constexpr void addInternalPoint(T x, T y, T z)
    {
        if (x > MaxEdge.X)
            MaxEdge.X = x;
        if (y > MaxEdge.Y)
            MaxEdge.Y = y;
        if (z > MaxEdge.Z)
            MaxEdge.Z = z;
        if (x < MinEdge.X)
            MinEdge.X = x;
        if (y < MinEdge.Y)
            MinEdge.Y = y;
        if (z < MinEdge.Z)
            MinEdge.Z = z;
    }
    constexpr void addInternalPoint(const vector3d<T>& p) { addInternalPoint(p.X, p.Y, p.Z); }
    constexpr void addInternalBox(const aabbox3d& box)
    {
        addInternalPoint(box.MaxEdge);
        addInternalPoint(box.MinEdge);
    }

    constexpr vector3d<T> getCenter() const { return (MinEdge + MaxEdge) / static_cast<T>(2); }
    constexpr vector3d<T> getExtent() const { return MaxEdge - MinEdge; }
    constexpr T getDiagonalSQ() const { return (MinEdge - MaxEdge).getLengthSQ(); }
    constexpr T getVolume() const
    {
        const vector3d<T> e = getExtent();
        return e.X * e.Y * e.Z;
    }

    // Whether MinEdge <= MaxEdge on every axis; an empty box is not valid.
    constexpr bool isValid() const
    {
        return MinEdge.X <= MaxEdge.X && MinEdge.Y <= MaxEdge.Y && MinEdge.Z <= MaxEdge.Z;
    }

    // Swaps coordinates so that MinEdge <= MaxEdge on every axis.
    constexpr void repair()
    {
        for (u32 i = 0; i < 3; ++i) {
            if (MinEdge[i] > MaxEdge[i]) {
                const T t = MinEdge[i];
                MinEdge[i] = MaxEdge[i];
                MaxEdge[i] = t;
            }
        }
    }

    // The eight corners: bit 2 of the index picks max X, bit 1 max Z, bit 0 max Y.
    constexpr void getEdges(vector3d<T>* edges) const
    {
        for (u32 i = 0; i < 8; ++i) {
            edges[i].set((i & 4) ? MaxEdge.X : MinEdge.X, (i & 1) ? MaxEdge.Y : MinEdge.Y,
                         (i & 2) ? MaxEdge.Z : MinEdge.Z);
        }
    }

    // Bounds included.
    constexpr bool isPointInside(const vector3d<T>& p) const
    {
        return p.X >= MinEdge.X && p.X <= MaxEdge.X && p.Y >= MinEdge.Y && p.Y <= MaxEdge.Y && p.Z >= MinEdge.Z &&
               p.Z <= MaxEdge.Z;
    }
    // Bounds excluded.
    constexpr bool isPointTotalInside(const vector3d<T>& p) const
    {
        return p.X > MinEdge.X && p.X < MaxEdge.X && p.Y > MinEdge.Y && p.Y < MaxEdge.Y && p.Z > MinEdge.Z &&
               p.Z < MaxEdge.Z;
    }

    // Overlapping or touching on every axis.
    constexpr bool intersectsWithBox(const aabbox3d& other) const
    {
        return MinEdge.X <= other.MaxEdge.X && MinEdge.Y <= other.MaxEdge.Y && MinEdge.Z <= other.MaxEdge.Z &&
               MaxEdge.X >= other.MinEdge.X && MaxEdge.Y >= other.MinEdge.Y && MaxEdge.Z >= other.MinEdge.Z;
    }

    // Whether this box lies inside the other one, faces included.
    constexpr bool isFullInside(const aabbox3d& other) const
    {
        return MinEdge.X >= other.MinEdge.X && MinEdge.Y >= other.MinEdge.Y && MinEdge.Z >= other.MinEdge.Z &&
               MaxEdge.X <= other.MaxEdge.X && MaxEdge.Y <= other.MaxEdge.Y && MaxEdge.Z <= other.MaxEdge.Z;
    }

    // 1 when this box is fully inside the other, else 2 when they intersect,
    // else 0.
    constexpr s32 classify(const aabbox3d& other) const
    {
        if (isFullInside(other))
            return 1;
        return intersectsWithBox(other) ? 2 : 0;
    }

    // Front or back when the whole box lies on that side of the plane (faces
    // touching it included), clipped when the plane cuts it.
    constexpr EIntersectionRelation3D classifyPlaneRelation(const plane3d<T>& plane) const
    {
        vector3d<T> nearPoint(MaxEdge);
        vector3d<T> farPoint(MinEdge);
        for (u32 i = 0; i < 3; ++i) {
            if (plane.Normal[i] > 0) {
                nearPoint[i] = MinEdge[i];
                farPoint[i] = MaxEdge[i];
            }
        }
        if (plane.Normal.dotProduct(nearPoint) + plane.D >= 0)
            return ISREL3D_FRONT;
        if (plane.Normal.dotProduct(farPoint) + plane.D <= 0)
            return ISREL3D_BACK;
        return ISREL3D_CLIPPED;
    }

    // Whether the segment meets the box; touching a face counts.
    bool intersectsWithLine(const line3d<T>& line) const
    {
        T tmin = 0;
        T tmax = 1;
        for (u32 axis = 0; axis < 3; ++axis) {
            const T lo = MinEdge[axis];
            const T hi = MaxEdge[axis];
            const T s = line.start[axis];
            const T e = line.end[axis];
            const T d = e - s;
            T tIn = 0;
            T tOut = 1;
            if (e > s) {
                if (hi < s || e < lo)
                    return false;
                if (s < lo)
                    tIn = (lo - s) / d;
                if (e > hi)
                    tOut = (hi - s) / d;
            } else {
                if (hi < e || s < lo)
                    return false;
                if (s > hi)
                    tIn = (hi - s) / d;
                if (e < lo)
                    tOut = (lo - s) / d;
            }
            tmin = max_(tmin, tIn);
            tmax = min_(tmax, tOut);
            if (tmin > tmax)
                return false;
        }
        return true;
    }

    vector3d<T> MinEdge;
    vector3d<T> MaxEdge;
};

using aabbox3df = aabbox3d<f32>;

}  // namespace tessel::core
