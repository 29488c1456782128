#include "Game/Town/TrackItem.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include <boost/intrusive_ptr.hpp>

#include "Game/Town/LanePath.h"
#include "tessel/scene/ISceneNode.h"

namespace {

// Points closer to a cell border than this lie on it.
constexpr float kBorderSlack = 0.001f;

// The side of a piece a horizontal heading points at: 0 -x, 1 -z, 2 +x,
// 3 +z. The larger component wins, so that a lane whose end point lies
// inside the cell at a slant still names the border it crosses.
uint8_t SideOfHeading(const tessel::core::vector3df& heading)
{
    if (std::fabs(heading.X) >= std::fabs(heading.Z)) {
        return heading.X < 0.0f ? 0 : 2;
    }
    return heading.Z < 0.0f ? 1 : 3;
}

// Where a lane that reaches `point` and leaves through `side` crosses the
// border of its cell (cells are centred on whole grid coordinates): the
// piece's neighbour meets it there.
tessel::core::vector3df OnBorder(tessel::core::vector3df point, uint8_t side)
{
    const auto outward = [](float c) { return std::ceil(c - 0.5f - kBorderSlack) + 0.5f; };
    const auto inward = [](float c) { return std::floor(c + 0.5f + kBorderSlack) - 0.5f; };
    switch (side) {
    case 0:
        point.X = inward(point.X);
        break;
    case 1:
        point.Z = inward(point.Z);
        break;
    case 2:
        point.X = outward(point.X);
        break;
    default:
        point.Z = outward(point.Z);
        break;
    }
    return point;
}

// A lane point from a trigger node of the unplaced model: its place and
// heading in the piece's frame, turned half round about up as the race
// path reads it (its +z faces back along the lane), and the distances to
// its side nodes.
LanePoint ReadTriggerPoint(tessel::scene::ISceneNode& root, tessel::scene::ISceneNode& node, const std::string& name,
                           int32_t marker, LanePoint previous)
{
    LanePoint point = previous;
    point.position = node.getAbsolutePosition() - root.getAbsolutePosition();
    tessel::core::quaternion halfTurn;
    halfTurn.fromAngleAxis(3.14159265f, tessel::core::vector3df(0.0f, 1.0f, 0.0f));
    point.rotation = halfTurn * node.getRotation();
    point.marker = marker;
    const boost::intrusive_ptr<tessel::scene::ISceneNode> first = root.getSceneNodeFromName((name + "_R").c_str());
    const boost::intrusive_ptr<tessel::scene::ISceneNode> second = root.getSceneNodeFromName((name + "_L").c_str());
    if (first && second) {
        point.firstHalfWidth = first->getAbsolutePosition().getDistanceFrom(node.getAbsolutePosition());
        point.secondHalfWidth = second->getAbsolutePosition().getDistanceFrom(node.getAbsolutePosition());
    }
    return point;
}

}  // namespace

tessel::core::vector3df TrackLaneEnd::GetWorldPoint() const
{
    return owner != nullptr ? owner->GetPosition() + offset : offset;
}

TrackItem::TrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                     tessel::scene::CSceneManager* sceneManager, uint32_t flags)
    : TycoonObject(std::move(templateName), gridPosition, flags)
{
    LoadModel(sceneManager);
    ComputeBounds();
    BuildSegments();
    ResetPlacement();
}

TrackItem::~TrackItem() = default;

TrackLane* TrackItem::AddLane(const tessel::core::vector3df& offsetA, const tessel::core::vector3df& offsetB,
                              std::vector<LanePoint> points)
{
    auto lane = std::make_unique<TrackLane>();
    lane->owner = this;
    lane->a.owner = this;
    lane->b.owner = this;
    lane->a.offset = offsetA;
    lane->b.offset = offsetB;
    lane->a.opposite = &lane->b;
    lane->b.opposite = &lane->a;
    lane->a.side = SideOfHeading(offsetA - offsetB);
    lane->b.side = SideOfHeading(offsetB - offsetA);
    lane->points = std::move(points);
    m_lanes.push_back(std::move(lane));
    return m_lanes.back().get();
}

