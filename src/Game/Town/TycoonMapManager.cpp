#include "Game/Town/TycoonMapManager.h"

#include "Game/Game.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"

namespace {

TycoonMapManager* sMapManager = nullptr;

}  // namespace

TycoonMapManager* TycoonMapManager::GetInstance()
{
    if (sMapManager == nullptr) {
        sMapManager = new TycoonMapManager();
    }
    return sMapManager;
}

void TycoonMapManager::DestroyInstance()
{
    delete sMapManager;
    sMapManager = nullptr;
}

TycoonMapManager::TycoonMapManager() = default;

TycoonMapManager::~TycoonMapManager()
{
    if (m_mapRoot) {
        m_mapRoot->remove();
    }
}

tessel::scene::ISceneNode* TycoonMapManager::GetMapRootNode()
{
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* scene = game != nullptr ? game->GetSceneManager() : nullptr;
    if (scene == nullptr) {
        return nullptr;
    }
    tessel::scene::ISceneNode* sceneRoot = scene->getRootSceneNode().get();
    if (sceneRoot == nullptr) {
        return nullptr;
    }
    if (!m_mapRoot || m_mapRoot->getParent() != sceneRoot) {
        if (m_mapRoot) {
            m_mapRoot->remove();
        }
        m_mapRoot = new tessel::scene::CEmptySceneNode();
        m_mapRoot->setName("MAP_ROOT");
        sceneRoot->addChild(m_mapRoot.get());
    }
    return m_mapRoot.get();
}

void TycoonMapManager::DeleteMapFiles()
{
    ZKLegacy::Api::debug_out("TycoonMapManager::DeleteMapFiles");
}

void TycoonMapManager::SaveCurrentMap(bool flag)
{
    ZKLegacy::Api::debug_out("TycoonMapManager::SaveCurrentMap %d", flag ? 1 : 0);
}
