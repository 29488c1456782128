#pragma once

#include <cstdint>
#include <vector>

#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

class TrackItem;

// One point of a guide path: where the path passes in world units, the
// frame of the road there and how far along the path it lies.
struct GuidePathNode {
    tessel::core::vector3df position;
    // The road's frame, its third axis along the way the path is driven.
    tessel::core::quaternion rotation;
    tessel::core::vector3df axisZ;
    tessel::core::vector3df negatedAxisX;
    tessel::core::vector3df axisY;
    // Along the path from the first node; 0 for the first.
    float distance = 0.0f;
    // 0 for the nodes of the first piece appended, then 1, 2, ...
    int32_t pieceIndex = 0;
};

// The lane points of a run of track pieces strung into one curve in world
// space, parametrised from 0 at the first node to 1 at the last. The
// builder lays its guide and road-work strips along such paths. Points that
// lie within kMinNodeSpacing of the last node are dropped, which keeps the
// paths small and joins the pieces where their end points meet.
//
// The queries need at least two nodes; with fewer they answer the single
// node (or zeros) rather than fail.
class GuidePath {
public:
    static constexpr float kMinNodeSpacing = 30.0f;
    // A lane point's unit (a tile) in world units.
    static constexpr float kPointScale = 300.0f;
    // The step, in world units along the path, of the change and curvature
    // estimates.
    static constexpr float kDerivativeStep = 15.0f;

    void Clear();
    // A closed path wraps its parameter instead of clamping it.
    void SetClosed(bool closed) { m_closed = closed ? 1 : 0; }
    bool IsClosed() const { return m_closed != 0; }

    // The points of the piece's first lane, in the way it is driven, from
    // the piece's scene node (or its placement when it has no model). The
    // answer is the piece index given to its nodes: the count of pieces
    // appended before it, so that a piece whose points were all dropped
    // still keeps the ordinals of the pieces after it in step with the
    // owner's list.
    int32_t AppendPiece(const TrackItem& piece);

    int32_t GetNodeCount() const { return static_cast<int32_t>(m_nodes.size()); }
    const std::vector<GuidePathNode>& GetNodes() const { return m_nodes; }
    // Out of range answers the nearest node; an empty path answers a node
    // at the origin.
    const GuidePathNode& GetNode(int32_t index) const;

    // The distance of the last node; 0 when empty.
    float GetLength() const;
    // d / length; 0 for an empty path.
    float ParamFromDistance(float distance) const;
    // The node that starts the segment holding t (wrapped on a closed path,
    // clamped on an open one), with the fraction of the way to the next
    // node in `fraction` when it is given.
    int32_t FindSegment(float t, float* fraction = nullptr) const;

    float GetNodeParam(int32_t index) const;
    // The first node of that piece, or -1.
    int32_t FindNodeOfPiece(int32_t pieceIndex) const;
    // The parameter of that piece's first node; 0 when it has none.
    float GetPieceParam(int32_t pieceIndex) const;
    tessel::core::vector3df GetNodePosition(int32_t index) const;
    // The neighbours of a node, continued past the ends: round the loop on
    // a closed path of more than two nodes, mirrored otherwise.
    tessel::core::vector3df GetPreviousPoint(int32_t index) const;
    tessel::core::vector3df GetNextPoint(int32_t index) const;

    // A cubic Hermite curve through the nodes, its tangents along the
    // neighbouring nodes.
    tessel::core::vector3df GetPointAt(float t) const;
    // The curve's direction at t (not normalised): its derivative with
    // respect to the fraction of the segment.
    tessel::core::vector3df GetTangentAt(float t) const;
    // The nodes' frames, interpolated along the shorter arc.
    tessel::core::quaternion GetRotationAt(float t) const;
    tessel::core::vector3df GetAxisZAt(float t) const;
    tessel::core::vector3df GetNegatedAxisXAt(float t) const;
    tessel::core::vector3df GetAxisYAt(float t) const;
    // The side towards which the path bends: the normalised change of the
    // third axis over kDerivativeStep either side of t.
    tessel::core::vector3df GetAxisZChangeAt(float t) const;
    // The inverse radius of the circle through the curve's points at t and
    // kDerivativeStep either side; 0 on a straight stretch.
    float GetCurvatureAt(float t) const;

    // The horizontal unit vector across the path at t: direction × up,
    // (-1, 0, 0) for a path driven along +z. It is taken from the curve
    // itself, so it holds for pieces whose lane points carry no frames; on
    // a level road whose frames follow the path it equals
    // GetNegatedAxisXAt(t).
    tessel::core::vector3df GetSideVectorAt(float t) const;
    // The piece index of the node that starts the segment holding t.
    int32_t GetPieceIndexAt(float t) const;

private:
    std::vector<GuidePathNode> m_nodes;
    int32_t m_closed = 0;
    int32_t m_pieceCount = 0;
};
