/*
 * Turns the paths of a shape into triangles, line strips and faded fringes in a MeshSet.
 * executeTesselate gathers each path as flattened contours in one TesselateStyle per fill and
 * line; tesselate joins fill pieces and feeds them to a Tesselator, whose emit passes the result
 * on in parts that 16-bit indices can reach. GLU answers through static callbacks that get the
 * Tesselator back as their polygon pointer. All tesselators share one static vertex pool, so only
 * one polygon may be in work at a time. Points go in at twenty times the output scale.
 */
#include "swfcore/render/Tesselator.h"

#include <cmath>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/platform/GluTessCalls.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/swf/ShapeCharacterDef.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

// Every vertex handed to GLU, and every vertex GLU makes where edges cross,
// is a record of this pool: GLU keeps the record addresses until the polygon
// ends, so the pool grows in blocks that never move. Blocks beyond the first
// are given back at the end of each tessellation.
struct PoolVertex {
    double x;
    double y;
    double z;
};

constexpr int32_t kPoolBlockSize = 8192;
// 128 blocks hold a million vertices: far beyond any real shape; a hostile
// one stops collecting there instead of exhausting memory.
constexpr int32_t kPoolMaxBlocks = 128;

struct VertexPool {
    PoolVertex first[kPoolBlockSize];
    // Indexed by block number, so entry 0 stays null: block 0 is `first`.
    PoolVertex* extra[kPoolMaxBlocks] = {};
    int32_t count = 0;
    // Handed out when the pool is full, so GLU never sees a null vertex.
    PoolVertex overflow = {0.0, 0.0, 0.0};
};

VertexPool s_vertexPool;

// Finds the record by its running number: with 8192 to a block, record 8200 is slot 8 of block 1.
// Gives null when the pool is full or a block cannot be allocated, and leaves the count alone
// then, so the next call tries the same slot again.
PoolVertex* next_pool_vertex()
{
    const int32_t block = s_vertexPool.count / kPoolBlockSize;
    const int32_t slot = s_vertexPool.count % kPoolBlockSize;
    if (block >= kPoolMaxBlocks) {
        return nullptr;
    }
    PoolVertex* records = s_vertexPool.first;
    if (block > 0) {
        PoolVertex*& extra = s_vertexPool.extra[block];
        if (extra == nullptr) {
            extra = static_cast<PoolVertex*>(swf_malloc(sizeof(PoolVertex) * kPoolBlockSize));
            if (extra == nullptr) {
                return nullptr;
            }
        }
        records = extra;
    }
    ++s_vertexPool.count;
    return records + slot;
}

// Must wait until no polygon is open, since GLU still holds record addresses until then.
// Tesselator::reset only rewinds the count, which lets the styles of one shape reuse the blocks.
void release_pool_blocks()
{
    for (PoolVertex*& extra : s_vertexPool.extra) {
        if (extra != nullptr) {
            swf_free(extra, sizeof(PoolVertex) * kPoolBlockSize);
            extra = nullptr;
        }
    }
    s_vertexPool.count = 0;
}

constexpr float kHalfPi = 1.570796327f;
// Curves deeper than this many halvings stop subdividing: 4096 segments
// cover any curve a movie can hold at the finest tolerance a display asks
// for, and keep a hostile curve from producing billions of points.
constexpr int32_t kMaxCurveDepth = 12;
// Contour ends closer than this are one point.
constexpr float kJoinDistance = 0.0001f;

// A zero vector stays zero instead of becoming NaN. The corner code relies on this: a direction of
// length 0 tells it that the neighbour is missing or lies on the same point.
TessPoint tess_normalise(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    if (length == 0.0f) {
        return {0.0f, 0.0f};
    }
    return {x / length, y / length};
}

