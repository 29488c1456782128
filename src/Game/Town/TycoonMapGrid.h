#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"

class TycoonObject;

// The placement grid of a map: cells across and deep of a given size,
// anchored at an object, with the map's background model.
class TycoonMapGrid {
public:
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

    // The "ground" node; null until the grid is built.
    tessel::scene::ISceneNode* GetGroundNode() const { return m_ground.get(); }
    const std::string& GetBackgroundModelName() const { return m_backgroundModelName; }

private:
    int32_t m_cellsAcross;
    int32_t m_cellsDeep;
    float m_cellWidth;
    float m_cellDepth;
    TycoonObject* m_anchor;
    std::string m_backgroundModelName;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_ground;
};
