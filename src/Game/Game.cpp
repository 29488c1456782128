#include "Game/Game.h"

#include <algorithm>
#include <cstdio>

#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Timer.h"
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

void Game::SetGUIEnvironment(tessel::gui::IGUIEnvironment* environment)
{
    m_guiEnvironment = environment;
}

void Game::CreateOverlayTexts(int width, int height)
{
    if (!m_guiEnvironment) {
        return;
    }
    using tessel::core::recti;
    // Both start at a placeholder and are moved to their places, so that the
    // layout runs once with their real parent.
    const recti placeholder(0, 0, 10, 10);
    m_fpsText = m_guiEnvironment->addStaticText(L"FPS: \nRAM: ", placeholder, false, false, nullptr, 1, false);
    m_loadStepText = m_guiEnvironment->addStaticText(L"LOAD STEP: ", placeholder, false, false, nullptr, 1, false);
    m_fpsText->setRelativePosition(recti(width - 120, height / 2 - 30, width - 70, height / 2));
    m_fpsText->setBackgroundColor(tessel::video::SColor(kFPSBackgroundColor));
    m_fpsText->setOverrideColor(tessel::video::SColor(kOverlayTextColor));
    m_loadStepText->setVisible(false);
    m_loadStepText->setRelativePosition(recti(width - 160, 5, width - 5, height - 100));
    m_loadStepText->setBackgroundColor(tessel::video::SColor(kLoadStepBackgroundColor));
    m_loadStepText->setOverrideColor(tessel::video::SColor(kOverlayTextColor));
}

void Game::UpdateFPSOverlay()
{
    const std::uint64_t now = tessel::os::Timer::getRealTime();
    if (m_nextFPSRefresh == 0) {
        m_nextFPSRefresh = now + 1000;
    }
    if (now < m_nextFPSRefresh) {
        return;
    }
    m_nextFPSRefresh = now + 1000;
    const unsigned fps = m_videoDriver ? m_videoDriver->getFPS() : 0;
    m_peakMemory = std::max(m_peakMemory, 0.0f);
    // Three short lines always fit; a huge peak is cut, never overrun.
    char text[32];
    std::snprintf(text, sizeof(text), "FPS:%u\nRAM:%.1f\nPeak:%.1f", fps, 0.0, static_cast<double>(m_peakMemory));
    if (m_fpsText) {
        m_fpsText->setText(text);
    }
}

void Game::RenderGUI()
{
    if (!m_guiEnvironment) {
        return;
    }
    if (m_videoDriver) {
        m_videoDriver->begin2DMode();
    }
    m_guiEnvironment->drawAll();
    if (m_videoDriver) {
        m_videoDriver->end2DMode();
    }
}