bool tess_same_point(const TessPoint& a, const TessPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

bool tess_near_point(const TessPoint& a, const TessPoint& b)
{
    return std::fabs(a.x - b.x) < kJoinDistance && std::fabs(a.y - b.y) < kJoinDistance;
}

void append_points(Array<TessPoint>& to, const Array<TessPoint>& from)
{
    to.reserve(to.size() + from.size());
    for (const TessPoint& p : from) {
        to.push_back(p);
    }
}

// Hands triangles over a vertex list of any length to `sink` in parts whose
// vertices 16-bit indices reach.
template <class Sink>
void split_triangles(const Array<TessPoint>& vertices, const Array<uint8_t>* alphas, const Array<uint32_t>& indices,
                     Sink&& sink)
{
    Array<float> coordinates;
    Array<uint8_t> partAlphas;
    Array<uint16_t> partIndices;
    // When everything fits in one part the indices are narrowed as they stand, with no
    // renumbering.
    if (vertices.size() <= Mesh::kMaxPartVertices) {
        coordinates.reserve(vertices.size() * 2);
        for (const TessPoint& p : vertices) {
            coordinates.push_back(p.x);
            coordinates.push_back(p.y);
        }
        partIndices.reserve(indices.size());
        for (uint32_t index : indices) {
            partIndices.push_back(uint16_t(index));
        }
        sink(coordinates, alphas != nullptr ? *alphas : partAlphas, partIndices);
        return;
    }
    // For each source vertex, its place in the current part, or -1 while the part does not hold
    // it. A vertex used by triangles of two parts is copied into both.
    Array<int32_t> remap;
    remap.resize(vertices.size());
    for (int32_t& r : remap) {
        r = -1;
    }
    Array<int32_t> used;
    const auto flush = [&]() {
        if (!partIndices.empty()) {
            sink(coordinates, partAlphas, partIndices);
        }
        // Resets just the entries this part touched, so a flush costs the size of the part and not
        // of the whole vertex list.
        for (int32_t v : used) {
            remap[v] = -1;
        }
        used.clear();
        coordinates.clear();
        partAlphas.clear();
        partIndices.clear();
    };
    for (int32_t i = 0; i + 2 < indices.size(); i += 3) {
        // Room for three new vertices is checked before the triangle starts, so no triangle is
        // torn between two parts. The part may close a little early when the triangle would have
        // reused vertices it already has.
        if (coordinates.size() / 2 + 3 > Mesh::kMaxPartVertices) {
            flush();
        }
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = int32_t(indices[i + k]);
            if (remap[v] < 0) {
                remap[v] = coordinates.size() / 2;
                used.push_back(v);
                coordinates.push_back(vertices[v].x);
                coordinates.push_back(vertices[v].y);
                if (alphas != nullptr) {
                    partAlphas.push_back((*alphas)[v]);
                }
            }
            partIndices.push_back(uint16_t(remap[v]));
        }
    }
    flush();
}

}  // namespace

void Contour::reverse()
{
    for (int32_t i = 0, j = points.size() - 1; i < j; ++i, --j) {
        const TessPoint t = points[i];
        points[i] = points[j];
        points[j] = t;
    }
}

Tesselator::Tesselator(bool outlineMode, bool fringe, bool nonzeroWinding, float fringeWidth)
    : mOutlineMode(outlineMode), mFringe(fringe), mFringeWidth(fringeWidth)
{
    platform::GluTessCallbacks callbacks;
    callbacks.begin = &Tesselator::onBegin;
    callbacks.vertex = &Tesselator::onVertex;
    callbacks.end = &Tesselator::onEndIndexed;
    callbacks.combine = &Tesselator::onCombine;
    callbacks.error = &Tesselator::onError;
    // The polygon, contour and vertex methods test this for null. Without it fills give no
    // triangles, while outline mode still works, as it draws from the points addVertex collects
    // itself.
    mTess = platform::glu_tess_create(outlineMode, nonzeroWinding, callbacks);
}

Tesselator::~Tesselator()
{
    platform::glu_tess_destroy(mTess);
}

// Rewinds the shared pool, so the records of the previous polygon are overwritten from here on.
// Call it only after that polygon's emit.
void Tesselator::reset()
{
    s_vertexPool.count = 0;
    mCurrentVertices.clear();
    mOutputVertices.clear();
    mOutputIndices.clear();
}

void Tesselator::beginPolygon()
{
    if (mTess != nullptr) {
        platform::glu_tess_begin_polygon(mTess, this);
    }
    // Outline mode sends GLU no vertices, so no begin callback sets the type or empties the list
    // for it.
    if (mOutlineMode) {
        mPrimitiveType = kLineStrip;
        mCurrentVertices.clear();
    }
}

