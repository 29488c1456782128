/*
 * Strings the lane points of track pieces into world-space nodes and answers questions about the
 * smooth curve through them. AppendPiece builds the node list, and each node's running distance is
 * what turns a parameter t into a segment and a fraction in FindSegment. Positions and tangents
 * come from a Hermite curve over that segment, rotations and axes from blending its two node
 * frames. Curvature and bend are estimated by sampling those answers a little before and after t.
 */
#include "Game/Town/GuidePath.h"

#include <cmath>
#include <memory>

#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/ISceneNode.h"

namespace guidepath {

using tessel::core::matrix4;
using tessel::core::quaternion;
using tessel::core::vector3df;

// Below this a horizontal direction has no usable heading.
constexpr float kTinyLengthSQ = 1e-12f;

vector3df Axis(const matrix4& m, int index)
{
    // Each axis takes four consecutive floats of the matrix, so index 2 reads elements 8, 9 and
    // 10.
    const auto base = static_cast<tessel::u32>(4 * index);
    return vector3df(m[base], m[base + 1], m[base + 2]);
}

void SetAxis(matrix4& m, int index, const vector3df& axis)
{
    const auto base = static_cast<tessel::u32>(4 * index);
    m[base] = axis.X;
    m[base + 1] = axis.Y;
    m[base + 2] = axis.Z;
}

vector3df Normalised(vector3df v)
{
    return v.normalize();
}

// The frame at a path point, its third axis turned along the way the piece
// is driven. The points' own third axis runs along the segment; turned half
// round about up it faces back along it, which a reversed piece drives the
// other way already.
quaternion NodeFrame(const quaternion& turn, const quaternion& pointRotation, bool reversed)
{
    quaternion halfTurn;
    halfTurn.fromAngleAxis(3.14159265f, vector3df(0.0f, 1.0f, 0.0f));
    quaternion r = turn * (halfTurn * pointRotation);
    matrix4 m = r.getMatrix();
    vector3df x = Normalised(Axis(m, 0));
    const vector3df y = Normalised(Axis(m, 1));
    vector3df z = Normalised(Axis(m, 2));
    if (!reversed) {
        z = -z;
        // Negating one axis alone would mirror the frame, which a quaternion cannot express;
        // taking x again as y × z keeps it right-handed.
        x = Normalised(y.crossProduct(z));
    }
    SetAxis(m, 0, x);
    SetAxis(m, 1, y);
    SetAxis(m, 2, z);
    r = quaternion(m);
    return r.normalize();
}

}  // namespace guidepath

using tessel::core::matrix4;
using tessel::core::quaternion;
using tessel::core::vector3df;

// Also reopens the path and restarts the piece ordinals at 0, so SetClosed(true) has to come after
// this call.
void GuidePath::Clear()
{
    m_nodes.clear();
    m_closed = 0;
    m_pieceCount = 0;
}

