/*
 * Shows a movie, the 3D scene or both until a tap, then replaces the state stack's content with a
 * loading. The tap and the change are split: OnTouchEnded only sets m_leaving, and a later Update
 * makes the change once the screen is current and not paused. Resume and Hide pair up the event
 * registration and the movie's visibility and input.
 */
#include "Game/States/TapToTownState.h"

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_LoadingSystem.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace taptotown {

// Null while there is no game, so both callers test the result before they use it.
tessel::scene::CSceneManager* Scene()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

}  // namespace taptotown

// Stores the movie's pointer without copying the text, which must therefore outlive the screen.
TapToTownState::TapToTownState(const char* movie, bool showsScene) : m_movie(movie), m_showsScene(showsScene) {}

TapToTownState::~TapToTownState()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void TapToTownState::Resume()
{
    GS_StateBase::Resume();
    m_pressed.clear();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    if (m_movie != nullptr) {
        FlashManager* flash = FlashManager::GetInstance();
        flash->SetMovieVisible(m_movie, true);
        flash->EnableMovieInput(m_movie);
    }
}

void TapToTownState::Pause()
{
    Hide();
    GS_StateBase::Pause();
}

void TapToTownState::Release()
{
    Hide();
    GS_StateBase::Release();
}

void TapToTownState::Hide()
{
    m_pressed.clear();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    if (m_movie != nullptr) {
        FlashManager* flash = FlashManager::GetInstance();
        flash->DisableMovieInput(m_movie);
        flash->SetMovieVisible(m_movie, false);
    }
}

void TapToTownState::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    // A paused screen leaves the scene's time alone, so whatever covers it sees the scene stand
    // still as far as this update goes.
    if (m_showsScene && !IsPaused()) {
        if (tessel::scene::CSceneManager* scene = taptotown::Scene()) {
            scene->update(static_cast<float>(dt), false);
        }
    }
    if (!m_leaving || m_left || IsPaused()) {
        return;
    }
    // Handed over here rather than in the event: the change releases this
    // screen, which takes it off the event manager's list.
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    // m_leaving stays set, so a tap seen while another state is on top is acted on by a later
    // update.
    if (stack->GetCurrentState() != this) {
        return;
    }
    // Set before the call, so no further update can start a second loading.
    m_left = true;
    stack->ChangeState(true, new GS_LoadingSystem(kTownLoadingMode), nullptr);
}

bool TapToTownState::OnEvent(const zkf::CoreEvent& event)
{
    if (RouteLeftMouseAsTouch(event)) {
        return false;
    }
    return GS_StateBase::OnEvent(event);
}

void TapToTownState::OnTouchBegan(int32_t touchId, int x, int y)
{
    if (touchId != kMouseTouch) {
        GS_StateBase::OnTouchBegan(touchId, x, y);
    }
    if (!IsPaused()) {
        m_pressed.insert(touchId);
    }
}

void TapToTownState::OnTouchEnded(int32_t touchId, int x, int y)
{
    if (touchId != kMouseTouch) {
        GS_StateBase::OnTouchEnded(touchId, x, y);
    }
    // A release whose press is not in the set, such as that of the finger that opened the screen,
    // is ignored.
    if (m_pressed.erase(touchId) != 0) {
        m_leaving = true;
    }
}

void TapToTownState::Render()
{
    if (!m_showsScene) {
        return;
    }
    if (tessel::scene::CSceneManager* scene = taptotown::Scene()) {
        scene->drawAll();
    }
}
