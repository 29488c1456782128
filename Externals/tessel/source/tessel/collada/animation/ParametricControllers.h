#pragma once

// The six parametric controller types over their checked data.
#include "tessel/collada/animation/IParametricController.h"
#include "tessel/core/loadBytes.h"

namespace tessel::collada {

// A float or an integer of checked controller data, `offset` bytes past `at`.
inline f32 loadParametricFloat(const u8* at, u32 offset)
{
    return core::loadBytes<f32>(at + offset);
}
inline s32 loadParametricInt(const u8* at, u32 offset)
{
    return core::loadBytes<s32>(at + offset);
}

// Resolves the offsets and counts of controller data against the bytes it
// lies in. The first failure is kept; every later read answers null.
class CParametricDataReader {
public:
    explicit CParametricDataReader(const SParametricData& data)
        : m_Begin(data.Image), m_Size(data.Image != nullptr ? data.Size : 0)
    {
    }

    // `size` bytes at `at` inside the data.
    bool inside(const u8* at, u64 size) const;
    // The record of `size` bytes at `at`, or null (failed).
    const u8* record(const u8* at, u32 size, const char* what);
    // `count` elements of `size` bytes where the offset at `field` points;
    // null (failed) when they leave the data or the count is negative. A
    // count of 0 answers the field itself (nothing is read through it).
    const u8* array(const u8* field, s64 count, u32 size, const char* what);
    s32 readS32(const u8* field) const;
    bool ok() const { return m_Failure == nullptr; }
    const char* failure() const { return m_Failure; }
    void fail(const char* what)
    {
        if (m_Failure == nullptr) {
            m_Failure = what;
        }
    }

private:
    const u8* m_Begin;
    u32 m_Size;
    const char* m_Failure = nullptr;
};

core::vector3df loadParametricVector(const u8* at);

class CParametricControllerLinear1D : public IParametricController {
public:
    CParametricControllerLinear1D(const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map,
                                  const SParametricData& data);
    s32 computeWeights(const core::vector3df& parameter, SParametricResult* results,
                       core::vector3df* clamped) const override;
    f32 toSpace(const core::vector3df& parameter) const { return parameter.dotProduct(m_Axis); }
    core::vector3df fromSpace(f32 x) const { return m_Axis * x; }

private:
    f32 position(s32 point) const;
    s32 key(s32 point) const;

    core::vector3df m_Axis;
    const u8* m_Points = nullptr;
    s32 m_Count = 0;
};

// The circular one-dimensional type: positions in [0, 1) around a plane,
// found through buckets of the segments between neighbouring points.
class CColladaParametricController1DBase : public IParametricController {
public:
    CColladaParametricController1DBase(const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map,
                                       const SParametricData& data);
    s32 computeWeights(const core::vector3df& parameter, SParametricResult* results,
                       core::vector3df* clamped) const override;
    f32 toSpace(const core::vector3df& parameter) const;
    core::vector3df fromSpace(f32 x) const;

private:
    f32 position(s32 point) const;
    s32 key(s32 point) const;

    core::vector3df m_Zero;
    core::vector3df m_Normal;
    core::vector3df m_Third;
    const u8* m_Points = nullptr;
    s32 m_Count = 0;
    const u8* m_Segments = nullptr;
    const u8* m_Buckets = nullptr;
    s32 m_BucketCount = 0;
    const u8* m_List = nullptr;
};

// What both two-dimensional types share: triangles with their key and row
// sets, boundary edges and grids.
class CParametricController2D : public IParametricController {
public:
    struct SLookup {
        const u8* Triangle = nullptr;
        f32 Weights[3] = {0, 0, 0};
    };

    // The grid coordinates of `parameter` in frame `frame`.
    virtual void toSpace(const core::vector3df& parameter, s32 frame, f32& x, f32& y) const = 0;
    virtual core::vector3df projectParameter(const core::vector3df& parameter) const = 0;

    // The located triangle of grid `frame` around `parameter`.
    bool lookup(s32 frame, const core::vector3df& parameter, SLookup& found) const;
    s32 keyWeights(const u8* triangle, const f32 weights[3], SParametricResult* results) const;
    core::vector3df point(const u8* triangle, s32 slot) const;

protected:
    CParametricController2D(s32 type, const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map,
                            const SParametricData& data);

    const u8* grid(s32 frame) const;

    core::vector3df m_Axes[2];
    const u8* m_Points = nullptr;
    const u8* m_Rows = nullptr;
    const u8* m_KeySets = nullptr;
    const u8* m_RowSets = nullptr;
    const u8* m_Triangles = nullptr;
    const u8* m_Boundary = nullptr;
    s32 m_BoundaryCount = 0;
    s32 m_FrameCount = 0;
    const u8* m_Grids = nullptr;
};

class CParametricControllerPlanar2D : public CParametricController2D {
public:
    CParametricControllerPlanar2D(const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map,
                                  const SParametricData& data);
    s32 computeWeights(const core::vector3df& parameter, SParametricResult* results,
                       core::vector3df* clamped) const override;
    void toSpace(const core::vector3df& parameter, s32 frame, f32& x, f32& y) const override;
    core::vector3df fromSpace(f32 x, f32 y) const { return m_Axes[0] * x + m_Axes[1] * y; }
    core::vector3df projectParameter(const core::vector3df& parameter) const override;
};

class CParametricControllerDirectional2D : public CParametricController2D {
public:
    CParametricControllerDirectional2D(const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map,
                                       const SParametricData& data);
    s32 computeWeights(const core::vector3df& parameter, SParametricResult* results,
                       core::vector3df* clamped) const override;
    void toSpace(const core::vector3df& parameter, s32 frame, f32& x, f32& y) const override;
    core::vector3df fromSpace(f32 x, f32 y, s32 frame) const;
    core::vector3df projectParameter(const core::vector3df& parameter) const override;

private:
    // The vertex weights of `point` (a direction) in the triangle's plane.
    void weightsAt(const u8* triangle, const core::vector3df& point, f32 weights[3]) const;
};

// What both three-dimensional types share: the tetrahedra and their grid.
class CParametricController3D : public IParametricController {
public:
    // The tetrahedron around `coordinates` and its four vertex weights.
    const u8* lookup(const core::vector3df& coordinates, f32 weights[4]) const;
    s32 keyWeights(const u8* tetrahedron, const f32 weights[4], SParametricResult* results) const;

protected:
    CParametricController3D(s32 type, const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map,
                            const SParametricData& data);

    core::vector3df m_Axes[3];
    const u8* m_Data = nullptr;
    const u8* m_KeySets = nullptr;
    const u8* m_Rows = nullptr;
    const u8* m_RowSets = nullptr;
    s32 m_N[3] = {0, 0, 0};
    const u8* m_Tetrahedra = nullptr;
    const u8* m_Cells = nullptr;
    const u8* m_List = nullptr;
};

class CParametricControllerCartesian3D : public CParametricController3D {
public:
    CParametricControllerCartesian3D(const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map,
                                     const SParametricData& data);
    s32 computeWeights(const core::vector3df& parameter, SParametricResult* results,
                       core::vector3df* clamped) const override;
};

class CParametricControllerCylindrical3D : public CParametricController3D {
public:
    CParametricControllerCylindrical3D(const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map,
                                       const SParametricData& data);
    s32 computeWeights(const core::vector3df& parameter, SParametricResult* results,
                       core::vector3df* clamped) const override;
    // (distance from the axis, angle in [-pi, pi], height).
    core::vector3df toSpace(const core::vector3df& parameter) const;
    core::vector3df fromSpace(const core::vector3df& coordinates) const;
};

}  // namespace tessel::collada
