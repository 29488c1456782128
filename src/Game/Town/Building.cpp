#include "Game/Town/Building.h"

#include <utility>

#include "tessel/scene/ISceneNode.h"

namespace {

// The strips of a baked lightmap, one per channel.
constexpr const char* kLightmapStrips[] = {"lightmap_r", "lightmap_g", "lightmap_b", "lightmap_a"};

}  // namespace

Building::Building(const tessel::core::vector3df& gridPosition, std::string templateName,
                   tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(std::move(templateName), gridPosition, 0)
{
    LoadModel(sceneManager);
    // A model with strips starts with every strip hidden; the placement
    // below shows the one of rotation 0. One without them keeps its nodes.
    if (m_SceneNode && m_SceneNode->getSceneNodeFromName(kLightmapStrips[0])) {
        for (const char* strip : kLightmapStrips) {
            if (const boost::intrusive_ptr<tessel::scene::ISceneNode> node = m_SceneNode->getSceneNodeFromName(strip)) {
                node->setVisible(false);
            }
        }
    }
    ComputeBounds();
    AddFlags(kFlagLoaded);
    SetNodeOffset(tessel::core::vector3df(0.0f, kNodeLift, 0.0f));
    ResetPlacement();
}
