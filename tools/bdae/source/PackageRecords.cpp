/*
 * Encodes animation packages into a Writer: their bdae names, clip maps and parametric
 * controllers. Controller data is built apart in a Blob, whose offsets are relative, and then
 * copied whole into the Writer. Depending on the type, a controller becomes a sorted line of
 * points, a circle with buckets, or triangles or tetrahedra with precomputed weights. The last two
 * add a grid of cells, where a cell is a range in a shared list of candidates for the positions
 * inside it.
 */
#include "bdae/PackageRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "bdae/Writer.h"
#include "tessel/collada/animation/ParametricControllerLayout.h"

namespace bdae {

namespace pkg = tessel::collada::res::package;

namespace {

using Vec3 = std::array<float, 3>;

// A growing byte image whose offsets are self-relative, so that it can be
// placed anywhere.
class Blob {
public:
    uint32_t allocate(size_t size)
    {
        // Returns the offset of a zeroed stretch rounded up to 4 bytes, so a request for 6 takes 8
        // and the next one stays aligned. Callers keep offsets and not pointers, because the
        // resize may move the bytes.
        const auto at = static_cast<uint32_t>(m_Bytes.size());
        m_Bytes.resize(m_Bytes.size() + ((size + 3) & ~size_t(3)), 0);
        return at;
    }
    // The setters copy in the host's byte order and write into space that allocate has already
    // made; they do not grow the image.
    void u16(uint32_t at, uint16_t v) { std::memcpy(&m_Bytes[at], &v, 2); }
    void s32(uint32_t at, int32_t v) { std::memcpy(&m_Bytes[at], &v, 4); }
    void f32(uint32_t at, float v) { std::memcpy(&m_Bytes[at], &v, 4); }
    void vec(uint32_t at, const Vec3& v)
    {
        for (uint32_t i = 0; i < 3; ++i) {
            f32(at + 4 * i, v[i]);
        }
    }
    void rel(uint32_t field, uint32_t target)
    {
        // Field 8 and target 32 store 24. Both are made signed first, so a target before the field
        // gives a negative distance.
        s32(field, static_cast<int32_t>(target) - static_cast<int32_t>(field));
    }
    // A block of `count` elements of `size` bytes pointed at from `field`.
    uint32_t array(uint32_t field, size_t count, uint32_t size)
    {
        // An empty array still gets 4 bytes, so its offset leads to a place of its own and not to
        // whatever is allocated next.
        const uint32_t at = allocate(std::max<size_t>(count * size, 4));
        rel(field, at);
        return at;
    }
    // Moves the image out of the Blob, so this has to be the last call on it.
    std::vector<uint8_t> take() { return std::move(m_Bytes); }

private:
    std::vector<uint8_t> m_Bytes;
};

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
float dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 scaled(const Vec3& a, float s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
Vec3 normalized(const Vec3& a)
{
    const float length = std::sqrt(dot(a, a));
    // A zero vector has no direction and comes back unchanged, which avoids dividing by zero.
    return length > 0.0f ? scaled(a, 1.0f / length) : a;
}

// Grids cover their points' box; the cells grow a little so that a point
// on the far edge still falls in the last cell.
constexpr float GridSlack = 1.0f + 1e-4f;
// An absolute widening, added on both sides of a cell in the overlap tests. A triangle that just
// touches a cell border is then listed in the cells on both sides of it, in spite of rounding.
constexpr float CellMargin = 1e-4f;

void putLinear(Blob& blob, const ParametricController& c)
{
    // Allocated before its arrays, so the record starts at offset 0 of the image that
    // encodeControllerData returns.
    const uint32_t record = blob.allocate(pkg::Linear1DSize);
    blob.vec(blob.array(record + pkg::Data1DAxes, 1, 12), c.axis0);
    // Sorted in a copy, with equal positions kept in their given order. Only the first coordinate
    // counts for this type.
    std::vector<ControllerPoint> points = c.points;
    std::stable_sort(points.begin(), points.end(),
                     [](const ControllerPoint& a, const ControllerPoint& b) { return a.position[0] < b.position[0]; });
    blob.s32(record + pkg::Data1DPointCount, static_cast<int32_t>(points.size()));
    const uint32_t at = blob.array(record + pkg::Data1DPoints, points.size(), pkg::Point1DSize);
    for (size_t i = 0; i < points.size(); ++i) {
        // A point is its key followed by its position, 8 bytes together.
        blob.s32(at + 8 * static_cast<uint32_t>(i), points[i].key);
        blob.f32(at + 8 * static_cast<uint32_t>(i) + 4, points[i].position[0]);
    }
}

void putCircular(Blob& blob, const ParametricController& c)
{
    const uint32_t record = blob.allocate(pkg::Circular1DSize);
    const uint32_t axes = blob.array(record + pkg::Data1DAxes, 1, 24);
    blob.vec(axes, c.axis0);
    blob.vec(axes + 12, c.axis1);
    // Segment indices refer to the sorted order and not to the controller's own order, since the
    // position lookups below go through this copy.
    std::vector<ControllerPoint> points = c.points;
    std::stable_sort(points.begin(), points.end(),
                     [](const ControllerPoint& a, const ControllerPoint& b) { return a.position[0] < b.position[0]; });
    const auto n = static_cast<int32_t>(points.size());
    blob.s32(record + pkg::Data1DPointCount, n);
    const uint32_t pointsAt = blob.array(record + pkg::Data1DPoints, points.size(), pkg::Point1DSize);
    for (int32_t i = 0; i < n; ++i) {
        blob.s32(pointsAt + 8 * static_cast<uint32_t>(i), points[static_cast<size_t>(i)].key);
        blob.f32(pointsAt + 8 * static_cast<uint32_t>(i) + 4, points[static_cast<size_t>(i)].position[0]);
    }
    std::vector<std::array<int32_t, 2>> segments = c.segments;
    // Without given segments, neighbours are joined in a ring: three points give (0, 1), (1, 2)
    // and (2, 0). A lone point gets none.
    if (segments.empty() && n >= 2) {
        for (int32_t i = 0; i < n; ++i) {
            segments.push_back({i, (i + 1) % n});
        }
    }
    const auto position = [&](int32_t i) { return points[static_cast<size_t>(i)].position[0]; };
    blob.s32(record + pkg::CircularSegmentCount, static_cast<int32_t>(segments.size()));
    const uint32_t segmentsAt = blob.array(record + pkg::CircularSegments, segments.size(), pkg::CircularSegmentSize);
    for (size_t s = 0; s < segments.size(); ++s) {
        const float pa = position(segments[s][0]);
        const float pb = position(segments[s][1]);
        // Positions run around a circle of length 1, so a segment whose end is smaller than its
        // start passes through the seam: from 0.75 to 0.25 it is 0.25 + 1 - 0.75 = 0.5 long.
        const float length = pa <= pb ? pb - pa : pb + 1.0f - pa;
        const uint32_t at = segmentsAt + 8 * static_cast<uint32_t>(s);
        blob.u16(at, static_cast<uint16_t>(segments[s][0]));
        blob.u16(at + 2, static_cast<uint16_t>(segments[s][1]));
        // The reciprocal is stored, 2 for a length of 0.5. Ends at the same position give 0, as
        // there is nothing to divide by.
        blob.f32(at + 4, length > 0.0f ? 1.0f / length : 0.0f);
    }
    // Bucket b holds the segments that touch [b, b + 1] / (buckets - 1).
    const int32_t buckets = std::max(c.buckets, 1);
    std::vector<uint16_t> list;
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
    for (int32_t b = 0; b < buckets; ++b) {
        // With 5 buckets, bucket 1 covers 0.25 to 0.5 and bucket 4 covers 1 to 1.25, which leaves
        // position 1 a bucket to fall in. A single bucket takes the whole circle, because buckets
        // - 1 would be 0.
        const float low = buckets > 1 ? static_cast<float>(b) / static_cast<float>(buckets - 1) : 0.0f;
        const float high = buckets > 1 ? static_cast<float>(b + 1) / static_cast<float>(buckets - 1) : 1.0f;
        const auto first = static_cast<uint16_t>(list.size());
        for (size_t s = 0; s < segments.size(); ++s) {
            const float pa = position(segments[s][0]);
            const float pb = position(segments[s][1]);
            // A segment through the seam covers two stretches, from pa to 1 and from 0 to pb, so
            // reaching either one is enough. From 0.75 to 0.25 it misses a bucket from 0.3 to 0.6
            // but touches one from 0.25 to 0.5.
            const bool touches = pa <= pb ? pa <= high && pb >= low : (pa <= high || pb >= low);
            if (touches) {
                list.push_back(static_cast<uint16_t>(s));
            }
        }
        // A bucket is a start and a length in the shared list. A segment that touches several
        // buckets is listed once for each of them.
        ranges.emplace_back(first, static_cast<uint16_t>(list.size() - first));
    }
    blob.s32(record + pkg::CircularBucketCount, buckets);
    const uint32_t bucketsAt = blob.array(record + pkg::CircularBuckets, ranges.size(), pkg::CircularBucketSize);
    for (size_t b = 0; b < ranges.size(); ++b) {
        blob.u16(bucketsAt + 4 * static_cast<uint32_t>(b), ranges[b].first);
        blob.u16(bucketsAt + 4 * static_cast<uint32_t>(b) + 2, ranges[b].second);
    }
    blob.s32(record + pkg::CircularListCount, static_cast<int32_t>(list.size()));
    const uint32_t listAt = blob.array(record + pkg::CircularList, list.size(), 2);
    for (size_t i = 0; i < list.size(); ++i) {
        blob.u16(listAt + 2 * static_cast<uint32_t>(i), list[i]);
    }
}

// One grid of the two-dimensional types over triangles given by their
// coordinates in the grid's space.
struct Grid2DInput {
    // Runs in step with corners: element l of both describes the same located triangle.
    std::vector<int32_t> triangles;                            // located: their indices
    std::vector<std::array<std::array<float, 2>, 3>> corners;  // per located triangle
};

void putGrid2D(Blob& blob, uint32_t grid, const Grid2DInput& input, int32_t cells)
{
    if (input.triangles.empty()) {
        return;  // an empty grid: nothing located, no cells
    }
    // The box starts at one corner and grows over the located triangles, so points outside them do
    // not widen the grid.
    float lo[2] = {input.corners[0][0][0], input.corners[0][0][1]};
    float hi[2] = {lo[0], lo[1]};
    for (const auto& triangle : input.corners) {
        for (const auto& corner : triangle) {
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], corner[static_cast<size_t>(a)]);
                hi[a] = std::max(hi[a], corner[static_cast<size_t>(a)]);
            }
        }
    }
    const int32_t n = std::max(cells, 1);
    float extent[2];
    float cell[2];
    for (int a = 0; a < 2; ++a) {
        // A box without width on an axis takes extent 1, since the unit coordinates below divide
        // by it.
        extent[a] = hi[a] > lo[a] ? hi[a] - lo[a] : 1.0f;
        // For a width of 2 and 4 cells this gives 0.50005 instead of 0.5, so the far edge lands at
        // 2 / 0.50005 = 3.9996, inside cell 3.
        cell[a] = extent[a] / static_cast<float>(n) * GridSlack;
    }
    blob.s32(grid + pkg::Grid2DNx, n);
    blob.s32(grid + pkg::Grid2DNy, n);
    blob.f32(grid + pkg::Grid2DOrigin, lo[0]);
    blob.f32(grid + pkg::Grid2DOrigin + 4, lo[1]);
    blob.f32(grid + pkg::Grid2DMax, hi[0]);
    blob.f32(grid + pkg::Grid2DMax + 4, hi[1]);
    blob.f32(grid + pkg::Grid2DExtent, extent[0]);
    blob.f32(grid + pkg::Grid2DExtent + 4, extent[1]);
    blob.f32(grid + pkg::Grid2DCellSize, cell[0]);
    blob.f32(grid + pkg::Grid2DCellSize + 4, cell[1]);
    const size_t located = input.triangles.size();
    blob.s32(grid + pkg::Grid2DLocatedCount, static_cast<int32_t>(located));
    const uint32_t locatedAt = blob.array(grid + pkg::Grid2DLocated, located, pkg::LocatedTriangleSize);
    for (size_t l = 0; l < located; ++l) {
        // Barycentric weights as affine functions of (u, v), the offsets
        // from the origin divided by the extent.
        float u[3];
        float v[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = (input.corners[l][static_cast<size_t>(i)][0] - lo[0]) / extent[0];
            v[i] = (input.corners[l][static_cast<size_t>(i)][1] - lo[1]) / extent[1];
        }
        // Twice the signed area in unit coordinates. The triangle needs an area for its weights to
        // exist; its winding does not matter, because the sign cancels out in the divisions.
        const float det = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
        const float c1 = (-u[0] * (v[2] - v[0]) + v[0] * (u[2] - u[0])) / det;
        const float du1 = (v[2] - v[0]) / det;
        const float dv1 = -(u[2] - u[0]) / det;
        const float c2 = (-(u[1] - u[0]) * v[0] + (v[1] - v[0]) * u[0]) / det;
        const float du2 = -(v[1] - v[0]) / det;
        const float dv2 = (u[1] - u[0]) / det;
        // Weight j at (u, v) is rows[0][j] + u * rows[1][j] + v * rows[2][j]. Corners (0, 0), (1,
        // 0), (0, 1) give {1, 0, 0}, {-1, 1, 0}, {-1, 0, 1}, so (0.25, 0.5) has the weights 0.25,
        // 0.25 and 0.5. The first column is derived from the other two, which makes the weights
        // add up to 1.
        const float rows[3][3] = {{1.0f - c1 - c2, c1, c2}, {-du1 - du2, du1, du2}, {-dv1 - dv2, dv1, dv2}};
        const uint32_t at = locatedAt + pkg::LocatedTriangleSize * static_cast<uint32_t>(l);
        blob.s32(at, input.triangles[l]);
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t j = 0; j < 3; ++j) {
                blob.f32(at + 4 + 12 * r + 4 * j, rows[r][j]);
            }
        }
    }
    std::vector<uint16_t> list;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    // x runs fastest, so cell (ix, iy) is entry iy * n + ix: cell (1, 2) in a grid of 4 by 4 is
    // entry 9.
    for (int32_t iy = 0; iy < n; ++iy) {
        for (int32_t ix = 0; ix < n; ++ix) {
            const float x0 = lo[0] + cell[0] * static_cast<float>(ix) - CellMargin;
            const float x1 = x0 + cell[0] + 2 * CellMargin;
            const float y0 = lo[1] + cell[1] * static_cast<float>(iy) - CellMargin;
            const float y1 = y0 + cell[1] + 2 * CellMargin;
            const auto first = static_cast<int32_t>(list.size());
            for (size_t l = 0; l < located; ++l) {
                float tlo[2] = {input.corners[l][0][0], input.corners[l][0][1]};
                float thi[2] = {tlo[0], tlo[1]};
                for (const auto& corner : input.corners[l]) {
                    for (int a = 0; a < 2; ++a) {
                        tlo[a] = std::min(tlo[a], corner[static_cast<size_t>(a)]);
                        thi[a] = std::max(thi[a], corner[static_cast<size_t>(a)]);
                    }
                }
                // Compares bounding boxes, so a cell may list a triangle that covers no part of
                // it. The weights have to decide which candidate holds a position.
                if (tlo[0] <= x1 && thi[0] >= x0 && tlo[1] <= y1 && thi[1] >= y0) {
                    // The entry is the place among the located triangles, not the triangle's
                    // number, which the located record holds.
                    list.push_back(static_cast<uint16_t>(l));
                }
            }
            // A cell without triangles still gets a range, of length 0, so that the entries after
            // it keep their places.
            ranges.emplace_back(first, static_cast<int32_t>(list.size()) - first);
        }
    }
    blob.s32(grid + pkg::Grid2DCellCount, static_cast<int32_t>(ranges.size()));
    const uint32_t cellsAt = blob.array(grid + pkg::Grid2DCells, ranges.size(), pkg::CellSize);
    for (size_t i = 0; i < ranges.size(); ++i) {
        blob.s32(cellsAt + 8 * static_cast<uint32_t>(i), ranges[i].first);
        blob.s32(cellsAt + 8 * static_cast<uint32_t>(i) + 4, ranges[i].second);
    }
    blob.s32(grid + pkg::Grid2DListCount, static_cast<int32_t>(list.size()));
    const uint32_t listAt = blob.array(grid + pkg::Grid2DList, list.size(), 2);
    for (size_t i = 0; i < list.size(); ++i) {
        blob.u16(listAt + 2 * static_cast<uint32_t>(i), list[i]);
    }
}