int32_t GuidePath::AppendPiece(const TrackItem& piece)
{
    // Counted before the empty check, so a piece without segments still uses up an ordinal.
    const int32_t pieceIndex = m_pieceCount++;
    if (piece.GetSegments().empty()) {
        return pieceIndex;
    }
    const PieceSegment& lane = *piece.GetSegments().front();
    // The segment's points run from its start connector; a piece entered
    // through its end connector is driven from its last point to its first.
    const bool reversed = lane.IsOriented() && lane.startConnector.exit == 1;
    const tessel::scene::ISceneNode* node = piece.GetSceneNode();
    // A piece without a model stands where its grid position says, unsnapped:
    // a track file's piece is on its half tile already, and a piece laid
    // between half tiles keeps its points there.
    const vector3df origin = node != nullptr ? node->getPosition() : piece.GetPosition() * TycoonObject::kCellUnits;
    const quaternion turn = node != nullptr ? node->getRotation() : piece.GetWorldRotation();
    const size_t count = lane.points.size();
    for (size_t k = 0; k < count; ++k) {
        // With five points a reversed piece reads 4, 3, 2, 1, 0.
        const PiecePathPoint& point = lane.points[reversed ? count - 1 - k : k];
        GuidePathNode made;
        made.position = origin + turn.rotateVect(point.position) * kPointScale;
        made.rotation = guidepath::NodeFrame(turn, point.rotation, reversed);
        const matrix4 frame = made.rotation.getMatrix();
        made.negatedAxisX = -guidepath::Axis(frame, 0);
        made.axisY = guidepath::Axis(frame, 1);
        made.axisZ = guidepath::Axis(frame, 2);
        made.pieceIndex = pieceIndex;
        if (m_nodes.empty()) {
            m_nodes.push_back(made);
            continue;
        }
        const float step = made.position.getDistanceFrom(m_nodes.back().position);
        // The step is measured from the last kept node, not the last point: with points at 0, 20
        // and 40 units, 20 is dropped and 40 is kept at distance 40. The negated test also drops a
        // step that is not a number.
        if (!(step > kMinNodeSpacing)) {
            continue;
        }
        made.distance = m_nodes.back().distance + step;
        m_nodes.push_back(made);
    }
    return pieceIndex;
}

// The reference points into the node list, so a later AppendPiece or Clear can invalidate it.
const GuidePathNode& GuidePath::GetNode(int32_t index) const
{
    static const GuidePathNode kNone;
    if (m_nodes.empty()) {
        return kNone;
    }
    if (index < 0) {
        return m_nodes.front();
    }
    if (index >= GetNodeCount()) {
        return m_nodes.back();
    }
    return m_nodes[static_cast<size_t>(index)];
}

float GuidePath::GetLength() const
{
    return m_nodes.empty() ? 0.0f : m_nodes.back().distance;
}

// The result is not limited to 0..1; FindSegment wraps or clamps it later. On a path 600 units
// long, 150 gives 0.25 and 750 gives 1.25.
float GuidePath::ParamFromDistance(float distance) const
{
    const float length = GetLength();
    return length > 0.0f ? distance / length : 0.0f;
}

int32_t GuidePath::FindSegment(float t, float* fraction) const
{
    if (fraction != nullptr) {
        *fraction = 0.0f;
    }
    if (m_nodes.size() < 2) {
        return 0;
    }
    if (!std::isfinite(t)) {
        t = 0.0f;
    } else if (IsClosed()) {
        // Whole turns round the loop drop out; 1 stays the end of the loop
        // rather than its start.
        if (t > 1.0f) {
            // For example 1.25 becomes 0.25, while 2 leaves no remainder and becomes 1. Below,
            // -0.25 becomes 0.75.
            const float wrapped = t - std::floor(t);
            t = wrapped == 0.0f ? 1.0f : wrapped;
        } else if (t < 0.0f) {
            t -= std::floor(t);
        }
    } else {
        t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    }
    const float target = t * GetLength();
    int32_t lo = 0;
    int32_t hi = GetNodeCount() - 1;
    // Halves the range while keeping lo at or before the target. With distances 0, 100, 250, 400
    // and t = 0.5 the target is 200: mid 1 moves lo to 1, mid 2 moves hi to 2, and the answer is
    // segment 1 with fraction 100 / 150. At t = 1 it ends on segment 2 with fraction 1, so lo + 1
    // is a valid node.
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (m_nodes[static_cast<size_t>(mid)].distance <= target) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    if (fraction != nullptr) {
        const float start = m_nodes[static_cast<size_t>(lo)].distance;
        const float span = m_nodes[static_cast<size_t>(hi)].distance - start;
        *fraction = span > 0.0f ? std::fmin(std::fmax((target - start) / span, 0.0f), 1.0f) : 0.0f;
    }
    return lo;
}

