/*
 * Pops a popup off the state stack at the first press that both starts and ends on it. Resume
 * registers it for events, and Pause, Release and the destructor all take it off again.
 * OnTouchBegan notes the press in m_pressed, and OnTouchEnded acts only on a press found there.
 */
#include "Game/States/TapClosedState.h"

#include <utility>

#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

TapClosedState::TapClosedState(std::string name) : m_name(std::move(name))
{
    ZKLegacy::Api::debug_out("%s", m_name.c_str());
}

TapClosedState::~TapClosedState()
{
    StopListening();
}

void TapClosedState::Resume()
{
    GS_StateBase::Resume();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removed first, so that a repeated Resume does not register the popup twice.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
}

void TapClosedState::Pause()
{
    StopListening();
    GS_StateBase::Pause();
}

void TapClosedState::Release()
{
    StopListening();
    GS_StateBase::Release();
}

void TapClosedState::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

bool TapClosedState::OnEvent(const zkf::CoreEvent& event)
{
    if (RouteLeftMouseAsTouch(event)) {
        return false;
    }
    return GS_StateBase::OnEvent(event);
}

void TapClosedState::OnTouchBegan(int32_t touchId, int x, int y)
{
    if (touchId != kMouseTouch) {
        GS_StateBase::OnTouchBegan(touchId, x, y);
    }
    m_pressed.insert(touchId);
}

void TapClosedState::OnTouchEnded(int32_t touchId, int x, int y)
{
    if (touchId != kMouseTouch) {
        GS_StateBase::OnTouchEnded(touchId, x, y);
    }
    // An erase count of 0 means the press began before this popup listened.
    if (m_pressed.erase(touchId) == 0 || m_closing) {
        return;
    }
    // Set before OnClosing and the pop, so a second finger's release cannot pop another state.
    m_closing = true;
    ZKLegacy::Api::debug_out("%s closed", m_name.c_str());
    OnClosing();
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
}