void Tesselator::beginContour()
{
    if (mTess != nullptr) {
        platform::glu_tess_begin_contour(mTess);
    }
}

void Tesselator::endContour()
{
    if (mTess != nullptr) {
        platform::glu_tess_end_contour(mTess);
    }
}

void Tesselator::addVertex(float x, float y)
{
    PoolVertex* record = next_pool_vertex();
    // With the pool full the vertex is dropped, and the shape is built from those already taken.
    // Outline mode takes a record as well, so the same limit bounds its strips.
    if (record == nullptr) {
        return;
    }
    record->x = x;
    record->y = y;
    record->z = 0.0;
    if (mOutlineMode) {
        mCurrentVertices.push_back({x / 20.0f, y / 20.0f});
        return;
    }
    if (mTess != nullptr) {
        // The record serves twice: GLU reads its coordinates from it and hands the same address
        // back to onVertex.
        platform::glu_tess_vertex(mTess, &record->x, record);
    }
}

// GLU may open several primitives for one polygon, so each starts with an empty list and
// endPrimitive adds it to the common output.
void Tesselator::onBegin(uint32_t type, void* polygon)
{
    auto* self = static_cast<Tesselator*>(polygon);
    self->mPrimitiveType = int32_t(type);
    self->mCurrentVertices.clear();
}

void Tesselator::onVertex(void* vertex, void* polygon)
{
    auto* self = static_cast<Tesselator*>(polygon);
    const auto* record = static_cast<const PoolVertex*>(vertex);
    self->mCurrentVertices.push_back({float(record->x) / 20.0f, float(record->y) / 20.0f});
}

void Tesselator::onEndIndexed(void* polygon)
{
    static_cast<Tesselator*>(polygon)->endPrimitive();
}

// GLU calls this where edges cross and needs a vertex that lives until the polygon ends, hence a
// pool record. The weights go unused because a vertex carries nothing but its position.
void Tesselator::onCombine(double coordinates[3], void* /*neighbours*/[4], float /*weights*/[4], void** out,
                           void* /*polygon*/)
{
    PoolVertex* record = next_pool_vertex();
    if (record == nullptr) {
        record = &s_vertexPool.overflow;
    }
    record->x = coordinates[0];
    record->y = coordinates[1];
    record->z = coordinates[2];
    *out = record;
}

void Tesselator::onError(uint32_t /*code*/, void* /*polygon*/)
{
    // Degenerate input gives what GLU managed; the emit runs as usual.
}

void Tesselator::endPrimitive()
{
    // Taken before the append, so the indices of this primitive count from its own first vertex.
    const uint32_t base = uint32_t(mOutputVertices.size());
    const int32_t n = mCurrentVertices.size();
    append_points(mOutputVertices, mCurrentVertices);
    switch (mPrimitiveType) {
    case kLineLoop:
        if (n > 0) {
            // Closes the loop by repeating its first point. Lines get no indices: they are drawn
            // in vertex order.
            mOutputVertices.push_back(mCurrentVertices[0]);
        }
        break;
    case kTriangles:
        for (int32_t i = 0; i < n; ++i) {
            mOutputIndices.push_back(base + uint32_t(i));
        }
        break;
    case kTriangleStrip:
        // Odd triangles keep their reversed order: nothing is culled.
        for (int32_t i = 2; i < n; ++i) {
            // Four vertices give (0, 1, 2) and (1, 2, 3), each counted from base.
            mOutputIndices.push_back(base + uint32_t(i) - 2);
            mOutputIndices.push_back(base + uint32_t(i) - 1);
            mOutputIndices.push_back(base + uint32_t(i));
        }
        break;
    case kTriangleFan:
        for (int32_t i = 2; i < n; ++i) {
            // Five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4), all sharing the first.
            mOutputIndices.push_back(base);
            mOutputIndices.push_back(base + uint32_t(i) - 1);
            mOutputIndices.push_back(base + uint32_t(i));
        }
        break;
    default:
        break;
    }
    mCurrentVertices.clear();
}

