// The planar and directional two-dimensional parametric controllers.
#include <cmath>

#include "ParametricControllers.h"
#include "tessel/collada/animation/ParametricControllerLayout.h"
#include "tessel/core/loadBytes.h"

namespace tessel::collada {

namespace {

namespace pkg = res::package;

// Turns a parameter into weighted keys by finding the triangle around it and mixing the weight
// rows of its three corners. The base constructor checks the indices that link the records, so
// lookup, point and keyWeights follow them without further tests. computeWeights first asks lookup
// for a triangle in a grid; when none holds the parameter, it takes the nearest place on a
// boundary edge instead. The planar type uses one grid, the directional type one grid per
// projection frame, tried in order. Rejected data leaves no grids and no edges, so the answer is 0
// keys.
constexpr f32 FarAway2D = 3.4028235e38f;

// D[i] leads from the origin to the plane of frame i, one unit away; E1[i] and E2[i] are the two
// directions in which toSpace measures on that plane.
struct SProjectionFrames {
    core::vector3df D[pkg::ProjectionFrameCount];
    core::vector3df E1[pkg::ProjectionFrameCount];
    core::vector3df E2[pkg::ProjectionFrameCount];
};

// The frames are built by the first caller and shared afterwards; C++ makes the initialization of
// a local static happen once even when several threads arrive together.
const SProjectionFrames& projectionFrames()
{
    static const SProjectionFrames frames = [] {
        SProjectionFrames f;
        for (s32 i = 0; i < pkg::ProjectionFrameCount; ++i) {
            // Unit length matters here: toSpace subtracts D from a point whose dot product with D
            // is 1, and the rest lies in the frame's plane only if D dot D is 1 as well.
            f.D[i] =
                core::vector3df(pkg::ProjectionFrameD[i][0], pkg::ProjectionFrameD[i][1], pkg::ProjectionFrameD[i][2])
                    .normalize();
            f.E1[i] = core::vector3df(pkg::ProjectionFrameE1[i][0], pkg::ProjectionFrameE1[i][1],
                                      pkg::ProjectionFrameE1[i][2])
                          .normalize();
            // The order of the product fixes the sign of y in toSpace and fromSpace. E2 has unit
            // length as long as the table keeps E1 at right angles to D.
            f.E2[i] = f.D[i].crossProduct(f.E1[i]);
        }
        return f;
    }();
    return frames;
}

}  // namespace

// Resolves the arrays first, then walks the records to check each index against the count it
// refers to. The order matters, since the walks read through the arrays and their loops run only
// while the reader has not failed.
CParametricController2D::CParametricController2D(s32 type, const char* name,
                                                 const boost::intrusive_ptr<IAnimationClipMap>& map,
                                                 const SParametricData& data)
    : IParametricController(type, name, map)
{
    CParametricDataReader reader(data);
    const u8* record = reader.record(data.Data, pkg::Data2DSize, "the data leaves the file");
    // Keeps a failed record from being used for pointer arithmetic: every field is then null and
    // the reader has already stored the failure.
    const auto field = [&](u32 offset) { return record != nullptr ? record + offset : nullptr; };
    const s32 points = reader.readS32(field(pkg::Data2DPointCount));
    const s32 rows = reader.readS32(field(pkg::Data2DRowCount));
    const s32 keySets = reader.readS32(field(pkg::Data2DKeySetCount));
    const s32 rowSets = reader.readS32(field(pkg::Data2DRowSetCount));
    const s32 triangles = reader.readS32(field(pkg::Data2DTriangleCount));
    m_BoundaryCount = reader.readS32(field(pkg::Data2DBoundaryCount));
    // The planar type takes one grid without reading a frame count, and the axes are read for that
    // type alone; the directional type gets its directions from the projection frames.
    m_FrameCount = type == EPCT_PLANAR_2D ? 1 : reader.readS32(field(pkg::Data2DFrameCount));
    const u8* axes =
        type == EPCT_PLANAR_2D ? reader.array(field(pkg::Data2DAxes), 1, 24, "axes outside the file") : nullptr;
    m_Points = reader.array(field(pkg::Data2DPoints), points, 12, "points outside the file");
    m_Rows = reader.array(field(pkg::Data2DRows), rows, 12, "weight rows outside the file");
    m_KeySets = reader.array(field(pkg::Data2DKeySets), keySets, 12, "key sets outside the file");
    m_RowSets = reader.array(field(pkg::Data2DRowSets), rowSets, 12, "row sets outside the file");
    m_Triangles = reader.array(field(pkg::Data2DTriangles), triangles, pkg::TriangleSize, "triangles outside the file");
    m_Boundary =
        reader.array(field(pkg::Data2DBoundary), m_BoundaryCount, pkg::BoundaryEdgeSize, "edges outside the file");
    // The frame number also indexes the arrays of SProjectionFrames in computeWeights, so a larger
    // count would read past their ends and not just past the grids.
    if (m_FrameCount < 0 || m_FrameCount > pkg::ProjectionFrameCount) {
        reader.fail("a frame count outside the projection frames");
    }
    m_Grids = reader.array(field(pkg::Data2DGrids), m_FrameCount, pkg::Grid2DSize, "grids outside the file");

    // A row set is three row numbers of 4 bytes, one per triangle corner. keyWeights turns them
    // into addresses with no test of its own.
    for (s32 s = 0; reader.ok() && s < rowSets; ++s) {
        for (u32 j = 0; j < 3; ++j) {
            const s32 row = loadParametricInt(m_RowSets, 12 * static_cast<u32>(s) + 4 * j);
            if (row < 0 || row >= rows) {
                reader.fail("a row set names a row past the rows");
            }
        }
    }
    // A triangle starts with its key set and row set at bytes 0 and 4, followed by three point
    // numbers at 8, 12 and 16, which point() reads by slot.
    for (s32 t = 0; reader.ok() && t < triangles; ++t) {
        const u8* triangle = m_Triangles + pkg::TriangleSize * static_cast<u32>(t);
        const s32 keySet = loadParametricInt(triangle, 0);
        const s32 rowSet = loadParametricInt(triangle, 4);
        if (keySet < 0 || keySet >= keySets || rowSet < 0 || rowSet >= rowSets) {
            reader.fail("a triangle names a key set or row set past them");
        }
        for (u32 v = 0; v < 3; ++v) {
            const s32 point = loadParametricInt(triangle, 8 + 4 * v);
            if (point < 0 || point >= points) {
                reader.fail("a triangle names a point past the points");
            }
        }
    }
    for (s32 e = 0; reader.ok() && e < m_BoundaryCount; ++e) {
        const u8* edge = m_Boundary + pkg::BoundaryEdgeSize * static_cast<u32>(e);
        const s32 triangle = loadParametricInt(edge, 0);
        const s32 a = loadParametricInt(edge, 4);
        const s32 b = loadParametricInt(edge, 8);
        // Edge ends are slots 0 to 2 of the triangle, not point numbers. computeWeights uses them
        // directly as indices into its three weights.
        if (triangle < 0 || triangle >= triangles || a < 0 || a > 2 || b < 0 || b > 2) {
            reader.fail("a boundary edge names a triangle or slot past them");
        }
    }
    for (s32 g = 0; reader.ok() && g < m_FrameCount; ++g) {
        const u8* grid = m_Grids + pkg::Grid2DSize * static_cast<u32>(g);
        const s32 located = loadParametricInt(grid, pkg::Grid2DLocatedCount);
        const s32 cells = loadParametricInt(grid, pkg::Grid2DCellCount);
        // lookup makes the same test and answers false before it reads anything else of such a
        // grid, so its other fields may stay unchecked. The two tests must stay in step.
        if (located == 0 || cells == 0) {
            continue;
        }
        const s32 nx = loadParametricInt(grid, pkg::Grid2DNx);
        const s32 ny = loadParametricInt(grid, pkg::Grid2DNy);
        const s32 listed = loadParametricInt(grid, pkg::Grid2DListCount);
        // Multiplied as s64 because two counts of 65536 already give 2^32, which an s32 cannot
        // hold. A grid may list more cells than nx * ny, but not fewer, as lookup computes cell
        // numbers up to nx * ny - 1.
        if (nx <= 0 || ny <= 0 || static_cast<s64>(nx) * ny > cells) {
            reader.fail("a grid has more cells than it lists");
        }
        const u8* locatedAt =
            reader.array(grid + pkg::Grid2DLocated, located, pkg::LocatedTriangleSize, "located triangles outside");
        const u8* cellAt = reader.array(grid + pkg::Grid2DCells, cells, pkg::CellSize, "cells outside the file");
        const u8* listAt = reader.array(grid + pkg::Grid2DList, listed, 2, "cell list outside the file");
        // Finding a triangle takes three hops: a cell names a range of the list, the list names
        // located triangles, and a located triangle names the real one. This loop and the next two
        // check one hop each.
        for (s32 l = 0; reader.ok() && l < located; ++l) {
            const s32 triangle = loadParametricInt(locatedAt, pkg::LocatedTriangleSize * static_cast<u32>(l));
            if (triangle < 0 || triangle >= triangles) {
                reader.fail("a located triangle names a triangle past the triangles");
            }
        }
        for (s32 c = 0; reader.ok() && c < cells; ++c) {
            // Widened to s64 so that the sum of two large values cannot wrap around and pass the
            // comparison with the list count.
            const s64 first = loadParametricInt(cellAt, pkg::CellSize * static_cast<u32>(c));
            const s64 count = loadParametricInt(cellAt, pkg::CellSize * static_cast<u32>(c) + 4);
            if (first < 0 || count < 0 || first + count > listed) {
                reader.fail("a cell leaves the cell list");
            }
        }
        for (s32 i = 0; reader.ok() && i < listed; ++i) {
            if (core::loadBytes<u16>(listAt + 2 * static_cast<u32>(i)) >= located) {
                reader.fail("the cell list names a located triangle past them");
            }
        }
    }
    // Some array pointers may be null at this point. With both counts at zero, grid() answers null
    // for every frame and the edge loops do not run, so the pointers are not followed.
    if (!reader.ok()) {
        m_BoundaryCount = 0;
        m_FrameCount = 0;
        reject(reader.failure());
        return;
    }
    if (axes != nullptr) {
        m_Axes[0] = loadParametricVector(axes);
        m_Axes[1] = loadParametricVector(axes + 12);
    }
}

// Null for a frame out of range, which includes every frame of rejected data; lookup relies on
// that as its first test.
const u8* CParametricController2D::grid(s32 frame) const
{
    return frame >= 0 && frame < m_FrameCount ? m_Grids + pkg::Grid2DSize * static_cast<u32>(frame) : nullptr;
}

core::vector3df CParametricController2D::point(const u8* triangle, s32 slot) const
{
    const s32 index = loadParametricInt(triangle, 8 + 4 * static_cast<u32>(slot));
    return loadParametricVector(m_Points + 12 * static_cast<u32>(index));
}

// Answers false when the parameter is outside the grid or in a cell where no triangle holds it;
// `found` is then left as it was. On success the weights belong to the triangle's corners in slot
// order and may be as low as -Epsilon.
bool CParametricController2D::lookup(s32 frame, const core::vector3df& parameter, SLookup& found) const
{
    const u8* g = grid(frame);
    if (g == nullptr || loadParametricInt(g, pkg::Grid2DLocatedCount) == 0 ||
        loadParametricInt(g, pkg::Grid2DCellCount) == 0) {
        return false;
    }
    f32 x = 0.0f;
    f32 y = 0.0f;
    toSpace(parameter, frame, x, y);
    const f32 dx = x - loadParametricFloat(g, pkg::Grid2DOrigin);
    const f32 dy = y - loadParametricFloat(g, pkg::Grid2DOrigin + 4);
    if (dx < 0.0f || dy < 0.0f) {
        return false;
    }
    const s32 nx = loadParametricInt(g, pkg::Grid2DNx);
    const s32 ny = loadParametricInt(g, pkg::Grid2DNy);
    // Compared as floats first: a zero or negative cell size or a huge
    // parameter must not reach the integer conversion.
    const f32 fx = dx / loadParametricFloat(g, pkg::Grid2DCellSize);
    const f32 fy = dy / loadParametricFloat(g, pkg::Grid2DCellSize + 4);
    if (!(fx >= 0.0f && fx < static_cast<f32>(nx)) || !(fy >= 0.0f && fy < static_cast<f32>(ny))) {
        return false;
    }
    const auto ix = static_cast<s32>(fx);
    const auto iy = static_cast<s32>(fy);
    if (ix >= nx || iy >= ny) {
        return false;
    }
    // The cell number comes from the cell size, but the weight equations are written in fractions
    // of the grid's extent, so the offset is divided a second time by another divisor.
    const f32 u = dx / loadParametricFloat(g, pkg::Grid2DExtent);
    const f32 v = dy / loadParametricFloat(g, pkg::Grid2DExtent + 4);
    // The stored offsets count from the field that holds them, hence the field's own address in
    // each sum. Cells lie row by row: with nx = 4, ix = 1 and iy = 2 the cell is 2 * 4 + 1 = 9.
    const u8* cell = g + pkg::Grid2DCells + core::loadBytes<s32>(g + pkg::Grid2DCells) +
                     pkg::CellSize * static_cast<u32>(iy * nx + ix);
    const u8* list = g + pkg::Grid2DList + core::loadBytes<s32>(g + pkg::Grid2DList);
    const u8* located = g + pkg::Grid2DLocated + core::loadBytes<s32>(g + pkg::Grid2DLocated);
    const s32 first = loadParametricInt(cell, 0);
    const s32 count = loadParametricInt(cell, 4);
    for (s32 i = first; i < first + count; ++i) {
        const u8* entry = located + pkg::LocatedTriangleSize * core::loadBytes<u16>(list + 2 * static_cast<u32>(i));
        f32 b[3];
        bool inside = true;
        for (u32 j = 0; j < 3; ++j) {
            // Each weight is a linear function of u and v: a constant at byte 4, a slope along u
            // at 16 and a slope along v at 28, with three floats in each group.
            b[j] = loadParametricFloat(entry, 4 + 4 * j) + u * loadParametricFloat(entry, 16 + 4 * j) +
                   v * loadParametricFloat(entry, 28 + 4 * j);
            // The tolerance keeps a point on an edge shared by two triangles from being refused by
            // both through rounding. The first match in list order wins.
            inside = inside && b[j] >= -Epsilon;
        }
        if (inside) {
            found.Triangle = m_Triangles + pkg::TriangleSize * static_cast<u32>(loadParametricInt(entry, 0));
            found.Weights[0] = b[0];
            found.Weights[1] = b[1];
            found.Weights[2] = b[2];
            return true;
        }
    }
    return false;
}

// Multiplies the corner weights by the three rows, giving one weight per key, and merges equal
// keys. With weights {0.5, 0.5, 0}, rows {1, 0, 0} and {0, 1, 0} for the first two corners and
// keys {7, 7, 9}, key 7 is entered with 0.5, raised to 1, and key 9 is dropped for its weight of
// 0; the answer is 1. `results` needs room for three entries.
s32 CParametricController2D::keyWeights(const u8* triangle, const f32 weights[3], SParametricResult* results) const
{
    const u8* keys = m_KeySets + 12 * static_cast<u32>(loadParametricInt(triangle, 0));
    const u8* rowSet = m_RowSets + 12 * static_cast<u32>(loadParametricInt(triangle, 4));
    const u8* rows[3];
    for (u32 i = 0; i < 3; ++i) {
        rows[i] = m_Rows + 12 * static_cast<u32>(loadParametricInt(rowSet, 4 * i));
    }
    s32 n = 0;
    for (u32 j = 0; j < 3; ++j) {
        const f32 w = weights[0] * loadParametricFloat(rows[0], 4 * j) +
                      weights[1] * loadParametricFloat(rows[1], 4 * j) +
                      weights[2] * loadParametricFloat(rows[2], 4 * j);
        const s32 key = loadParametricInt(keys, 4 * j);
        s32 existing = 0;
        while (existing < n && results[existing].Key != key) {
            ++existing;
        }
        // Looked up before the Epsilon test, so that a small share of a key already present is
        // added and not lost.
        if (existing < n) {
            results[existing].Weight += w;
        } else if (std::fabs(w) > Epsilon) {
            results[n++] = {key, w};
        }
    }
    return n;
}

// ---- Planar ----

CParametricControllerPlanar2D::CParametricControllerPlanar2D(const char* name,
                                                             const boost::intrusive_ptr<IAnimationClipMap>& map,
                                                             const SParametricData& data)
    : CParametricController2D(EPCT_PLANAR_2D, name, map, data)
{
}

void CParametricControllerPlanar2D::toSpace(const core::vector3df& parameter, s32 /*frame*/, f32& x, f32& y) const
{
    x = m_Axes[0].dotProduct(parameter);
    y = m_Axes[1].dotProduct(parameter);
}

// Going to grid coordinates and back drops whatever part of the parameter the two axes do not
// cover. With perpendicular unit axes this is the nearest point of their plane.
core::vector3df CParametricControllerPlanar2D::projectParameter(const core::vector3df& parameter) const
{
    f32 x = 0.0f;
    f32 y = 0.0f;
    toSpace(parameter, 0, x, y);
    return fromSpace(x, y);
}

// `clamped` receives the parameter itself when a triangle holds it, otherwise the nearest boundary
// point. It is not written when there is no edge to fall back on and the answer is 0.
s32 CParametricControllerPlanar2D::computeWeights(const core::vector3df& parameter, SParametricResult* results,
                                                  core::vector3df* clamped) const
{
    SLookup found;
    if (lookup(0, parameter, found)) {
        if (clamped != nullptr) {
            *clamped = parameter;
        }
        return keyWeights(found.Triangle, found.Weights, results);
    }
    const core::vector3df p = projectParameter(parameter);
    // The largest finite float, so the first edge at a smaller distance replaces it. The strict
    // comparison below keeps the earlier of two equally near edges.
    f32 best = FarAway2D;
    const u8* winner = nullptr;
    f32 winnerT = 0.0f;
    for (s32 e = 0; e < m_BoundaryCount; ++e) {
        const u8* edge = m_Boundary + pkg::BoundaryEdgeSize * static_cast<u32>(e);
        const u8* triangle = m_Triangles + pkg::TriangleSize * static_cast<u32>(loadParametricInt(edge, 0));
        const core::vector3df a = point(triangle, loadParametricInt(edge, 4));
        const core::vector3df b = point(triangle, loadParametricInt(edge, 8));
        const core::vector3df ab = b - a;
        // The position of p along the edge, 0 at a and 1 at b. For a = (0, 0, 0), b = (4, 0, 0)
        // and p = (1, -2, 0) it is 4 / 16 = 0.25, so the nearest point is (1, 0, 0) at a squared
        // distance of 4, and the ends weigh 0.75 and 0.25.
        const f32 t = (p - a).dotProduct(ab) / ab.getLengthSQ();
        const core::vector3df nearest = t <= 0.0f ? a : (t >= 1.0f ? b : a + ab * t);
        const f32 distance = (p - nearest).getLengthSQ();
        if (distance < best) {
            best = distance;
            winner = edge;
            winnerT = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        }
    }
    if (winner == nullptr) {
        return 0;
    }
    const u8* triangle = m_Triangles + pkg::TriangleSize * static_cast<u32>(loadParametricInt(winner, 0));
    const s32 slotA = loadParametricInt(winner, 4);
    const s32 slotB = loadParametricInt(winner, 8);
    f32 weights[3] = {0.0f, 0.0f, 0.0f};
    weights[slotA] = 1.0f - winnerT;
    // Added and not assigned, so an edge whose two slots are equal still ends with a total weight
    // of 1. The corner opposite the edge keeps 0.
    weights[slotB] += winnerT;
    if (clamped != nullptr) {
        *clamped = point(triangle, slotA) * (1.0f - winnerT) + point(triangle, slotB) * winnerT;
    }
    return keyWeights(triangle, weights, results);
}

// ---- Directional ----

CParametricControllerDirectional2D::CParametricControllerDirectional2D(
    const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map, const SParametricData& data)
    : CParametricController2D(EPCT_DIRECTIONAL_2D, name, map, data)
{
}

// Stretches the parameter until it meets the plane of the frame, then measures from the plane's
// centre. The dot product with D must be positive: zero would divide by zero, and a negative one
// would map the opposite direction to the same place. With D = (0, 0, 1) and E1 = (1, 0, 0), (1,
// 0, 2) becomes (0.5, 0, 1) and gives x = 0.5, y = 0.
void CParametricControllerDirectional2D::toSpace(const core::vector3df& parameter, s32 frame, f32& x, f32& y) const
{
    const SProjectionFrames& frames = projectionFrames();
    const s32 i = frame >= 0 && frame < pkg::ProjectionFrameCount ? frame : 0;
    const core::vector3df q = parameter / frames.D[i].dotProduct(parameter) - frames.D[i];
    x = q.dotProduct(frames.E1[i]);
    y = q.dotProduct(frames.E2[i]);
}

// Reverses toSpace except for the length, which the projection has discarded; the answer is a unit
// direction.
core::vector3df CParametricControllerDirectional2D::fromSpace(f32 x, f32 y, s32 frame) const
{
    const SProjectionFrames& frames = projectionFrames();
    const s32 i = frame >= 0 && frame < pkg::ProjectionFrameCount ? frame : 0;
    return (frames.D[i] + frames.E1[i] * x + frames.E2[i] * y).normalize();
}

core::vector3df CParametricControllerDirectional2D::projectParameter(const core::vector3df& parameter) const
{
    // A zero vector has no direction to normalize, so a fixed one stands in for it and the edge
    // search still gets a unit vector.
    if (parameter.getLengthSQ() == 0.0f) {
        return {1.0f, 0.0f, 0.0f};
    }
    core::vector3df p = parameter;
    return p.normalize();
}

// Extends the direction to the triangle's plane and solves for the corner weights there. The
// direction's length cancels out, but it must not run parallel to the plane.
void CParametricControllerDirectional2D::weightsAt(const u8* triangle, const core::vector3df& direction,
                                                   f32 weights[3]) const
{
    const core::vector3df a = point(triangle, 0);
    const core::vector3df b = point(triangle, 1);
    const core::vector3df c = point(triangle, 2);
    core::vector3df e1 = b - a;
    e1.normalize();
    // With this order of factors, e2 = e1 x n points from the edge ab towards c, which gives a
    // right-angled pair of axes in the triangle's plane.
    core::vector3df n = (c - a).crossProduct(e1);
    n.normalize();
    const core::vector3df e2 = e1.crossProduct(n);
    // For a = (0, 0, 1), b = (1, 0, 1), c = (0, 1, 1) and direction (0.5, 1, 2), the factor is 0.5
    // and x is (0.25, 0.5, 1); the weights come out as 0.25, 0.25 and 0.5.
    const core::vector3df x = direction * (n.dotProduct(a) / n.dotProduct(direction));
    const f32 ax = e1.dotProduct(a);
    const f32 ay = e2.dotProduct(a);
    const f32 bx = e1.dotProduct(b) - ax;
    const f32 by = e2.dotProduct(b) - ay;
    const f32 cx = e1.dotProduct(c) - ax;
    const f32 cy = e2.dotProduct(c) - ay;
    const f32 px = e1.dotProduct(x) - ax;
    const f32 py = e2.dotProduct(x) - ay;
    // Cramer's rule for p = lb * b + lc * c, with a as the origin. The weight of a is what remains
    // to 1, so the three sum to 1 up to rounding.
    const f32 determinant = bx * cy - by * cx;
    const f32 lb = (px * cy - py * cx) / determinant;
    const f32 lc = (bx * py - by * px) / determinant;
    weights[0] = 1.0f - lb - lc;
    weights[1] = lb;
    weights[2] = lc;
}

s32 CParametricControllerDirectional2D::computeWeights(const core::vector3df& parameter, SParametricResult* results,
                                                       core::vector3df* clamped) const
{
    const SProjectionFrames& frames = projectionFrames();
    for (s32 i = 0; i < m_FrameCount; ++i) {
        SLookup found;
        // The sign test must come before lookup, whose toSpace divides by this dot product. A zero
        // parameter fails it in every frame and goes on to the edges.
        if (!(frames.D[i].dotProduct(parameter) > 0.0f) || !lookup(i, parameter, found)) {
            continue;
        }
        if (clamped != nullptr) {
            *clamped = parameter;
        }
        f32 weights[3];
        // The weights from lookup are not used: they hold in the plane of the frame, and a
        // projection through the origin does not keep such ratios in the triangle's own plane.
        weightsAt(found.Triangle, parameter, weights);
        return keyWeights(found.Triangle, weights, results);
    }
    const core::vector3df p = projectParameter(parameter);
    f32 best = FarAway2D;
    const u8* winner = nullptr;
    core::vector3df winnerPoint;
    for (s32 e = 0; e < m_BoundaryCount; ++e) {
        const u8* edge = m_Boundary + pkg::BoundaryEdgeSize * static_cast<u32>(e);
        const u8* triangle = m_Triangles + pkg::TriangleSize * static_cast<u32>(loadParametricInt(edge, 0));
        const core::vector3df a = point(triangle, loadParametricInt(edge, 4));
        const core::vector3df b = point(triangle, loadParametricInt(edge, 8));
        // Treats the edge as an arc on the unit sphere. n is the normal of the plane through the
        // origin and both ends, and removing p's part along n, then normalizing, gives the nearest
        // point of the full circle.
        core::vector3df n = a.crossProduct(b);
        n.normalize();
        core::vector3df onCircle = p - n * p.dotProduct(n);
        onCircle.normalize();
        // Compares angles through 1 - cosine, which grows with the angle between unit vectors. The
        // circle point counts as on the arc when it is no farther from either end than the ends
        // are from each other. For ends 90 degrees apart h is 1: halfway, m and k are about 0.29
        // and the point stays; 120 degrees from a and 30 past b, m is 1.5 and b is taken. The test
        // suits arcs below 120 degrees.
        const f32 h = 1.0f - a.dotProduct(b);
        const f32 m = 1.0f - onCircle.dotProduct(a);
        const f32 k = 1.0f - onCircle.dotProduct(b);
        const core::vector3df candidate = h >= m && h >= k ? onCircle : (m < k ? a : b);
        const f32 distance = 1.0f - p.dotProduct(candidate);
        if (distance < best) {
            best = distance;
            winner = edge;
            winnerPoint = candidate;
        }
    }
    if (winner == nullptr) {
        return 0;
    }
    // A unit direction here, whatever the length of the parameter, while the path through a grid
    // hands back the parameter unchanged.
    if (clamped != nullptr) {
        *clamped = winnerPoint;
    }
    const u8* triangle = m_Triangles + pkg::TriangleSize * static_cast<u32>(loadParametricInt(winner, 0));
    f32 weights[3];
    weightsAt(triangle, winnerPoint, weights);
    return keyWeights(triangle, weights, results);
}

}  // namespace tessel::collada