float GuidePath::GetNodeParam(int32_t index) const
{
    // The ends are answered without dividing, so they are exactly 0 and 1; a lone node at index 0
    // gives 0.
    if (index <= 0) {
        return 0.0f;
    }
    if (index >= GetNodeCount() - 1) {
        return 1.0f;
    }
    return ParamFromDistance(m_nodes[static_cast<size_t>(index)].distance);
}

int32_t GuidePath::FindNodeOfPiece(int32_t pieceIndex) const
{
    // Nodes are stored in the order the pieces were appended, so the first match is where the
    // piece begins.
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].pieceIndex == pieceIndex) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

float GuidePath::GetPieceParam(int32_t pieceIndex) const
{
    const int32_t node = FindNodeOfPiece(pieceIndex);
    // 0 is also the true answer for a piece that starts the path; use FindNodeOfPiece to tell the
    // two apart.
    return node < 0 ? 0.0f : GetNodeParam(node);
}

vector3df GuidePath::GetNodePosition(int32_t index) const
{
    return GetNode(index).position;
}

vector3df GuidePath::GetPreviousPoint(int32_t index) const
{
    const int32_t count = GetNodeCount();
    if (count < 2) {
        return GetNodePosition(index);
    }
    if (index > 0) {
        return GetNodePosition(index - 1);
    }
    // With only two nodes the wrapped neighbour would be the same node on both sides and the
    // tangent would vanish, so such a path is mirrored even when closed.
    if (IsClosed() && count > 2) {
        return m_nodes.back().position;
    }
    const vector3df first = m_nodes[0].position;
    // Nodes at x = 0 and x = 100 give -100, which makes the tangent at the end follow the first
    // segment.
    return first + (first - m_nodes[1].position);
}

vector3df GuidePath::GetNextPoint(int32_t index) const
{
    const int32_t count = GetNodeCount();
    if (count < 2) {
        return GetNodePosition(index);
    }
    if (index < count - 1) {
        return GetNodePosition(index + 1);
    }
    if (IsClosed() && count > 2) {
        return m_nodes.front().position;
    }
    const vector3df last = m_nodes.back().position;
    return last + (last - m_nodes[static_cast<size_t>(count - 2)].position);
}

namespace guidepath {

// The segment holding t with its end points and tangents, scaled to the
// segment's length.
struct HermiteSegment {
    int32_t lo = 0;
    float s = 0.0f;
    vector3df p0;
    vector3df p1;
    vector3df m0;
    vector3df m1;
};

// Needs a path of at least two nodes, which the callers check first.
HermiteSegment SegmentAt(const GuidePath& path, float t)
{
    HermiteSegment out;
    out.lo = path.FindSegment(t, &out.s);
    const int32_t hi = out.lo + 1;
    out.p0 = path.GetNodePosition(out.lo);
    out.p1 = path.GetNodePosition(hi);
    const float d = out.p0.getDistanceFrom(out.p1);
    // Both segments meeting at a node use the same direction there, so the curve has no kink; only
    // the tangent's length differs, as it follows each segment's own chord.
    out.m0 = Normalised((path.GetNextPoint(out.lo) - path.GetPreviousPoint(out.lo)) * 0.5f) * d;
    out.m1 = Normalised((path.GetNextPoint(hi) - path.GetPreviousPoint(hi)) * 0.5f) * d;
    return out;
}

}  // namespace guidepath

vector3df GuidePath::GetPointAt(float t) const
{
    if (m_nodes.size() < 2) {
        return GetNodePosition(0);
    }
    const guidepath::HermiteSegment g = guidepath::SegmentAt(*this, t);
    const float s = g.s;
    const float s2 = s * s;
    const float s3 = s2 * s;
    // The weights give p0 exactly at s = 0 and p1 at s = 1, so the curve passes through the nodes.
    // Halfway they are 0.5, 0.5, 0.125 and -0.125.
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h11 = s3 - s2;
    return g.p0 * h00 + g.p1 * h01 + g.m0 * h10 + g.m1 * h11;
}

