#include "Game/Town/TownTrackItem.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "ZKLegacy/Commons.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/ISceneNode.h"

namespace {

// The node stands as high as a track piece's on a town map.
const tessel::core::vector3df kLowLift(0.0f, 0.45f, 0.0f);
const tessel::core::vector3df kNormalLift(0.0f, 0.5f, 0.0f);

}  // namespace

// Built on the empty track piece: a road is not counted among the objects
// the player built, and reads no trigger nodes or clips.
TownTrackItem::TownTrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                             tessel::scene::CSceneManager* sceneManager, uint32_t flags)
{
    SetTemplateName(std::move(templateName));
    SetFlags(flags);
    SetPosition(gridPosition);
    SetLifts(kLowLift, kNormalLift);
    LoadModel(sceneManager);
    ChooseDecoration(true, true);
    TownTrackItem::ComputeBounds();
    AddFlags(kFlagLoaded);
    SetNodeOffset(kNormalLift);
    ResetPlacement();
    NewSegment();
    SyncSegments();
    CollectLanePoints();
}

// Connection points.

void TownTrackItem::AddLanePoint(const tessel::core::vector3df& localPosition)
{
    RoadLanePoint point;
    point.localPosition = localPosition;
    m_lanePoints.push_back(point);
    UpdateLanePoints();
}

void TownTrackItem::CollectLanePoints()
{
    m_lanePoints.clear();
    tessel::scene::ISceneNode* root = GetSceneNode();
    if (root == nullptr) {
        return;
    }
    for (int32_t k = 1;; ++k) {
        const std::string name = "P" + std::to_string(k);
        const boost::intrusive_ptr<tessel::scene::ISceneNode> node = root->getSceneNodeFromName(name.c_str());
        if (!node) {
            break;
        }
        // In the model's own frame (tiles), whatever the piece's node is
        // scaled, turned or placed to: the transformations below the root
        // only, so that a node straight under it gives its position exactly
        // and the points of adjoining pieces meet exactly.
        tessel::core::matrix4 inModel;
        for (tessel::scene::ISceneNode* at = node.get(); at != nullptr && at != root; at = at->getParent()) {
            inModel = at->getRelativeTransformation() * inModel;
        }
        RoadLanePoint point;
        point.localPosition = inModel.getTranslation();
        m_lanePoints.push_back(point);
    }
    UpdateLanePoints();
}

void TownTrackItem::UpdateLanePoints()
{
    for (RoadLanePoint& point : m_lanePoints) {
        tessel::core::vector3df turned = point.localPosition;
        // A quarter turn about -y per rotation step, as the model turns.
        for (int32_t turn = 0; turn < GetRotation(); ++turn) {
            turned = tessel::core::vector3df(-turned.Z, turned.Y, turned.X);
        }
        point.worldPosition = GridToWorld(GetPosition()) + turned * kCellUnits;
    }
}

void TownTrackItem::LinkWith(TownTrackItem* other)
{
    if (other == nullptr || other == this) {
        return;
    }
    for (RoadLanePoint& own : m_lanePoints) {
        for (RoadLanePoint& theirs : other->m_lanePoints) {
            if (own.worldPosition == theirs.worldPosition) {
                own.link = other;
                theirs.link = this;
            }
        }
    }
}

// The plain quarter turn: the segment has no connectors worth turning.
void TownTrackItem::Rotate()
{
    TycoonObject::Rotate();
    UpdateLanePoints();
    SyncSegments();
}

void TownTrackItem::UpdatePosition()
{
    TrackItem::UpdatePosition();
    UpdateLanePoints();
}

void TownTrackItem::AddExtraLink(Building* building, const tessel::core::vector3df& ownPoint,
                                 const tessel::core::vector3df& farPoint, TownTrackItem* farPiece, uint8_t direction)
{
    m_extraLinks.push_back({building, ownPoint, farPoint, farPiece, 1, direction});
}

bool TownTrackItem::RemoveEntrance(const Building* building)
{
    const auto found = std::find_if(m_extraLinks.begin(), m_extraLinks.end(),
                                    [building](const ExtraRoadLink& link) { return link.building == building; });
    if (found == m_extraLinks.end()) {
        return false;
    }
    m_extraLinks.erase(found);
    return true;
}