// Ending the polygon is what makes GLU deliver its primitives, so the output lists are complete
// only after that call. They are emptied at the end, which lets outline mode emit one contour
// after another without a new reset.
void Tesselator::emit(MeshSet* meshSet, int32_t column)
{
    if (mTess != nullptr) {
        platform::glu_tess_end_polygon(mTess);
    }
    if (mOutlineMode) {
        mPrimitiveType = kLineStrip;
        endPrimitive();
        if (mOutputVertices.size() > 2) {
            if (mFringe) {
                emitFringe(meshSet, column);
            } else {
                emitLineStrip(meshSet, column);
            }
        }
    } else if (!mOutputVertices.empty()) {
        emitTriangles(meshSet, column);
    }
    mOutputVertices.clear();
    mOutputIndices.clear();
}

void Tesselator::emitLineStrip(MeshSet* meshSet, int32_t column)
{
    // A longer strip continues in the next one from the point it ended on.
    Array<float> points;
    const int32_t count = mOutputVertices.size();
    // Stepping by one less than the limit repeats the joint. If the limit were 4, six points would
    // give strips 0 to 3 and 3 to 5. Stopping before the last point avoids a strip of a single
    // point.
    for (int32_t start = 0; start < count - 1; start += Mesh::kMaxPartVertices - 1) {
        const int32_t end = start + Mesh::kMaxPartVertices < count ? start + Mesh::kMaxPartVertices : count;
        points.clear();
        for (int32_t i = start; i < end; ++i) {
            points.push_back(mOutputVertices[i].x);
            points.push_back(mOutputVertices[i].y);
        }
        meshSet->addLineStrip(column, points.data(), points.size() / 2);
    }
}

void Tesselator::emitTriangles(MeshSet* meshSet, int32_t column)
{
    if (mOutputIndices.empty()) {
        return;
    }
    Mesh* mesh = meshSet->getMesh(column);
    if (mesh == nullptr) {
        return;
    }
    split_triangles(mOutputVertices, nullptr, mOutputIndices,
                    [mesh](const Array<float>& coordinates, const Array<uint8_t>&, const Array<uint16_t>& indices) {
                        mesh->addTriangles(coordinates.data(), coordinates.size(), indices.data(), indices.size());
                    });
}

// Puts a point beside corner i, along the normal of the mean of its incoming and outgoing
// directions. The fill side picks which of the two normals is used. The index wraps at both ends,
// so i = n gives the same point as i = 0.
TessPoint Tesselator::fringePoint(const Array<TessPoint>& ring, int32_t i, bool& rectilinear) const
{
    const int32_t n = ring.size();
    const TessPoint& r = ring[i % n];
    const TessPoint& s = ring[(i - 1 + n) % n];
    const TessPoint& q = ring[(i + 1) % n];
    const TessPoint dIn = tess_normalise(r.x - s.x, r.y - s.y);
    const TessPoint dOut = tess_normalise(q.x - r.x, q.y - r.y);
    const TessPoint h = {(dIn.x + dOut.x) / 2.0f, (dIn.y + dOut.y) / 2.0f};
    const float side = mFirstFillSide ? -kHalfPi : kHalfPi;
    const float a1 = std::atan2(dIn.y, dIn.x) + side;
    const float a3 = std::atan2(h.y, h.x) + side;
    const float inLength = dIn.x * dIn.x + dIn.y * dIn.y;
    const float halfLength = h.x * h.x + h.y * h.y;
    // Dividing by the cosine of half the turn keeps the fringe equally wide along both edges: a
    // right angle gives 0.707 and so a move 1.41 times as long. Near a full reversal the cosine
    // nears 0 and the point would fly off; the 0.0005 bound caps the stretch at about 45 times,
    // and sharper corners use the plain distance.
    const float f = inLength > 0.0f && halfLength > 0.0005f ? std::cos(std::fabs(a3 - a1)) : 1.0f;
    const float d = mFringeWidth * -1.8f / f;
    // A right-angled corner between axis-parallel edges has the mean direction (0.5, 0.5), up to
    // sign. One corner that fails the test clears the flag for the whole ring, and so does an
    // extra point on a straight edge, whose mean is (1, 0) or alike.
    if (!(std::fabs(h.x) == 0.5f || std::fabs(h.y) == 0.5f)) {
        rectilinear = false;
    }
    return {r.x + d * std::cos(a3), r.y + d * std::sin(a3)};
}

