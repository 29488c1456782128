#include "Game/Town/TownTrackItem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    // The place the search measures the piece from, taken once.
    tessel::core::vector3df position;
    // The ticket of the node's live entry in the open heap; 0 while it is
    // not open. An entry whose ticket differs was superseded.
    uint32_t ticket = 0;
};

// A closed node is marked by both costs at -1.
bool IsClosed(const PathNode& node)
{
    return node.g == -1.0f && node.h == -1.0f;
}

// An open entry: the node's key g + h when it was queued and the order it
// was queued in. The heap takes the lowest key first and, among equal keys,
// the entry queued first, so the search is the same from run to run; a
// node queued again after a cheaper way was found counts as arriving then.
struct OpenEntry {
    float key;
    uint32_t ticket;
    int32_t node;
};

// Heap order: true when `a` is to come out after `b`.
bool ComesAfter(const OpenEntry& a, const OpenEntry& b)
{
    if (a.key != b.key) {
        return a.key > b.key;
    }
    return a.ticket > b.ticket;
}

class OpenHeap {
public:
    void Push(std::vector<PathNode>& nodes, int32_t index)
    {
        PathNode& node = nodes[static_cast<size_t>(index)];
        node.ticket = ++m_lastTicket;
        m_entries.push_back({node.g + node.h, node.ticket, index});
        std::push_heap(m_entries.begin(), m_entries.end(), ComesAfter);
    }
    // The next live entry's node, taken out of the open set; -1 when none
    // is left.
    int32_t Pop(std::vector<PathNode>& nodes)
    {
        while (!m_entries.empty()) {
            std::pop_heap(m_entries.begin(), m_entries.end(), ComesAfter);
            const OpenEntry entry = m_entries.back();
            m_entries.pop_back();
            PathNode& node = nodes[static_cast<size_t>(entry.node)];
            if (node.ticket == entry.ticket) {
                node.ticket = 0;
                return entry.node;
            }
        }
        return -1;
    }

private:
    std::vector<OpenEntry> m_entries;
    uint32_t m_lastTicket = 0;
};

// Piece to node index, by open addressing over a power-of-two table kept
// at most half full: one allocation per growth rather than one per piece.
class NodeIndex {
public:
    NodeIndex() : m_slots(kFirstSize) {}
    // The piece's node index, or `fresh` stored for it when it has none;
    // `added` says which.
    int32_t FindOrAdd(const TownTrackItem* piece, int32_t fresh, bool& added)
    {
        if ((m_count + 1) * 2 > m_slots.size()) {
            Grow();
        }
        Slot& slot = Probe(piece);
        added = slot.piece == nullptr;
        if (added) {
            slot = {piece, fresh};
            ++m_count;
        }
        return slot.node;
    }

private:
    struct Slot {
        const TownTrackItem* piece = nullptr;
        int32_t node = -1;
    };
    static constexpr uint32_t kFirstBits = 6;
    static constexpr size_t kFirstSize = size_t{1} << kFirstBits;

    Slot& Probe(const TownTrackItem* piece)
    {
        const size_t mask = m_slots.size() - 1;
        // Objects lie at least 16 bytes apart; the product's top bits mix
        // all the others, however the objects are spaced.
        const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(piece) >> 4) * 0x9E3779B97F4A7C15ull;
        size_t at = static_cast<size_t>(mixed >> m_shift);
        while (m_slots[at].piece != nullptr && m_slots[at].piece != piece) {
            at = (at + 1) & mask;
        }
        return m_slots[at];
    }
    void Grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        --m_shift;
        for (const Slot& slot : old) {
            if (slot.piece != nullptr) {
                Probe(slot.piece) = slot;
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    // 64 less the table size's power of two.
    uint32_t m_shift = 64 - kFirstBits;
};

constexpr const char* kSearchName = "TownTrackItem::GeneratePath";

}  // namespace

// A* over the lane links. The open set is a binary heap and the pieces are
// found by a hash map, so a search over n pieces costs about n log n; the
// order in which equal keys come out is that of a list kept sorted by
// insertion, equal keys in arrival order.
void TownTrackItem::GeneratePath(TownTrackItem* destination, std::vector<TownTrackItem*>& path)
{
    path.clear();
    std::vector<PathNode> nodes{{0.0f, 0.0f, 0, this, SearchPosition(), 0}};
    NodeIndex known;
    bool added = false;
    known.FindOrAdd(this, 0, added);
    OpenHeap open;
    open.Push(nodes, 0);
    const tessel::core::vector3df goal = destination != nullptr ? destination->SearchPosition() : GetWorldPosition();
    int32_t current = 0;
    bool found = false;
    for (int32_t next = open.Pop(nodes); next >= 0; next = open.Pop(nodes)) {
        current = next;
        PathNode& here = nodes[static_cast<size_t>(current)];
        const float reached = here.g;
        here.g = -1.0f;
        here.h = -1.0f;
        if (here.piece == destination) {
            found = true;
            break;
        }
        TownTrackItem* piece = here.piece;
        const tessel::core::vector3df from = here.position;
        for (const RoadLanePoint& point : piece->m_lanePoints) {
            TownTrackItem* linked = point.link;
            if (linked == nullptr) {
                continue;
            }
            const int32_t index = known.FindOrAdd(linked, static_cast<int32_t>(nodes.size()), added);
            if (added) {
                nodes.push_back({0.0f, 0.0f, 0, linked, linked->SearchPosition(), 0});
            }
            PathNode& node = nodes[static_cast<size_t>(index)];
            if (IsClosed(node)) {
                continue;
            }
            const tessel::core::vector3df& at = node.position;
            const float g = reached + at.getDistanceFrom(from);
            const float h = std::fabs(at.X - goal.X) + std::fabs(at.Z - goal.Z);
            if (node.ticket == 0) {
                node.g = g;
                node.h = h;
                node.parent = current;
                open.Push(nodes, index);
            } else if (g < node.g) {
                node.g = g;
                node.parent = current;
                open.Push(nodes, index);
            }
        }
    }
    if (!found) {
        return;
    }
    if (nodes[static_cast<size_t>(current)].piece != destination) {
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, kSearchName, "\"nodes[current_node_idx].track == destination\"");
    }
    // Gathered from the destination back, then turned round.
    while (current > 0) {
        path.push_back(nodes[static_cast<size_t>(current)].piece);
        current = nodes[static_cast<size_t>(current)].parent;
    }
    if (current != 0) {
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, kSearchName, "\"current_node_idx == 0\"");
    }
    path.push_back(nodes[0].piece);
    std::reverse(path.begin(), path.end());
    if (nodes[static_cast<size_t>(current)].piece != this) {
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, kSearchName, "\"nodes[current_node_idx].track == this\"");
    }
}