// Rows of the identity: key slot j takes vertex j's weight; every triangle
// (tetrahedron) reads its own key set and the one row set (0, 1, 2[, 3]).
void putIdentity(Blob& blob, uint32_t rowsField, uint32_t rowSetsField, uint32_t rowCountField,
                 uint32_t rowSetCountField, uint32_t slots)
{
    // The field arguments are offsets from the start of the image, with the record's own offset
    // already added by the caller.
    blob.s32(rowCountField, static_cast<int32_t>(slots));
    const uint32_t rows = blob.array(rowsField, slots, 4 * slots);
    for (uint32_t r = 0; r < slots; ++r) {
        // The block is zeroed on allocation, so writing the diagonal is enough. With 3 slots the
        // last 1 goes to byte 24 + 8 = 32 of 36.
        blob.f32(rows + 4 * slots * r + 4 * r, 1.0f);
    }
    blob.s32(rowSetCountField, 1);
    const uint32_t rowSet = blob.array(rowSetsField, 1, 4 * slots);
    for (uint32_t j = 0; j < slots; ++j) {
        blob.s32(rowSet + 4 * j, static_cast<int32_t>(j));
    }
}

void put2D(Blob& blob, const ParametricController& c)
{
    // Type 2 measures positions along its two axes and needs one grid. Type 3, the other one sent
    // here, treats positions as directions, brings them to unit length and makes a grid for each
    // projection frame.
    const bool planar = c.type == 2;
    const uint32_t record = blob.allocate(pkg::Data2DSize);
    if (planar) {
        const uint32_t axes = blob.array(record + pkg::Data2DAxes, 1, 24);
        blob.vec(axes, c.axis0);
        blob.vec(axes + 12, c.axis1);
    }
    std::vector<Vec3> points;
    for (const ControllerPoint& p : c.points) {
        points.push_back(planar ? p.position : normalized(p.position));
    }
    blob.s32(record + pkg::Data2DPointCount, static_cast<int32_t>(points.size()));
    const uint32_t pointsAt = blob.array(record + pkg::Data2DPoints, points.size(), 12);
    for (size_t i = 0; i < points.size(); ++i) {
        blob.vec(pointsAt + 12 * static_cast<uint32_t>(i), points[i]);
    }
    putIdentity(blob, record + pkg::Data2DRows, record + pkg::Data2DRowSets, record + pkg::Data2DRowCount,
                record + pkg::Data2DRowSetCount, 3);
    const size_t triangles = c.triangles.size();
    blob.s32(record + pkg::Data2DKeySetCount, static_cast<int32_t>(triangles));
    const uint32_t keySets = blob.array(record + pkg::Data2DKeySets, triangles, 12);
    blob.s32(record + pkg::Data2DTriangleCount, static_cast<int32_t>(triangles));
    const uint32_t trianglesAt = blob.array(record + pkg::Data2DTriangles, triangles, pkg::TriangleSize);
    for (size_t t = 0; t < triangles; ++t) {
        const uint32_t at = trianglesAt + pkg::TriangleSize * static_cast<uint32_t>(t);
        // A triangle record holds its key set number, its row set number and its three point
        // indices. The row set is 0 throughout, as putIdentity makes a single one.
        blob.s32(at, static_cast<int32_t>(t));
        blob.s32(at + 4, 0);
        for (uint32_t v = 0; v < 3; ++v) {
            const int32_t point = c.triangles[t][v];
            blob.s32(at + 8 + 4 * v, point);
            blob.s32(keySets + 12 * static_cast<uint32_t>(t) + 4 * v, c.points[static_cast<size_t>(point)].key);
        }
    }
    // Edges of one triangle only, in triangle order.
    std::map<std::pair<int32_t, int32_t>, int> uses;
    for (const auto& triangle : c.triangles) {
        for (int e = 0; e < 3; ++e) {
            const int32_t a = triangle[static_cast<size_t>(e)];
            const int32_t b = triangle[static_cast<size_t>((e + 1) % 3)];
            // The pair is ordered so that an edge counts as the same in both directions. Triangles
            // (0, 1, 2) and (2, 1, 3) share edge 1-2, which reaches 2, while the other four edges
            // stay at 1.
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::vector<std::array<int32_t, 3>> boundary;
    for (size_t t = 0; t < triangles; ++t) {
        for (int32_t e = 0; e < 3; ++e) {
            const int32_t a = c.triangles[t][static_cast<size_t>(e)];
            const int32_t b = c.triangles[t][static_cast<size_t>((e + 1) % 3)];
            if (uses[{std::min(a, b), std::max(a, b)}] == 1) {
                // The edge is noted as a triangle and two corner slots within it, 0 to 2, not as
                // point indices.
                boundary.push_back({static_cast<int32_t>(t), e, (e + 1) % 3});
            }
        }
    }
    blob.s32(record + pkg::Data2DBoundaryCount, static_cast<int32_t>(boundary.size()));
    const uint32_t boundaryAt = blob.array(record + pkg::Data2DBoundary, boundary.size(), pkg::BoundaryEdgeSize);
    for (size_t e = 0; e < boundary.size(); ++e) {
        for (uint32_t k = 0; k < 3; ++k) {
            blob.s32(boundaryAt + 12 * static_cast<uint32_t>(e) + 4 * k, boundary[e][k]);
        }
    }
    const int32_t frames = planar ? 1 : pkg::ProjectionFrameCount;
    // The planar type stores a frame count of 0 although it has one grid, so this count gives the
    // projections and not the grids.
    blob.s32(record + pkg::Data2DFrameCount, planar ? 0 : frames);
    const uint32_t grids = blob.array(record + pkg::Data2DGrids, static_cast<size_t>(frames), pkg::Grid2DSize);
    for (int32_t f = 0; f < frames; ++f) {
        Grid2DInput input;
        Vec3 d{};
        Vec3 e1{};
        Vec3 e2{};
        if (!planar) {
            d = normalized({pkg::ProjectionFrameD[f][0], pkg::ProjectionFrameD[f][1], pkg::ProjectionFrameD[f][2]});
            e1 = normalized({pkg::ProjectionFrameE1[f][0], pkg::ProjectionFrameE1[f][1], pkg::ProjectionFrameE1[f][2]});
            // Completes the frame at a right angle to d and e1. It has unit length when those two
            // are perpendicular, so it is not normalized again.
            e2 = cross(d, e1);
        }
        for (size_t t = 0; t < triangles; ++t) {
            std::array<std::array<float, 2>, 3> corners{};
            bool inFront = true;
            for (size_t v = 0; v < 3; ++v) {
                const Vec3& p = points[static_cast<size_t>(c.triangles[t][v])];
                if (planar) {
                    corners[v] = {dot(c.axis0, p), dot(c.axis1, p)};
                    continue;
                }
                const float facing = dot(d, p);
                // A corner close to a right angle from d would land very far out, and one beyond
                // it on the wrong side, so a single such corner keeps the triangle out of this
                // frame.
                inFront = inFront && facing > 0.05f;
                // Projects from the centre onto the plane that touches the unit sphere at d. With
                // d = (0, 0, 1) the point (0.6, 0, 0.8) is scaled to (0.75, 0, 1) and leaves q =
                // (0.75, 0, 0).
                const Vec3 q = sub(scaled(p, 1.0f / facing), d);
                corners[v] = {dot(q, e1), dot(q, e2)};
            }
            // inFront stays true for the planar type, so its grid takes in the whole triangle
            // list. A frame that ends up with no triangle leaves its grid record zeroed.
            if (inFront) {
                input.triangles.push_back(static_cast<int32_t>(t));
                input.corners.push_back(corners);
            }
        }
        putGrid2D(blob, grids + pkg::Grid2DSize * static_cast<uint32_t>(f), input, c.gridCells);
    }
}

void put3D(Blob& blob, const ParametricController& c)
{
    const uint32_t record = blob.allocate(pkg::Data3DSize);
    // Types 4 and 5 both come here and share the steps below; the two axes are stored for type 5
    // alone.
    if (c.type == 5) {
        const uint32_t axes = blob.array(record + pkg::Data3DAxes, 1, 24);
        blob.vec(axes, c.axis0);
        blob.vec(axes + 12, c.axis1);
    }
    putIdentity(blob, record + pkg::Data3DRows, record + pkg::Data3DRowSets, record + pkg::Data3DRowCount,
                record + pkg::Data3DRowSetCount, 4);
    const size_t count = c.tetrahedra.size();
    blob.s32(record + pkg::Data3DKeySetCount, static_cast<int32_t>(count));
    const uint32_t keySets = blob.array(record + pkg::Data3DKeySets, count, 16);
    Vec3 lo{0, 0, 0};
    Vec3 hi{0, 0, 0};
    for (size_t i = 0; i < c.points.size(); ++i) {
        for (size_t a = 0; a < 3; ++a) {
            // The first point starts the box, which then covers the controller's whole point list,
            // whether or not a tetrahedron uses a point. With no points it stays at 0 and the
            // extents become 1.
            lo[a] = i == 0 ? c.points[i].position[a] : std::min(lo[a], c.points[i].position[a]);
            hi[a] = i == 0 ? c.points[i].position[a] : std::max(hi[a], c.points[i].position[a]);
        }
    }
    const int32_t n = std::max(c.gridCells, 1);
    Vec3 extent{};
    Vec3 cell{};
    for (size_t a = 0; a < 3; ++a) {
        extent[a] = hi[a] > lo[a] ? hi[a] - lo[a] : 1.0f;
        cell[a] = extent[a] / static_cast<float>(n) * GridSlack;
        blob.s32(record + pkg::Data3DNx + 4 * static_cast<uint32_t>(a), n);
    }
    blob.vec(record + pkg::Data3DOrigin, lo);
    blob.vec(record + pkg::Data3DMax, hi);
    blob.vec(record + pkg::Data3DExtent, extent);
    blob.vec(record + pkg::Data3DCellSize, cell);
    blob.s32(record + pkg::Data3DTetrahedronCount, static_cast<int32_t>(count));
    const uint32_t tetrahedra = blob.array(record + pkg::Data3DTetrahedra, count, pkg::TetrahedronSize);
    // Maps the box to the unit cube. The weights are stored for these coordinates, so a position
    // has to be shifted by the origin and divided by the extent before they apply.
    const auto unit = [&](const Vec3& p) {
        return Vec3{(p[0] - lo[0]) / extent[0], (p[1] - lo[1]) / extent[1], (p[2] - lo[2]) / extent[2]};
    };
    for (size_t t = 0; t < count; ++t) {
        Vec3 corners[4];
        for (size_t v = 0; v < 4; ++v) {
            const ControllerPoint& p = c.points[static_cast<size_t>(c.tetrahedra[t][v])];
            corners[v] = unit(p.position);
            blob.s32(keySets + 16 * static_cast<uint32_t>(t) + 4 * static_cast<uint32_t>(v), p.key);
        }
        // The inverse of the edge matrix: row j gives vertex j + 1's weight.
        const Vec3 e[3] = {sub(corners[1], corners[0]), sub(corners[2], corners[0]), sub(corners[3], corners[0])};
        // Six times the signed volume in unit coordinates. The four corners must not lie in one
        // plane; their order may give either sign, since the inverse is divided by the same value.
        const float det = dot(e[0], cross(e[1], e[2]));
        const Vec3 inverse[3] = {scaled(cross(e[1], e[2]), 1.0f / det), scaled(cross(e[2], e[0]), 1.0f / det),
                                 scaled(cross(e[0], e[1]), 1.0f / det)};
        float rows[4][4] = {};  // constant, u, v, w; per vertex slot
        for (size_t j = 0; j < 3; ++j) {
            // Weight j + 1 is the dot product of inverse[j] with the position minus corner 0. This
            // is the part that does not depend on the position; the loop below stores the factors
            // of u, v and w.
            rows[0][j + 1] = -dot(inverse[j], corners[0]);
            for (size_t a = 0; a < 3; ++a) {
                rows[a + 1][j + 1] = inverse[j][a];
            }
        }
        // Vertex 0 takes what the others leave. For corners at the origin and at 1 on the three
        // axes, the point (0.1, 0.2, 0.3) gets 1 - 0.6 = 0.4 here, then 0.1, 0.2 and 0.3.
        rows[0][0] = 1.0f - rows[0][1] - rows[0][2] - rows[0][3];
        for (size_t a = 1; a < 4; ++a) {
            rows[a][0] = -rows[a][1] - rows[a][2] - rows[a][3];
        }
        const uint32_t at = tetrahedra + pkg::TetrahedronSize * static_cast<uint32_t>(t);
        // Key set t and row set 0 come first, followed by the 16 coefficients row by row.
        blob.s32(at, static_cast<int32_t>(t));
        blob.s32(at + 4, 0);
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t j = 0; j < 4; ++j) {
                blob.f32(at + 8 + 16 * r + 4 * j, rows[r][j]);
            }
        }
    }
    std::vector<uint16_t> list;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    // x runs fastest and z slowest: with n = 4, cell (1, 2, 3) is entry 3 * 16 + 2 * 4 + 1 = 57.
    // The number of cells grows with the cube of n.
    for (int32_t iz = 0; iz < n; ++iz) {
        for (int32_t iy = 0; iy < n; ++iy) {
            for (int32_t ix = 0; ix < n; ++ix) {
                const int32_t index[3] = {ix, iy, iz};
                const auto first = static_cast<int32_t>(list.size());
                for (size_t t = 0; t < count; ++t) {
                    bool overlaps = true;
                    for (size_t a = 0; a < 3; ++a) {
                        // Cells are compared in the points' own units and not in unit coordinates,
                        // as the stored cell size and the margin are in those units too.
                        const float c0 = lo[a] + cell[a] * static_cast<float>(index[a]) - CellMargin;
                        const float c1 = c0 + cell[a] + 2 * CellMargin;
                        float tlo = c.points[static_cast<size_t>(c.tetrahedra[t][0])].position[a];
                        float thi = tlo;
                        for (size_t v = 1; v < 4; ++v) {
                            const float value = c.points[static_cast<size_t>(c.tetrahedra[t][v])].position[a];
                            tlo = std::min(tlo, value);
                            thi = std::max(thi, value);
                        }
                        // Boxes meet when they overlap on all three axes, so one gap is enough to
                        // leave the tetrahedron out. As in the 2D grids, the result is a list of
                        // candidates.
                        overlaps = overlaps && tlo <= c1 && thi >= c0;
                    }
                    if (overlaps) {
                        list.push_back(static_cast<uint16_t>(t));
                    }
                }
                ranges.emplace_back(first, static_cast<int32_t>(list.size()) - first);
            }
        }
    }
    blob.s32(record + pkg::Data3DCellCount, static_cast<int32_t>(ranges.size()));
    const uint32_t cells = blob.array(record + pkg::Data3DCells, ranges.size(), pkg::CellSize);
    for (size_t i = 0; i < ranges.size(); ++i) {
        blob.s32(cells + 8 * static_cast<uint32_t>(i), ranges[i].first);
        blob.s32(cells + 8 * static_cast<uint32_t>(i) + 4, ranges[i].second);
    }
    blob.s32(record + pkg::Data3DListCount, static_cast<int32_t>(list.size()));
    const uint32_t listAt = blob.array(record + pkg::Data3DList, list.size(), 2);
    for (size_t i = 0; i < list.size(); ++i) {
        blob.u16(listAt + 2 * static_cast<uint32_t>(i), list[i]);
    }
}

}  // namespace

