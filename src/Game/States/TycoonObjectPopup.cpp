/*
 * Runs a one- or two-button panel of a movie as a state on the stack. Create looks up the buttons
 * and shows the panel, Resume starts listening, and a tap goes through a static callback to
 * OnButtonTapped, which by default calls Close. Close hides the panel and asks for the pop;
 * Release detaches the listeners and has the builder deselect. Listening is switched in one place,
 * Listen, whichever way the popup leaves.
 */
#include "Game/States/TycoonObjectPopup.h"

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_TycoonMode.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace tycoonobjectpopup {

// A tap that reaches the movie while the screen is going away is no choice
// of the player's.
bool IsCurrentStateLeaving()
{
    // A state of another class, or none at all, gives null here and counts as not leaving.
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    return state != nullptr && state->IsStateBeingReleased();
}

}  // namespace tycoonobjectpopup

TycoonObjectPopup::TycoonObjectPopup(TycoonObject* object, TycoonCamera* camera, const char* movie, const char* panel,
                                     const char* button, int32_t typeId, const char* secondButton)
    : m_object(object),
      m_camera(camera),
      m_movie(movie),
      m_panel(panel),
      m_buttonPath(button),
      m_secondButtonPath(secondButton),
      m_typeId(typeId)
{
}

TycoonObjectPopup::~TycoonObjectPopup()
{
    // The listeners hold a bare pointer to this popup, so none may outlive it; after a Release
    // this does nothing.
    Listen(false);
}

bool TycoonObjectPopup::IsType(int stateType)
{
    return stateType == m_typeId || GS_StateBase::IsType(stateType);
}

int TycoonObjectPopup::Create()
{
    GS_StateBase::Create();
    FlashManager* flash = FlashManager::GetInstance();
    m_button = flash->GetCharacterHandle(m_movie, m_buttonPath);
    if (m_secondButtonPath != nullptr) {
        m_secondButton = flash->GetCharacterHandle(m_movie, m_secondButtonPath);
    }
    flash->SetVisible(m_movie, m_panel, true);
    return 1;
}

void TycoonObjectPopup::Release()
{
    GS_StateBase::Release();
    Listen(false);
    FlashManager::GetInstance()->SetVisible(m_movie, m_panel, false);
    auto* parent = dynamic_cast<GS_StateBase*>(GetParentState());
    // A parent that is itself being released is left alone, and one that is not the builder has no
    // selection to drop.
    if (parent != nullptr && !parent->IsStateBeingReleased() && parent->AsTycoonMode() != nullptr) {
        parent->AsTycoonMode()->DeselectObject(false);
    }
}

void TycoonObjectPopup::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
}

void TycoonObjectPopup::Render()
{
    GS_StateBase::Render();
    StateUtils::RenderStatesBelow(nullptr);
}

void TycoonObjectPopup::Pause()
{
    GS_StateBase::Pause();
    Listen(false);
}

void TycoonObjectPopup::Resume()
{
    GS_StateBase::Resume();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(m_movie, true);
    flash->EnableMovieInput(m_movie);
    flash->SetVisible(m_movie, m_panel, true);
    Listen(true);
}

void TycoonObjectPopup::Listen(bool listen)
{
    // Pause, Release and the destructor may each turn listening off in a row; only a real change
    // reaches the buttons, which keeps registrations and removals paired.
    if (listen == m_listening) {
        return;
    }
    if (listen) {
        m_button.addEventListener("tap", &OnButtonTap, reinterpret_cast<uintptr_t>(this), false, 0);
        if (m_secondButtonPath != nullptr) {
            m_secondButton.addEventListener("tap", &OnSecondButtonTap, reinterpret_cast<uintptr_t>(this), false, 0);
        }
    } else {
        m_button.removeEventListener("tap", &OnButtonTap, false);
        if (m_secondButtonPath != nullptr) {
            m_secondButton.removeEventListener("tap", &OnSecondButtonTap, false);
        }
    }
    m_listening = listen;
}

void TycoonObjectPopup::Close()
{
    // The stack pops whatever is on top: a popup under another one waits.
    if (m_closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    // Set before the pop is asked for and never cleared, so a second tap while the popup is still
    // current cannot pop another state.
    m_closing = true;
    FlashManager::GetInstance()->SetVisible(m_movie, m_panel, false);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

void TycoonObjectPopup::OnButtonTapped(int32_t /*button*/)
{
    Close();
}

void TycoonObjectPopup::OnButtonTap(swfcore::NativeEventCall& call)
{
    if (tycoonobjectpopup::IsCurrentStateLeaving()) {
        return;
    }
    // The user data is the popup address given in Listen; 0 stands for the first button.
    reinterpret_cast<TycoonObjectPopup*>(call.userData)->OnButtonTapped(0);
}

void TycoonObjectPopup::OnSecondButtonTap(swfcore::NativeEventCall& call)
{
    if (tycoonobjectpopup::IsCurrentStateLeaving()) {
        return;
    }
    reinterpret_cast<TycoonObjectPopup*>(call.userData)->OnButtonTapped(1);
}