// Builds a closed band of quads between the ring, with alpha 1, and the points of fringePoint,
// with alpha 0. Reads the first and last output vertex at once, so the list must not be empty;
// emit calls it with more than two.
void Tesselator::emitFringe(MeshSet* meshSet, int32_t column)
{
    Array<TessPoint> ring = mOutputVertices;
    // The repeated closing point has to go: next to its twin it would give a zero direction and
    // spoil the corner. The wrapping indices close the ring instead.
    if (tess_same_point(ring[ring.size() - 1], ring[0])) {
        ring.resize(ring.size() - 1);
    }
    const int32_t n = ring.size();
    if (n < 3) {
        return;
    }
    Array<TessPoint> vertices;
    Array<uint8_t> alphas;
    Array<uint32_t> indices;
    // The first pair is stored again at the end to close the band: a ring of 4 needs 10 vertices
    // and 24 indices.
    vertices.reserve(2 * (n + 1));
    alphas.reserve(2 * (n + 1));
    indices.reserve(6 * n);
    bool rectilinear = true;
    vertices.push_back(ring[0]);
    alphas.push_back(1);
    vertices.push_back(fringePoint(ring, 0, rectilinear));
    alphas.push_back(0);
    for (int32_t i = 1; i <= n; ++i) {
        const uint32_t base = uint32_t(vertices.size() - 2);
        vertices.push_back(ring[i % n]);
        alphas.push_back(1);
        vertices.push_back(fringePoint(ring, i, rectilinear));
        alphas.push_back(0);
        // Even places are ring points and odd ones fringe points, so both triangles share the
        // diagonal from base + 1 to base + 2.
        const uint32_t quad[6] = {base, base + 1, base + 2, base + 1, base + 3, base + 2};
        for (uint32_t index : quad) {
            indices.push_back(index);
        }
    }
    Mesh* mesh = meshSet->getMesh(column);
    if (mesh == nullptr) {
        return;
    }
    split_triangles(vertices, &alphas, indices,
                    [mesh, rectilinear](const Array<float>& coordinates, const Array<uint8_t>& partAlphas,
                                        const Array<uint16_t>& partIndices) {
                        mesh->addFringe(coordinates.data(), partAlphas.data(), coordinates.size(), partIndices.data(),
                                        partIndices.size(), rectilinear);
                    });
}

// Points gather until endPath, so a path must be ended before the next begins, or the two run
// together.
void TesselateStyle::begin(bool firstFillSide, float x, float y)
{
    mFirstFillSide = firstFillSide;
    mPen = {x, y};
    mCurrentPoints.push_back(mPen);
}

void TesselateStyle::addPoint(float x, float y)
{
    mPen = {x, y};
    mCurrentPoints.push_back(mPen);
}

void TesselateStyle::addCurve(float controlX, float controlY, float anchorX, float anchorY)
{
    // Each level halves the curve: the first half recursively, the second
    // in this loop.
    struct Local {
        static void flatten(TesselateStyle& style, TessPoint p0, TessPoint c, TessPoint p1, int32_t depth)
        {
            for (;;) {
                const TessPoint m01 = {(p0.x + c.x) / 2.0f, (p0.y + c.y) / 2.0f};
                const TessPoint m12 = {(c.x + p1.x) / 2.0f, (c.y + p1.y) / 2.0f};
                const TessPoint mid = {(m01.x + m12.x) / 2.0f, (m01.y + m12.y) / 2.0f};
                const TessPoint chord = {(p0.x + p1.x) / 2.0f, (p0.y + p1.y) / 2.0f};
                // Measures how far the curve's midpoint lies from the chord's, as |dx| + |dy|. For
                // (0,0), control (10,10), end (20,0) the midpoints are (10,5) and (10,0), so the
                // error is 5. Each halving divides it by 4: 1.25, then 0.3125, so a tolerance of 1
                // gives four segments.
                const float error = std::fabs(chord.x - mid.x) + std::fabs(chord.y - mid.y);
                // Written as a negated test so that a NaN error ends the curve at once. Only the
                // end point is added, as the start is already in the list.
                if (!(error >= style.mCurveTolerance) || depth >= kMaxCurveDepth) {
                    style.addPoint(p1.x, p1.y);
                    return;
                }
                ++depth;
                flatten(style, p0, m01, mid, depth);
                p0 = mid;
                c = m12;
            }
        }
    };
    // The pen is passed by value because addPoint moves it while the curve is being cut.
    Local::flatten(*this, mPen, {controlX, controlY}, {anchorX, anchorY}, 0);
}