vector3df GuidePath::GetTangentAt(float t) const
{
    if (m_nodes.size() < 2) {
        return vector3df();
    }
    const guidepath::HermiteSegment g = guidepath::SegmentAt(*this, t);
    const float s = g.s;
    const float s2 = s * s;
    const float d00 = 6.0f * s2 - 6.0f * s;
    const float d10 = 3.0f * s2 - 4.0f * s + 1.0f;
    const float d11 = 3.0f * s2 - 2.0f * s;
    // The weights of p0 and p1 are opposite, so one factor on their difference serves both. The
    // result is m0 at s = 0 and m1 at s = 1.
    return (g.p1 - g.p0) * -d00 + g.m0 * d10 + g.m1 * d11;
}

quaternion GuidePath::GetRotationAt(float t) const
{
    if (m_nodes.size() < 2) {
        return GetNode(0).rotation;
    }
    float s = 0.0f;
    const int32_t lo = FindSegment(t, &s);
    quaternion out;
    out.slerp(m_nodes[static_cast<size_t>(lo)].rotation, m_nodes[static_cast<size_t>(lo + 1)].rotation, s);
    return out;
}

vector3df GuidePath::GetAxisZAt(float t) const
{
    return guidepath::Axis(GetRotationAt(t).getMatrix(), 2);
}

vector3df GuidePath::GetNegatedAxisXAt(float t) const
{
    return -guidepath::Axis(GetRotationAt(t).getMatrix(), 0);
}

vector3df GuidePath::GetAxisYAt(float t) const
{
    return guidepath::Axis(GetRotationAt(t).getMatrix(), 1);
}

vector3df GuidePath::GetAxisZChangeAt(float t) const
{
    // At the end of an open path one sample is clamped, so the change is taken over one side only.
    const float e = ParamFromDistance(kDerivativeStep);
    return guidepath::Normalised(GetAxisZAt(t + e) - GetAxisZAt(t - e));
}

float GuidePath::GetCurvatureAt(float t) const
{
    const float e = ParamFromDistance(kDerivativeStep);
    const vector3df p = GetPointAt(t);
    const vector3df a = GetPointAt(t - e);
    const vector3df b = GetPointAt(t + e);
    const vector3df u = a - p;
    const vector3df v = b - p;
    const float denominator = u.getLength() * v.getLength() * (a - b).getLength();
    if (!(denominator > 0.0f)) {
        return 0.0f;
    }
    // Four times the triangle's area over the product of its sides. Points at (15, 0), (0, 0) and
    // (0, 15) give 450 / 4773, about 0.094, a radius of 10.6. At an open end a clamped sample
    // falls on p, and the check above answers 0.
    return 2.0f * u.crossProduct(v).getLength() / denominator;
}

vector3df GuidePath::GetSideVectorAt(float t) const
{
    // direction × up keeps only the horizontal part of the direction.
    const auto across = [](const vector3df& direction) { return vector3df(-direction.Z, 0.0f, direction.X); };
    vector3df side = across(GetTangentAt(t));
    if (side.getLengthSQ() < guidepath::kTinyLengthSQ && m_nodes.size() >= 2) {
        // A vertical tangent: the chord of the segment, then the node frame.
        const int32_t lo = FindSegment(t);
        side = across(GetNodePosition(lo + 1) - GetNodePosition(lo));
        if (side.getLengthSQ() < guidepath::kTinyLengthSQ) {
            side = GetNegatedAxisXAt(t);
            side.Y = 0.0f;
        }
    }
    // Reached with no usable heading at all, as on a path of fewer than two nodes; callers still
    // get a unit vector.
    if (side.getLengthSQ() < guidepath::kTinyLengthSQ) {
        return vector3df(-1.0f, 0.0f, 0.0f);
    }
    return side.normalize();
}

int32_t GuidePath::GetPieceIndexAt(float t) const
{
    // The stretch between two pieces counts as the earlier one, and t = 1 answers for the last
    // node but one.
    return GetNode(FindSegment(t)).pieceIndex;
}