void TrackItem::BuildSegments()
{
    tessel::scene::ISceneNode* root = GetSceneNode();
    if (root == nullptr) {
        return;
    }
    // The model is neither scaled nor placed yet: its nodes are in tiles.
    root->updateAbsolutePositionRecursive(true, true);
    // A model holds at most two lanes: "trigger_" and "trigger2_".
    for (int32_t segment = 0; segment < 2; ++segment) {
        const std::string base = segment == 0 ? "trigger_" : "trigger2_";
        const boost::intrusive_ptr<tessel::scene::ISceneNode> start =
            root->getSceneNodeFromName((base + "start").c_str());
        const boost::intrusive_ptr<tessel::scene::ISceneNode> end = root->getSceneNodeFromName((base + "end").c_str());
        if (!start || !end) {
            return;  // a model without them has no (further) lane
        }
        std::vector<LanePoint> points;
        LanePoint previous;
        previous.firstHalfWidth = 0.5f;
        previous.secondHalfWidth = 0.5f;
        points.push_back(ReadTriggerPoint(*root, *start, base + "start", LanePoint::kMarkerFirst, previous));
        for (int32_t k = 1;; ++k) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", k);
            const std::string name = base + number;
            const boost::intrusive_ptr<tessel::scene::ISceneNode> node = root->getSceneNodeFromName(name.c_str());
            if (!node) {
                break;
            }
            points.push_back(ReadTriggerPoint(*root, *node, name, 0, points.back()));
        }
        points.push_back(ReadTriggerPoint(*root, *end, base + "end", LanePoint::kMarkerLast, points.back()));
        // The lane's ends lie where it crosses the cell border beyond its
        // first and last points, in the heading of the lane there.
        const tessel::core::vector3df forward(0.0f, 0.0f, 1.0f);
        const tessel::core::vector3df startHeading = -start->getRotation().rotateVect(forward);
        const tessel::core::vector3df endHeading = end->getRotation().rotateVect(forward);
        const uint8_t startSide = SideOfHeading(startHeading);
        const uint8_t endSide = SideOfHeading(endHeading);
        const tessel::core::vector3df endBorder = OnBorder(points.back().position, endSide);
        const tessel::core::vector3df startBorder = OnBorder(points.front().position, startSide);
        TrackLane* lane = AddLane(endBorder, startBorder, std::move(points));
        lane->a.side = endSide;
        lane->b.side = startSide;
    }
}

void TrackItem::Rotate()
{
    TycoonObject::Rotate();
    // A quarter turn about -y, as the model turns.
    const auto turn = [](TrackLaneEnd& end) {
        end.offset = tessel::core::vector3df(-end.offset.Z, end.offset.Y, end.offset.X);
        end.side = static_cast<uint8_t>((end.side + 1) % 4);
    };
    for (const std::unique_ptr<TrackLane>& lane : m_lanes) {
        turn(lane->a);
        turn(lane->b);
    }
}

TrackItem* TrackItem::getNextPiece(int32_t lane) const
{
    if (lane < 0 || static_cast<size_t>(lane) >= m_lanes.size()) {
        return nullptr;
    }
    const TrackLaneEnd* exit = m_lanes[static_cast<size_t>(lane)]->GetExitEnd();
    return exit != nullptr && exit->link != nullptr ? exit->link->owner : nullptr;
}

TrackItem* TrackItem::getPreviousPiece(int32_t lane) const
{
    if (lane < 0 || static_cast<size_t>(lane) >= m_lanes.size()) {
        return nullptr;
    }
    const TrackLaneEnd* entry = m_lanes[static_cast<size_t>(lane)]->GetEntryEnd();
    return entry != nullptr && entry->link != nullptr ? entry->link->owner : nullptr;
}

bool TrackItem::IsSplit() const
{
    return std::string_view(GetTemplateName()).substr(0, 8) == "RD_SPLIT";
}

bool TrackItem::IsFourWaySplit() const
{
    return std::string_view(GetTemplateName()).substr(0, 13) == "RD_SPLIT_4WAY";
}