void TesselateStyle::endPath()
{
    if (mCurrentPoints.empty()) {
        return;
    }
    Contour contour;
    contour.firstFillSide = mFirstFillSide;
    contour.points = mCurrentPoints;
    mContours.push_back(contour);
    mCurrentPoints.clear();
}

// Tries to merge contour e into another that shares an end point with it, whichever way round the
// two run. On success the merged points are in the other contour, which keeps its own fill side,
// and the caller must remove e. The shared point is kept once.
bool TesselateStyle::joinContour(int32_t e)
{
    for (int32_t p = 0; p < mContours.size(); ++p) {
        if (p == e || mContours[p].points.empty() || mContours[e].points.empty()) {
            continue;
        }
        Contour& P = mContours[p];
        Contour& E = mContours[e];
        const TessPoint pf = P.points[0];
        const TessPoint pl = P.points[P.points.size() - 1];
        const TessPoint ef = E.points[0];
        const TessPoint el = E.points[E.points.size() - 1];
        const bool startOnEnd = tess_near_point(pf, el);
        // Two touching starts count only when P's end touches neither end of E, so the cases that
        // extend P at its end go first.
        if (startOnEnd || (!tess_near_point(pl, el) && !tess_near_point(pl, ef) && tess_near_point(pf, ef))) {
            // E then P; when the two starts meet, E is reversed first.
            if (!startOnEnd) {
                E.reverse();
            }
            Array<TessPoint> joined = E.points;
            joined.resize(joined.size() - 1);
            append_points(joined, P.points);
            P.points = joined;
            return true;
        }
        if (tess_near_point(pl, el)) {
            // The shared point is E's last, so it is dropped before the reversal turns it into the
            // first.
            E.points.resize(E.points.size() - 1);
            E.reverse();
            append_points(P.points, E.points);
            return true;
        }
        if (tess_near_point(pl, ef)) {
            P.points.resize(P.points.size() - 1);
            append_points(P.points, E.points);
            return true;
        }
    }
    return false;
}

void TesselateStyle::tesselate(MeshSet* meshSet, Tesselator& tesselator)
{
    if (mContours.empty()) {
        return;
    }
    if (!mIsLine) {
        // Runs backwards so that removing e shifts only contours already tried.
        for (int32_t e = mContours.size() - 1; e >= 0; --e) {
            if (joinContour(e)) {
                mContours.removeAt(e);
            }
        }
    }
    tesselator.reset();
    tesselator.beginPolygon();
    tesselator.beginContour();
    for (const Contour& contour : mContours) {
        const int32_t size = contour.points.size();
        const bool closed = size > 0 && tess_same_point(contour.points[size - 1], contour.points[0]);
        // GLU closes a contour by itself, so a closed fill leaves out its repeated last point. A
        // line keeps it, or the strip would stop one segment short of its start.
        const int32_t n = !mIsLine && closed ? size - 1 : size;
        tesselator.setFirstFillSide(contour.firstFillSide);
        for (int32_t i = 0; i < n; ++i) {
            tesselator.addVertex(contour.points[i].x, contour.points[i].y);
        }
        if (closed) {
            tesselator.endContour();
            // A strip holds a single run of points, so outline mode emits each closed contour by
            // itself and opens a new polygon. Fills keep one polygon for all contours, which lets
            // an inner contour cut a hole.
            if (tesselator.isOutlineMode()) {
                tesselator.emit(meshSet, mColumn);
                tesselator.beginPolygon();
            }
            tesselator.beginContour();
        }
    }
    tesselator.endContour();
    tesselator.emit(meshSet, mColumn);
}