void TownTrackItem::ForgetRoad(const TownTrackItem* road)
{
    for (RoadLanePoint& point : m_lanePoints) {
        if (point.link == road) {
            point.link = nullptr;
        }
    }
    std::erase_if(m_extraLinks, [road](const ExtraRoadLink& link) { return link.farPiece == road; });
}

// Path search.

tessel::core::vector3df TownTrackItem::SearchPosition() const
{
    return GetSceneNode() != nullptr ? getPosition() : GetWorldPosition();
}

namespace {

struct PathNode {
    float g = 0.0f;
    float h = 0.0f;
    int32_t parent = 0;
    TownTrackItem* piece = nullptr;
};

// A closed node is marked by both costs at -1.
bool IsClosed(const PathNode& node)
{
    return node.g == -1.0f && node.h == -1.0f;
}

// Before the first entry whose key is larger: equal keys keep their arrival
// order, so the search is the same from run to run.
void InsertOpen(std::vector<int32_t>& open, const std::vector<PathNode>& nodes, int32_t index)
{
    const float key = nodes[static_cast<size_t>(index)].g + nodes[static_cast<size_t>(index)].h;
    const auto at = std::find_if(open.begin(), open.end(), [&](int32_t entry) {
        const PathNode& other = nodes[static_cast<size_t>(entry)];
        return key < other.g + other.h;
    });
    open.insert(at, index);
}

constexpr const char* kSearchName = "TownTrackItem::GeneratePath";

}  // namespace

void TownTrackItem::GeneratePath(TownTrackItem* destination, std::vector<TownTrackItem*>& path)
{
    path.clear();
    std::vector<PathNode> nodes{{0.0f, 0.0f, 0, this}};
    std::vector<int32_t> open{0};
    const tessel::core::vector3df goal = destination != nullptr ? destination->SearchPosition() : GetWorldPosition();
    int32_t current = 0;
    bool found = false;
    while (!open.empty()) {
        current = open.front();
        open.erase(open.begin());
        PathNode& here = nodes[static_cast<size_t>(current)];
        const float reached = here.g;
        here.g = -1.0f;
        here.h = -1.0f;
        if (here.piece == destination) {
            found = true;
            break;
        }
        TownTrackItem* piece = here.piece;
        const tessel::core::vector3df from = piece->SearchPosition();
        for (const RoadLanePoint& point : piece->m_lanePoints) {
            TownTrackItem* next = point.link;
            if (next == nullptr) {
                continue;
            }
            const auto known =
                std::find_if(nodes.begin(), nodes.end(), [next](const PathNode& node) { return node.piece == next; });
            int32_t index = static_cast<int32_t>(known - nodes.begin());
            if (known == nodes.end()) {
                nodes.push_back({0.0f, 0.0f, 0, next});
            }
            PathNode& node = nodes[static_cast<size_t>(index)];
            if (IsClosed(node)) {
                continue;
            }
            const tessel::core::vector3df at = next->SearchPosition();
            const float g = reached + at.getDistanceFrom(from);
            const float h = std::fabs(at.X - goal.X) + std::fabs(at.Z - goal.Z);
            const auto queued = std::find(open.begin(), open.end(), index);
            if (queued == open.end()) {
                node = {g, h, current, next};
                InsertOpen(open, nodes, index);
            } else if (g < node.g) {
                node.g = g;
                node.parent = current;
                open.erase(queued);
                InsertOpen(open, nodes, index);
            }
        }
    }
    if (!found) {
        return;
    }
    if (nodes[static_cast<size_t>(current)].piece != destination) {
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, kSearchName, "\"nodes[current_node_idx].track == destination\"");
    }
    while (current > 0) {
        path.insert(path.begin(), nodes[static_cast<size_t>(current)].piece);
        current = nodes[static_cast<size_t>(current)].parent;
    }
    if (current != 0) {
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, kSearchName, "\"current_node_idx == 0\"");
    }
    path.insert(path.begin(), nodes[0].piece);
    if (nodes[static_cast<size_t>(current)].piece != this) {
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, kSearchName, "\"nodes[current_node_idx].track == this\"");
    }
}
