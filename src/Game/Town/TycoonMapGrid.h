#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"

class TycoonObject;
namespace tessel::scene {
class CSceneManager;
}

// The placement grid of a map: cells across and deep of a given size,
// anchored at an object, with the map's background model. Everything it
// shows hangs under its "ground" node, which the object manager puts under
// the map's root.
class TycoonMapGrid {
public:
    static constexpr const char* kGroundNodeName = "ground";
    // Below the road and track pieces (their slabs reach 0.05 cells down),
    // the background below the grid, so that neither hides the other.
    static constexpr float kGridHeight = -20.0f;
    static constexpr float kBackgroundHeight = -40.0f;

    TycoonMapGrid(int32_t cellsAcross, int32_t cellsDeep, float cellWidth, float cellDepth, TycoonObject* anchor,
                  std::string backgroundModelName)
        : m_cellsAcross(cellsAcross),
          m_cellsDeep(cellsDeep),
          m_cellWidth(cellWidth),
          m_cellDepth(cellDepth),
          m_anchor(anchor),
          m_backgroundModelName(std::move(backgroundModelName))
    {
    }

    // Makes the "ground" node with the grid model `gridModelName` (a model
    // one unit square, stretched over the cells) centred on the anchor, and
    // with an anchor and a background name, the background model (one unit
    // a grid cell of the map) at the anchor's grid position. Without a
    // scene manager nothing is made; a missing model file is left out. The
    // anchor is let go once the grid is built: the grid outlives objects.
    void Build(tessel::scene::CSceneManager* sceneManager, const std::string& gridModelName);

    // The "ground" node; null until the grid is built.
    tessel::scene::ISceneNode* GetGroundNode() const { return m_ground.get(); }
    const std::string& GetBackgroundModelName() const { return m_backgroundModelName; }
    // The models under the ground node; null when not loaded.
    tessel::scene::ISceneNode* GetGridModelNode() const { return m_gridModel.get(); }
    tessel::scene::ISceneNode* GetBackgroundNode() const { return m_background.get(); }
    int32_t GetCellsAcross() const { return m_cellsAcross; }
    int32_t GetCellsDeep() const { return m_cellsDeep; }

private:
    int32_t m_cellsAcross;
    int32_t m_cellsDeep;
    float m_cellWidth;
    float m_cellDepth;
    TycoonObject* m_anchor;
    std::string m_backgroundModelName;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_ground;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_gridModel;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_background;
};