// Replaces the last contour by the outline of a stroke along it. executeTesselate clears the line
// styles after each path, so there is just one contour to widen.
void TesselateStyle::makeStrokeOutline(float width)
{
    if (mContours.empty()) {
        return;
    }
    const Array<TessPoint>& points = mContours[mContours.size() - 1].points;
    const int32_t n = points.size();
    // The width loses its fraction before scaling: 2.7 becomes 2, w is 40 and the sides lie 20
    // from the line.
    const float w = float(uint16_t(int32_t(width))) * 20.0f;
    const float halfWidths[2] = {-0.5f * w, 0.5f * w};
    Array<TessPoint> sides[2];
    sides[0].reserve(n + n / 2);
    sides[1].reserve(n + n / 2);
    for (int32_t j = 0; j < n; ++j) {
        const TessPoint& pj = points[j];
        // An end point stands in for its own missing neighbour, which makes that direction zero
        // and marks it as an end point below.
        const TessPoint& pp = points[j > 0 ? j - 1 : j];
        const TessPoint& pn = points[j + 1 < n ? j + 1 : j];
        const TessPoint dIn = tess_normalise(pj.x - pp.x, pj.y - pp.y);
        const TessPoint dOut = tess_normalise(pn.x - pj.x, pn.y - pj.y);
        const TessPoint h = {(dIn.x + dOut.x) / 2.0f, (dIn.y + dOut.y) / 2.0f};
        const float halfLength = h.x * h.x + h.y * h.y;
        // No usable direction: a lone point, or a line that turns straight back on itself. The
        // point adds nothing to either side.
        if (halfLength == 0.0f) {
            continue;
        }
        const float a1 = std::atan2(dIn.y, dIn.x) + kHalfPi;
        const float a2 = std::atan2(dOut.y, dOut.x) + kHalfPi;
        const float a3 = std::atan2(h.y, h.x) + kHalfPi;
        const float inLength = dIn.x * dIn.x + dIn.y * dIn.y;
        const float outLength = dOut.x * dOut.x + dOut.y * dOut.y;
        const float f = inLength > 0.0f && halfLength > 0.0005f ? std::cos(std::fabs(a3 - a1)) : 1.0f;
        const bool endPoint = inLength == 0.0f || outLength == 0.0f;
        // The outer side of a turn gets two points, one square to each edge, and the inner side
        // one. With w = 40, going right and then towards +y at (0,0), side 0 gets (0,-20) and
        // (20,0) and side 1 gets (-20,20).
        const int32_t outer = std::sin(a2 - a1) < 0.0f ? 1 : 0;
        for (int32_t k = 0; k < 2; ++k) {
            const float hk = halfWidths[k];
            if (!endPoint && k == outer) {
                sides[k].push_back({pj.x + hk * std::cos(a1), pj.y + hk * std::sin(a1)});
                sides[k].push_back({pj.x + hk * std::cos(a2), pj.y + hk * std::sin(a2)});
            } else {
                sides[k].push_back({pj.x + hk / f * std::cos(a3), pj.y + hk / f * std::sin(a3)});
            }
        }
    }
    Array<TessPoint> outline = sides[0];
    // Walking the second side backwards turns the two sides into one ring. The first point is then
    // repeated exactly, because tesselate finds closed contours by equality.
    for (int32_t i = sides[1].size() - 1; i >= 0; --i) {
        outline.push_back(sides[1][i]);
    }
    if (!outline.empty()) {
        const TessPoint first = outline[0];
        outline.push_back(first);
    }
    mContours[mContours.size() - 1].points = outline;
}

