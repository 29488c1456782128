#include "Game/Town/TycoonMapGrid.h"

#include "Core/GameUtils.h"
#include "Game/Town/TycoonObject.h"
#include "tessel/scene/CEmptySceneNode.h"

void TycoonMapGrid::Build(tessel::scene::CSceneManager* sceneManager, const std::string& gridModelName)
{
    TycoonObject* const anchor = m_anchor;
    m_anchor = nullptr;
    if (sceneManager == nullptr) {
        return;
    }
    m_ground = new tessel::scene::CEmptySceneNode();
    m_ground->setName(kGroundNodeName);
    const tessel::core::vector3df origin = anchor != nullptr ? anchor->GetWorldPosition() : tessel::core::vector3df();
    if (!gridModelName.empty()) {
        m_gridModel = GameUtils::LoadScene(gridModelName.c_str(), sceneManager);
        if (m_gridModel) {
            m_gridModel->setScale(tessel::core::vector3df(static_cast<float>(m_cellsAcross) * m_cellWidth, 1.0f,
                                                          static_cast<float>(m_cellsDeep) * m_cellDepth));
            m_gridModel->setPosition(tessel::core::vector3df(origin.X, kGridHeight, origin.Z));
            m_ground->addChild(m_gridModel.get());
        }
    }
    if (anchor != nullptr && !m_backgroundModelName.empty()) {
        m_background = GameUtils::LoadScene(m_backgroundModelName.c_str(), sceneManager);
        if (m_background) {
            const float cell = TycoonObject::kCellUnits;
            m_background->setScale(tessel::core::vector3df(cell, cell, cell));
            m_background->setPosition(tessel::core::vector3df(origin.X, kBackgroundHeight, origin.Z));
            m_ground->addChild(m_background.get());
        }
    }
}
