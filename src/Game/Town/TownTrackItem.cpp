#include "Game/Town/TownTrackItem.h"

#include <algorithm>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"

TownTrackItem::TownTrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                             tessel::scene::CSceneManager* sceneManager, uint32_t flags)
    : TycoonObject(std::move(templateName), gridPosition, flags)
{
    LoadModel(sceneManager);
    TownTrackItem::ComputeBounds();
    CollectLanePoints();
    ResetPlacement();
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
    // The model is neither scaled nor placed yet: its nodes are in tiles.
    root->updateAbsolutePositionRecursive(true, true);
    for (int32_t k = 1;; ++k) {
        const std::string name = "P" + std::to_string(k);
        const boost::intrusive_ptr<tessel::scene::ISceneNode> node = root->getSceneNodeFromName(name.c_str());
        if (!node) {
            break;
        }
        RoadLanePoint point;
        point.localPosition = node->getAbsolutePosition() - root->getAbsolutePosition();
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

void TownTrackItem::Rotate()
{
    TycoonObject::Rotate();
    UpdateLanePoints();
}

bool TownTrackItem::RemoveEntrance(const Building* building)
{
    const auto found = std::find_if(m_entrances.begin(), m_entrances.end(),
                                    [building](const Entrance& entrance) { return entrance.building == building; });
    if (found == m_entrances.end()) {
        return false;
    }
    m_entrances.erase(found);
    return true;
}

void TownTrackItem::ForgetRoad(const TownTrackItem* road)
{
    for (RoadLanePoint& point : m_lanePoints) {
        if (point.link == road) {
            point.link = nullptr;
        }
    }
    std::erase_if(m_entrances, [road](const Entrance& entrance) { return entrance.otherRoad == road; });
}
