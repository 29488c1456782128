#include "Game/Game.h"

#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/io/IReadFile.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IVideoDriver.h"

namespace {

Game* sGame = nullptr;

}  // namespace

Game::Game()
{
    sGame = this;
}

Game::~Game()
{
    if (sGame == this) {
        sGame = nullptr;
    }
}

Game* Game::GetInstance()
{
    return sGame;
}

void Game::PushState(ZKLegacy::System::gxGameState* state)
{
    ZKLegacy::System::gxStateStack::GetInstance()->PushState(state);
    m_stateChanging = true;
}

void Game::SetVideoDriver(tessel::video::IVideoDriver* driver)
{
    m_videoDriver = driver;
}

void Game::SetSceneManager(tessel::scene::CSceneManager* sceneManager)
{
    m_sceneManager = sceneManager;
}

tessel::scene::CCollisionManager* Game::GetCollisionManager() const
{
    if (m_collisionManager) {
        return m_collisionManager.get();
    }
    return m_sceneManager ? m_sceneManager->getCollisionManager() : nullptr;
}

void Game::SetCollisionManager(tessel::scene::CCollisionManager* collisionManager)
{
    m_collisionManager = collisionManager;
}

void Game::SetFontFile(tessel::io::IReadFile* file)
{
    m_fontFile = file;
}