void executeTesselate(MeshSet* meshSet, ShapeCharacterDef* shape, float tolerance)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] executeTesselate", nullptr, get_profiler_category(SPC_RENDER));
    Tesselator fillTesselator(false, false, false, tolerance);
    Tesselator lineStripTesselator(true, false, false, tolerance);
    Tesselator strokeFillTesselator(false, false, true, tolerance);
    Tesselator fringeTesselator(true, true, false, tolerance);

    const bool fringeFlag = get_fringe_flag();
    const bool outlineFlag = get_outline_flag();
    if (fringeFlag || outlineFlag) {
        // Comes after the tesselators are built, so only the curves get finer; the fringe width
        // keeps the full tolerance.
        tolerance *= 0.8f;
    }
    // A tolerance of 0 would cut every curve down to the depth limit, so zero, negative and NaN
    // values become 1.
    const float curveTolerance = tolerance > 0.0f ? tolerance : 1.0f;

    const Array<FillStyle>& fillStyles = shape->getFillStyles();
    const Array<LineStyle>& lineStyles = shape->getLineStyles();
    const Array<Path>& paths = shape->getPaths();
    const int32_t fillCount = fillStyles.size();
    const int32_t lineCount = lineStyles.size();
    Array<TesselateStyle> fills;
    Array<TesselateStyle> lines;
    // At least one accumulator exists even without fill styles, so fill index 1 still works. This
    // is why flushFills checks fillCount before it looks up a style.
    const int32_t fillAccumulators = fillCount > 1 ? fillCount : 1;
    fills.reserve(fillAccumulators);
    for (int32_t i = 0; i < fillAccumulators; ++i) {
        fills.push_back(TesselateStyle(false, i, curveTolerance));
    }
    lines.reserve(lineCount);
    for (int32_t j = 0; j < lineCount; ++j) {
        lines.push_back(TesselateStyle(true, j, curveTolerance));
    }

    const auto flushFills = [&]() {
        for (int32_t i = 0; i < fills.size(); ++i) {
            fills[i].tesselate(meshSet, fillTesselator);
            if (fringeFlag && (fillCount == 0 || !fillStyles[i].isBitmapFill())) {
                fills[i].tesselate(meshSet, fringeTesselator);
            }
            fills[i].clearContours();
        }
    };

    meshSet->newLayer();
    const int32_t pathCount = paths.size();
    for (int32_t k = 0; k < pathCount; ++k) {
        const Path& path = paths[k];
        if (path.edges.empty()) {
            continue;
        }
        const bool layerFollows = k + 1 < pathCount && paths[k + 1].newShape;
        const bool flush = k + 1 == pathCount || layerFollows;
        // A style index beyond the shape's styles names nothing drawable:
        // the whole path is left out rather than drawn with a guess.
        const int32_t sides[3] = {path.fill0, path.fill1, path.line};
        // Style numbers start at 1. Zero and negative ones pass here and are skipped in the loop
        // as having no style.
        const bool valid = sides[0] <= fillAccumulators && sides[1] <= fillAccumulators && sides[2] <= lineCount;
        for (int32_t side = 0; valid && side < 3; ++side) {
            const int32_t s = sides[side];
            if (s <= 0) {
                continue;
            }
            TesselateStyle& style = side < 2 ? fills[s - 1] : lines[s - 1];
            style.begin(side == 0, path.ax, path.ay);
            for (const Edge& edge : path.edges) {
                if (edge.isStraight()) {
                    style.addPoint(edge.ax, edge.ay);
                } else {
                    style.addCurve(edge.cx, edge.cy, edge.ax, edge.ay);
                }
            }
            style.endPath();
        }
        if (flush) {
            flushFills();
        }
        // Lines are drawn path by path, whereas fills wait for the end of the layer, since a
        // fill's outline may be spread over several paths.
        for (int32_t j = 0; j < lines.size(); ++j) {
            TesselateStyle& style = lines[j];
            if (outlineFlag) {
                if (style.hasContours()) {
                    style.makeStrokeOutline(lineStyles[j].width);
                    style.setColumn(fillCount + j);
                    style.tesselate(meshSet, strokeFillTesselator);
                    style.tesselate(meshSet, fringeTesselator);
                }
            } else {
                style.tesselate(meshSet, lineStripTesselator);
            }
            style.clearContours();
        }
        if (layerFollows) {
            meshSet->newLayer();
        }
    }
    // Fills collected after the last flush (the paths after them all
    // without edges) are drawn rather than lost.
    flushFills();
    release_pool_blocks();
}

}  // namespace swfcore
