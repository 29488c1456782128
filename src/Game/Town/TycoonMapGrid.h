#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Town/TycoonObject.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class IVideoDriver;
}

// The ground of a map: a "ground" node holding the placement grid model
// and, on a track map, the track's scenery with its crowds. The owner builds
// one, hangs the ground node where the map is shown and may let the builder
// go: the nodes live on in the scene, the crowds in the data manager's list
// of animated map objects until the map is unloaded.
class MapGround {
public:
    static constexpr const char* kGroundNodeName = "ground";
    // Grid and scenery models are one unit a tile.
    static constexpr float kTileScale = 300.0f;
    // Drawn after everything else of the map, so that the grid shows over
    // the scenery it lies on; the scenery before.
    static constexpr int32_t kGridLayer = 10;
    static constexpr int32_t kSceneryLayer = -1;
    // The scenery sits just above the grid's plane.
    static constexpr float kSceneryLift = 1.2f;
    // Debug boxes keep this far inside their tiles' edges, so that two
    // neighbours' boxes stay apart.
    static constexpr float kBoxInset = 12.0f;

    // Builds the ground node with the grid model `gridModelFile` (loaded
    // through the game's scene manager; left out when it does not load)
    // centred on `originObject`'s tile, or on the world origin without one.
    // The cell counts and sizes are only kept.
    MapGround(int32_t countX, int32_t countZ, float sizeX, float sizeZ, const TycoonObject* originObject,
              const std::string& gridModelFile);
    ~MapGround();

    MapGround(const MapGround&) = delete;
    MapGround& operator=(const MapGround&) = delete;

    // Adds the scenery model `sceneryFile` at `tile` under the ground node,
    // and a crowd at each of the scenery's crowd nodes. A file that yields
    // no scene adds nothing.
    void LoadTrackScene(const tessel::core::vector3df& tile, const std::string& sceneryFile);

    // Debug boxes over the grid, inset on x and z: one tile; every tile of
    // a footprint (a count below 1 still draws one tile on its axis); one
    // box around a footprint.
    static void DrawTileBox(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& tile,
                            tessel::video::SColor colour);
    static void DrawTileBoxes(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& tile,
                              tessel::video::SColor colour, const TycoonObject::Footprint& counts);
    static void DrawFootprintBox(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& tile,
                                 tessel::video::SColor colour, const TycoonObject::Footprint& size);

    tessel::scene::ISceneNode* GetGroundNode() const { return m_groundNode.get(); }
    tessel::scene::ISceneNode* GetTrackSceneNode() const { return m_trackSceneNode.get(); }
    // The grid model under the ground node; null when it did not load.
    tessel::scene::ISceneNode* GetGridModelNode() const { return m_gridModelNode.get(); }
    // Crowd node name to crowd model file; empty until scenery is loaded.
    const std::map<std::string, std::string>& GetCrowdTable() const { return m_crowdTable; }
    int32_t GetCountX() const { return m_countX; }
    int32_t GetCountZ() const { return m_countZ; }
    float GetSizeX() const { return m_sizeX; }
    float GetSizeZ() const { return m_sizeZ; }

private:
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_groundNode;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_trackSceneNode;
    std::map<std::string, std::string> m_crowdTable;
    int32_t m_countX = 0;
    int32_t m_countZ = 0;
    float m_sizeX = 0.0f;
    float m_sizeZ = 0.0f;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_gridModelNode;
};

// The name the map code grew up with.
using TycoonMapGrid = MapGround;
