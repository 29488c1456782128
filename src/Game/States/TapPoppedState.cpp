/*
 * Runs a screen that lies over others and leaves at a tap. Resume registers for events and shows
 * the movie, and Hide undoes both for Pause and Release. In between, Update and Render also serve
 * the states below, while a press noted in OnTouchBegan and released in OnTouchEnded leads to
 * OnTap.
 */
#include "Game/States/TapPoppedState.h"

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/event/EventManager.h"

// Keeps the pointers and copies no text, so the three strings must outlive the screen.
TapPoppedState::TapPoppedState(const char* name, const char* movie, const char* clip)
    : m_name(name), m_movie(movie), m_clip(clip)
{
}

TapPoppedState::~TapPoppedState()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

bool TapPoppedState::IsType(int stateType)
{
    return stateType == GetTypeId() || GS_StateBase::IsType(stateType);
}

int TapPoppedState::Create()
{
    GS_StateBase::Create();
    // What came up, for the program's log.
    ZKLegacy::Api::debug_out("%s", m_name);
    return 1;
}

void TapPoppedState::Resume()
{
    GS_StateBase::Resume();
    // A press left over from before a pause must not count as the start of a tap.
    m_pressed.clear();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    if (m_movie == nullptr) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(m_movie, true);
    if (m_clip != nullptr) {
        flash->SetVisible(m_movie, m_clip, true);
    }
    flash->EnableMovieInput(m_movie);
}

void TapPoppedState::Pause()
{
    Hide();
    GS_StateBase::Pause();
}

void TapPoppedState::Release()
{
    Hide();
    GS_StateBase::Release();
}

// Undoes Resume in reverse: input goes off first, then the clip, then the movie. A release that
// follows a pause runs it a second time.
void TapPoppedState::Hide()
{
    m_pressed.clear();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    if (m_movie == nullptr) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->DisableMovieInput(m_movie);
    if (m_clip != nullptr) {
        flash->SetVisible(m_movie, m_clip, false);
    }
    flash->SetMovieVisible(m_movie, false);
}

void TapPoppedState::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
}

void TapPoppedState::Render()
{
    StateUtils::RenderStatesBelow(nullptr);
}

bool TapPoppedState::OnEvent(const zkf::CoreEvent& event)
{
    if (RouteLeftMouseAsTouch(event)) {
        return false;
    }
    return GS_StateBase::OnEvent(event);
}

void TapPoppedState::OnTouchBegan(int32_t touchId, int x, int y)
{
    // The mouse's id is kept from the base's touch handling but still counts as a press here.
    if (touchId != kMouseTouch) {
        GS_StateBase::OnTouchBegan(touchId, x, y);
    }
    if (!IsPaused()) {
        m_pressed.insert(touchId);
    }
}

void TapPoppedState::OnTouchEnded(int32_t touchId, int x, int y)
{
    if (touchId != kMouseTouch) {
        GS_StateBase::OnTouchEnded(touchId, x, y);
    }
    // The stack pops whatever is on top: a screen under a popup waits.
    if (m_pressed.erase(touchId) == 0 || m_closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    // Nothing sets this back, so an OnTap override that does not pop the screen gets no second
    // tap.
    m_closing = true;
    ZKLegacy::Api::debug_out("%s tapped", m_name);
    OnTap();
}

void TapPoppedState::OnTap()
{
    PopSelf();
}

// Reads no member once the pop is asked for, so it does not depend on the screen outliving that
// call.
void TapPoppedState::PopSelf()
{
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}
