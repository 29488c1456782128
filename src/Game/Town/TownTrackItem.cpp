#include "Game/Town/TownTrackItem.h"

#include <algorithm>
#include <utility>

TownTrackItem::TownTrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                             tessel::scene::CSceneManager* sceneManager, uint32_t flags)
    : TycoonObject(std::move(templateName), gridPosition, flags)
{
    LoadModel(sceneManager);
    TownTrackItem::ComputeBounds();
    ResetPlacement();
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
