#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Game/Town/GuidePath.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TrackItem.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

namespace guidepathtest {

using tessel::core::quaternion;
using tessel::core::vector3df;

constexpr float kPi = 3.14159265f;

// A path point as the pieces read them from their models: its own +z along
// the way the points run, here `heading` (radians about up, 0 along +z).
PiecePathPoint Point(const vector3df& position, float heading)
{
    quaternion turn;
    turn.fromAngleAxis(heading, vector3df(0, 1, 0));
    PiecePathPoint point;
    point.position = position;
    point.rotation = turn;
    return point;
}

// A straight piece across its cell along +z, its points `step` tiles apart
// from z = -0.5 to `end`.
std::unique_ptr<TrackItem> Straight(const vector3df& cell, float step = 0.25f, float end = 0.5f)
{
    auto piece = std::make_unique<TrackItem>(cell, "TRK_A", nullptr, 0);
    std::vector<PiecePathPoint> points;
    for (float z = -0.5f; z <= end + 1e-4f; z += step) {
        points.push_back(Point({0, 0, z}, 0.0f));
    }
    piece->AddSegment({0, 0, 0.5f}, {0, 0, -0.5f}, std::move(points));
    return piece;
}

// The lane driven from end a to end b: the piece is reversed.
void Reverse(TrackItem& piece)
{
    PieceSegment& lane = *piece.GetSegments().front();
    lane.endConnector.exit = 0;
    lane.startConnector.exit = 1;
}

// A quarter circle of radius 150 round the corner of a cell, a point every
// 15 degrees: from the west side heading +x, round the centre (-0.5, 0, 0.5)
// to the north side heading +z.
std::unique_ptr<TrackItem> Bend()
{
    auto piece = std::make_unique<TrackItem>(vector3df(0, 0, 0), "TRK_A", nullptr, 0);
    std::vector<PiecePathPoint> points;
    for (int32_t i = 0; i <= 6; ++i) {
        const float angle = static_cast<float>(i) * kPi / 12.0f;
        const vector3df position(-0.5f + 0.5f * std::sin(angle), 0, 0.5f - 0.5f * std::cos(angle));
        points.push_back(Point(position, kPi / 2.0f - angle));
    }
    piece->AddSegment({0, 0, 0.5f}, {-0.5f, 0, 0}, std::move(points));
    return piece;
}

void ExpectNear(const vector3df& actual, const vector3df& expected, float tolerance)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Two nodes 100 units apart: the ends of a piece whose lane has only its
// first and last points.
TEST(GuidePathTest, TwoNodesMakeAStraightLine)
{
    auto piece = std::make_unique<TrackItem>(vector3df(0, 0, 0), "TRK_A", nullptr, 0);
    piece->AddSegment({0, 0, 0.5f}, {0, 0, -0.5f}, {Point({0, 0, 0}, 0.0f), Point({0, 0, 1.0f / 3.0f}, 0.0f)});
    GuidePath path;
    EXPECT_EQ(path.AppendPiece(*piece), 0);
    ASSERT_EQ(path.GetNodeCount(), 2);
    EXPECT_NEAR(path.GetLength(), 100.0f, 1e-3f);
    ExpectNear(path.GetPointAt(0.5f), {0, 0, 50.0f}, 1e-3f);
    for (const float t : {0.1f, 0.5f, 0.9f}) {
        EXPECT_NEAR(path.GetCurvatureAt(t), 0.0f, 1e-6f) << t;
    }
}

TEST(GuidePathTest, PointsWithinThirtyUnitsOfTheLastNodeAreDropped)
{
    const struct {
        const char* what;
        float secondCell;  // z of the second copy
        int32_t nodes;
    } cases[] = {
        {"end to end: the second copy's first point lies on the last node", 1.0f, 9},
        {"29 units further: still dropped", 1.0f + 29.0f / 300.0f, 9},
        {"31 units further: kept", 1.0f + 31.0f / 300.0f, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = Straight({0, 0, 0});
        auto second = Straight({0, 0, c.secondCell});
        GuidePath path;
        EXPECT_EQ(path.AppendPiece(*first), 0);
        EXPECT_EQ(path.AppendPiece(*second), 1);
        ASSERT_EQ(path.GetNodeCount(), c.nodes);
        EXPECT_EQ(path.GetNode(4).pieceIndex, 0);
        EXPECT_EQ(path.GetNode(5).pieceIndex, 1);
        EXPECT_EQ(path.FindNodeOfPiece(1), 5);
        EXPECT_NEAR(path.GetLength(), 300.0f * c.secondCell + 150.0f - (-150.0f), 1e-2f);
    }
}

TEST(GuidePathTest, AClosedPathWrapsItsParameterAndAnOpenOneClamps)
{
    auto first = Straight({0, 0, 0});
    auto second = Straight({0, 0, 1});
    GuidePath path;
    path.AppendPiece(*first);
    path.AppendPiece(*second);
    ASSERT_EQ(path.GetNodeCount(), 9);  // 8 segments of 75 units
    const struct {
        bool closed;
        float t;
        int32_t segment;
        float fraction;
    } cases[] = {
        {true, 0.25f, 2, 0.0f},  {true, 1.25f, 2, 0.0f}, {true, -0.75f, 2, 0.0f},   {true, 0.3f, 2, 0.4f},
        {true, 1.3f, 2, 0.4f},   {true, 1.0f, 7, 1.0f},  {true, 2.0f, 7, 1.0f},     {false, 1.25f, 7, 1.0f},
        {false, -0.5f, 0, 0.0f}, {false, NAN, 0, 0.0f},  {true, INFINITY, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.closed ? "closed " : "open ") << c.t);
        path.SetClosed(c.closed);
        EXPECT_EQ(path.IsClosed(), c.closed);
        float fraction = -1.0f;
        EXPECT_EQ(path.FindSegment(c.t, &fraction), c.segment);
        EXPECT_NEAR(fraction, c.fraction, 1e-4f);
    }
}

// The side vector is the horizontal across the way the path is driven,
// and matches the nodes' negated first axis on a level road.
TEST(GuidePathTest, TheSideVectorLiesAcrossTheWayThePathIsDriven)
{
    const struct {
        const char* what;
        int32_t quarterTurns;
        bool reversed;
        vector3df side;
    } cases[] = {
        {"along +z", 0, false, {-1, 0, 0}},
        {"reversed, along -z", 0, true, {1, 0, 0}},
        {"turned a quarter, along -x", 1, false, {0, 0, -1}},
        {"turned three quarters, along +x", 3, false, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<TrackItem>> pieces;
        pieces.push_back(Straight({0, 0, 0}));
        for (int32_t i = 0; i < c.quarterTurns; ++i) {
            pieces.back()->Rotate();
        }
        if (c.reversed) {
            Reverse(*pieces.back());
        }
        GuidePath path;
        path.AppendPiece(*pieces.back());
        for (const float t : {0.0f, 0.4f, 1.0f}) {
            ExpectNear(path.GetSideVectorAt(t), c.side, 1e-5f);
            ExpectNear(path.GetNegatedAxisXAt(t), c.side, 1e-5f);
            ExpectNear(path.GetAxisYAt(t), {0, 1, 0}, 1e-5f);
            ExpectNear(path.GetAxisZAt(t), c.side.crossProduct({0, 1, 0}) * -1.0f, 1e-5f);
        }
    }
}

// A reversed piece is driven from its last lane point to its first.
TEST(GuidePathTest, AReversedPieceTakesItsPointsBackwards)
{
    auto piece = Straight({0, 0, 0});
    Reverse(*piece);
    GuidePath path;
    path.AppendPiece(*piece);
    ExpectNear(path.GetNodePosition(0), {0, 0, 150}, 1e-3f);
    ExpectNear(path.GetPointAt(1.0f), {0, 0, -150}, 1e-3f);
}

// Nine straight pieces along +z give 2500 units: eight whole cells and a
// last piece whose lane stops a third of a cell in. All nodes lie on one
// line, so the curve is that line. A segment belongs to the piece of the
// node that starts it: the end of the path lies in the eighth piece's
// last segment.
TEST(GuidePathTest, PiecesOfEightAndAThirdCellsMakeAPathOf2500)
{
    std::vector<std::unique_ptr<TrackItem>> pieces;
    for (int32_t i = 0; i < 8; ++i) {
        pieces.push_back(Straight({0, 0, static_cast<float>(i)}));
    }
    pieces.push_back(Straight({0, 0, 8}, 1.0f / 3.0f, -0.5f + 1.0f / 3.0f));
    GuidePath path;
    path.SetClosed(false);
    for (const std::unique_ptr<TrackItem>& piece : pieces) {
        path.AppendPiece(*piece);
    }
    EXPECT_EQ(path.GetNodeCount(), 34);
    EXPECT_GE(path.GetLength(), 2500.0f);
    EXPECT_NEAR(path.GetLength(), 2500.0f, 1e-2f);
    EXPECT_EQ(path.GetPieceIndexAt(0.0f), 0);
    EXPECT_EQ(path.GetPieceIndexAt(path.ParamFromDistance(374.0f)), 0);
    EXPECT_EQ(path.GetPieceIndexAt(path.ParamFromDistance(376.0f)), 1);
    EXPECT_EQ(path.GetPieceIndexAt(1.0f), 7);
    EXPECT_NEAR(path.GetPieceParam(1), path.ParamFromDistance(375.0f), 1e-6f);
    EXPECT_EQ(path.GetPieceParam(9), 0.0f) << "no such piece";
    for (int32_t k = 0; k <= 28; ++k) {
        const float t = static_cast<float>(k) / 28.0f;
        ExpectNear(path.GetPointAt(t), {0, 0, -150.0f + t * path.GetLength()}, 1e-2f);
        ExpectNear(path.GetSideVectorAt(t), {-1, 0, 0}, 1e-5f);
    }
}

// A quarter circle of radius 150 round the corner of a cell, a point every
// 15 degrees: the curvature is near 1 / 150 and the third axis turns
// towards the inside of the bend.
TEST(GuidePathTest, ABendHasTheCurvatureOfItsCircle)
{
    auto piece = Bend();
    GuidePath path;
    path.AppendPiece(*piece);
    ASSERT_EQ(path.GetNodeCount(), 7);
    EXPECT_NEAR(path.GetCurvatureAt(0.5f), 1.0f / 150.0f, 0.05f / 150.0f);
    const vector3df centre(-150, 0, 150);
    const vector3df inward = (centre - path.GetPointAt(0.5f)).normalize();
    EXPECT_GT(path.GetAxisZChangeAt(0.5f).dotProduct(inward), 0.99f);
    EXPECT_NEAR(path.GetPointAt(0.5f).getDistanceFrom(centre), 150.0f, 0.5f);
    ExpectNear(path.GetSideVectorAt(0.5f), inward, 0.02f);  // a left-hand bend
}

// Paths of fewer than two nodes are not for reading, but a read answers
// without failing.
TEST(GuidePathTest, PathsOfFewerThanTwoNodesAnswerTheirOnlyNode)
{
    auto piece = std::make_unique<TrackItem>(vector3df(1, 0, 2), "TRK_A", nullptr, 0);
    piece->AddSegment({0, 0, 0.5f}, {0, 0, -0.5f}, {Point({0, 0, 0}, 0.0f)});
    auto bare = std::make_unique<TrackItem>(vector3df(), "TRK_A", nullptr, 0);
    const struct {
        const char* what;
        const TrackItem* piece;
        vector3df point;
    } cases[] = {{"empty", bare.get(), {0, 0, 0}}, {"one node", piece.get(), {300, 0, 600}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuidePath path;
        path.SetClosed(true);
        EXPECT_EQ(path.AppendPiece(*c.piece), 0);
        EXPECT_EQ(path.GetLength(), 0.0f);
        EXPECT_EQ(path.ParamFromDistance(15.0f), 0.0f);
        float fraction = -1.0f;
        EXPECT_EQ(path.FindSegment(0.5f, &fraction), 0);
        EXPECT_EQ(fraction, 0.0f);
        ExpectNear(path.GetPointAt(0.5f), c.point, 1e-3f);
        ExpectNear(path.GetNodePosition(3), c.point, 1e-3f);
        EXPECT_EQ(path.GetCurvatureAt(0.5f), 0.0f);
        EXPECT_EQ(path.GetPieceIndexAt(0.5f), 0);
        EXPECT_NEAR(path.GetSideVectorAt(0.5f).getLength(), 1.0f, 1e-5f);
    }
}

TEST(GuidePathTest, ClearStartsThePieceCountAgain)
{
    auto piece = Straight({0, 0, 0});
    GuidePath path;
    path.SetClosed(true);
    path.AppendPiece(*piece);
    path.AppendPiece(*piece);
    path.Clear();
    EXPECT_FALSE(path.IsClosed());
    EXPECT_EQ(path.GetNodeCount(), 0);
    EXPECT_EQ(path.AppendPiece(*piece), 0);
}

// Past its ends an open path continues each end node's segment mirrored,
// so the curve leaves its first node and meets its last along their
// segments; a closed path of more than two nodes wraps round to the other
// end instead, and one of two nodes has no other way round to take.
TEST(GuidePathTest, EndNeighboursAreMirroredOnAnOpenPathAndWrappedOnAClosedOne)
{
    auto bend = Bend();
    auto shortPiece = std::make_unique<TrackItem>(vector3df(0, 0, 0), "TRK_A", nullptr, 0);
    shortPiece->AddSegment({0, 0, 0.5f}, {0, 0, -0.5f}, {Point({0, 0, 0}, 0.0f), Point({0.5f, 0, 0.5f}, 0.0f)});
    const struct {
        const char* what;
        const TrackItem* piece;
        bool closed;
        bool wraps;
    } cases[] = {
        {"open bend", bend.get(), false, false},
        {"closed bend", bend.get(), true, true},
        {"closed, two nodes", shortPiece.get(), true, false},
        {"open, two nodes", shortPiece.get(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuidePath path;
        path.SetClosed(c.closed);
        path.AppendPiece(*c.piece);
        const int32_t last = path.GetNodeCount() - 1;
        const vector3df first = path.GetNodePosition(0);
        const vector3df end = path.GetNodePosition(last);
        const vector3df second = path.GetNodePosition(1);
        const vector3df beforeEnd = path.GetNodePosition(last - 1);
        ExpectNear(path.GetPreviousPoint(0), c.wraps ? end : first * 2.0f - second, 1e-3f);
        ExpectNear(path.GetNextPoint(last), c.wraps ? first : end * 2.0f - beforeEnd, 1e-3f);
        ExpectNear(path.GetNextPoint(0), second, 1e-3f);
        ExpectNear(path.GetPreviousPoint(last), beforeEnd, 1e-3f);
        if (c.wraps) {
            continue;
        }
        // Mirrored neighbours aim the end tangents along the end segments.
        vector3df leaving = path.GetTangentAt(0.0f);
        vector3df arriving = path.GetTangentAt(1.0f);
        EXPECT_GT(leaving.normalize().dotProduct((second - first).normalize()), 0.99999f);
        EXPECT_GT(arriving.normalize().dotProduct((end - beforeEnd).normalize()), 0.99999f);
    }
}

// At the ends of an open path the points either side of t are clamped onto
// the end node itself: the circle through them is undefined and the
// curvature is 0, not NaN. Inside, a bend keeps its curvature.
TEST(GuidePathTest, CurvatureAtTheEndsOfAnOpenPathIsZero)
{
    auto bend = Bend();
    auto straight = Straight({0, 0, 0});
    const struct {
        const char* what;
        const TrackItem* piece;
        float t;
        float curvature;
    } cases[] = {
        {"bend, first node", bend.get(), 0.0f, 0.0f},        {"bend, last node", bend.get(), 1.0f, 0.0f},
        {"bend, before the start", bend.get(), -0.5f, 0.0f}, {"bend, past the end", bend.get(), 1.5f, 0.0f},
        {"bend, middle", bend.get(), 0.5f, 1.0f / 150.0f},   {"straight, first node", straight.get(), 0.0f, 0.0f},
        {"straight, last node", straight.get(), 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuidePath path;
        path.AppendPiece(*c.piece);
        const float curvature = path.GetCurvatureAt(c.t);
        EXPECT_TRUE(std::isfinite(curvature));
        EXPECT_NEAR(curvature, c.curvature, 0.05f / 150.0f);
        const vector3df change = path.GetAxisZChangeAt(c.t);
        EXPECT_TRUE(std::isfinite(change.X) && std::isfinite(change.Y) && std::isfinite(change.Z));
    }
}

// Each node keeps the axes of its own frame: the third along the way the
// path is driven, the first negated across it, the second up, whichever
// way the piece is driven.
TEST(GuidePathTest, NodesKeepTheAxesOfTheirFrames)
{
    const struct {
        const char* what;
        bool reversed;
        vector3df along;
    } cases[] = {
        {"driven from its start", false, {0, 0, 1}},
        {"reversed", true, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto piece = Straight({0, 0, 0});
        if (c.reversed) {
            Reverse(*piece);
        }
        GuidePath path;
        path.AppendPiece(*piece);
        ASSERT_EQ(path.GetNodeCount(), 5);
        for (const GuidePathNode& node : path.GetNodes()) {
            const tessel::core::matrix4 frame = node.rotation.getMatrix();
            ExpectNear(node.axisZ, vector3df(frame[8], frame[9], frame[10]), 1e-5f);
            ExpectNear(node.negatedAxisX, -vector3df(frame[0], frame[1], frame[2]), 1e-5f);
            ExpectNear(node.axisY, vector3df(frame[4], frame[5], frame[6]), 1e-5f);
            ExpectNear(node.axisZ, c.along, 1e-5f);
            ExpectNear(node.axisY, {0, 1, 0}, 1e-5f);
            ExpectNear(node.negatedAxisX, c.along.crossProduct({0, 1, 0}), 1e-5f);
        }
        // Read backwards: the distances still grow from the first node on.
        EXPECT_NEAR(path.GetNode(4).distance, 300.0f, 1e-3f);
        EXPECT_NEAR(path.GetNode(4).position.Z, c.reversed ? -150.0f : 150.0f, 1e-3f);
    }
}

}  // namespace guidepathtest