std::vector<uint8_t> encodeControllerData(const ParametricController& controller)
{
    // Raw data takes precedence over the type and is passed on byte for byte, with the other
    // members ignored.
    if (!controller.raw.empty()) {
        return controller.raw;
    }
    Blob blob;
    switch (controller.type) {
    case 0:
        putLinear(blob, controller);
        break;
    case 1:
        putCircular(blob, controller);
        break;
    case 2:
    case 3:
        put2D(blob, controller);
        break;
    case 4:
    case 5:
        put3D(blob, controller);
        break;
    default:
        // Other types get 4 zero bytes, so the result is not empty and the record still has
        // something to point at.
        blob.allocate(4);
        break;
    }
    return blob.take();
}

void putAnimationPackages(Writer& writer, const std::vector<AnimationPackage>& packages)
{
    // Without packages no table is made and the root field is left untouched.
    if (packages.empty()) {
        return;
    }
    const uint32_t table = writer.allocate(8);
    writer.putSelfRelative(Writer::Root + pkg::RootPackages, table);
    const uint32_t records = writer.allocateArray(table, static_cast<uint32_t>(packages.size()), pkg::RecordSize);
    for (size_t p = 0; p < packages.size(); ++p) {
        const AnimationPackage& package = packages[p];
        const uint32_t record = records + pkg::RecordSize * static_cast<uint32_t>(p);
        writer.putString(record + pkg::RecordName, package.name);
        writer.putU32(record + pkg::RecordKeepUnmatched, package.keepUnmatchedTracks ? 1 : 0);
        if (!package.bdaes.empty()) {
            const uint32_t bdaes = writer.allocateArray(record + pkg::RecordBdaeCount,
                                                        static_cast<uint32_t>(package.bdaes.size()), pkg::BdaeSize);
            for (size_t i = 0; i < package.bdaes.size(); ++i) {
                const uint32_t at = bdaes + pkg::BdaeSize * static_cast<uint32_t>(i);
                writer.putString(at + pkg::BdaeName, package.bdaes[i].name);
                // An empty file name leaves the field unwritten; the same goes for an empty clip
                // name further down.
                if (!package.bdaes[i].file.empty()) {
                    writer.putString(at + pkg::BdaeFile, package.bdaes[i].file);
                }
            }
        }
        // Written to the count field that was given to allocateArray, so it has to come after that
        // call to last. Zero is an override too, while a negative value means none. The stored
        // count may then differ from the number of records laid out.
        if (package.bdaeCountOverride >= 0) {
            writer.putS32(record + pkg::RecordBdaeCount, package.bdaeCountOverride);
        }
        if (!package.maps.empty()) {
            const uint32_t maps = writer.allocateArray(record + pkg::RecordMapCount,
                                                       static_cast<uint32_t>(package.maps.size()), pkg::MapSize);
            for (size_t m = 0; m < package.maps.size(); ++m) {
                const ClipMap& map = package.maps[m];
                const uint32_t at = maps + pkg::MapSize * static_cast<uint32_t>(m);
                writer.putString(at + pkg::MapName, map.name);
                // A null parent leaves the field unwritten, whereas a parent that is merely an
                // empty string is still passed to putString.
                if (!map.nullParent) {
                    writer.putString(at + pkg::MapParent, map.parent);
                }
                // Copied so that the sort below does not reorder the caller's map.
                std::vector<ClipMapItem> items = map.items;
                // Without a parent (none named, or none of that name before
                // this map) the keys are searched: they go in byte order.
                bool parented = map.nullParent && m > 0;
                for (size_t earlier = 0; earlier < m && !map.nullParent; ++earlier) {
                    parented = parented || package.maps[earlier].name == map.parent;
                }
                if (!parented) {
                    std::sort(items.begin(), items.end(),
                              [](const ClipMapItem& a, const ClipMapItem& b) { return a.key < b.key; });
                }
                // The map keeps the name and parent written above and just gets no item array.
                if (items.empty()) {
                    continue;
                }
                const uint32_t itemsAt =
                    writer.allocateArray(at + pkg::MapItemCount, static_cast<uint32_t>(items.size()), pkg::ItemSize);
                for (size_t i = 0; i < items.size(); ++i) {
                    const uint32_t item = itemsAt + pkg::ItemSize * static_cast<uint32_t>(i);
                    writer.putString(item + pkg::ItemKey, items[i].key);
                    writer.putString(item + pkg::ItemBdae, items[i].bdae);
                    if (!items[i].clip.empty()) {
                        writer.putString(item + pkg::ItemClip, items[i].clip);
                    }
                }
            }
        }
        if (!package.controllers.empty()) {
            const uint32_t entries =
                writer.allocateArray(record + pkg::RecordControllerCount,
                                     static_cast<uint32_t>(package.controllers.size()), pkg::ControllerSize);
            for (size_t c = 0; c < package.controllers.size(); ++c) {
                const ParametricController& controller = package.controllers[c];
                const uint32_t at = entries + pkg::ControllerSize * static_cast<uint32_t>(c);
                writer.putString(at + pkg::ControllerName, controller.name);
                writer.putS32(at + pkg::ControllerType, controller.type);
                // Encoded before the allocation, which needs the size. Offsets made by the Blob
                // are relative to their own fields, so the bytes can be copied to wherever the
                // Writer makes room.
                const std::vector<uint8_t> data = encodeControllerData(controller);
                const uint32_t where = writer.allocate(static_cast<uint32_t>(data.size()));
                writer.putBytes(where, data.data(), static_cast<uint32_t>(data.size()));
                writer.putSelfRelative(at + pkg::ControllerData, where);
            }
        }
    }
}

}  // namespace bdae
