/*
 * Holds the player at a message with one close button until the request's retry call, if there is
 * one, answers true. A popup counts in s_waiting from its constructor until Create, which raises
 * s_SystemErrorActive instead; Release lowers that flag. Resume attaches the button's listener,
 * and Pause, Release and the destructor take it off, because it carries a raw pointer to the
 * popup. A tap runs through OnCloseTap to OnClose, which pops the state.
 */
#include "Game/States/GS_SystemError.h"

#include <cstdint>

#include "Game/Flash/FlashManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "zkf/event/EventManager.h"

namespace systemerrorpopup {

constexpr const char* kReportFile = "GS_SystemError.cpp";
constexpr const char* kMessageClip = "mc_error_message";
constexpr const char* kCloseClip = "mc_error_message.btn_close";
constexpr const char* kTextClip = "mc_error_message.tf_error_message";

void PlaySound(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

// A tap that reaches the movie while the screen is going away is no answer
// of the player's.
bool IsCurrentStateLeaving()
{
    // With no current state, or one that is not a GS_StateBase, the answer is false and the tap
    // goes on.
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    return state != nullptr && state->IsStateBeingReleased();
}

}  // namespace systemerrorpopup

bool GS_SystemError::s_SystemErrorActive = false;
int32_t GS_SystemError::s_waiting = 0;

GS_SystemError::GS_SystemError(const SystemErrorRequest& request) : m_request(request)
{
    // Sees just a popup that Create has already run for. One still waiting shows in s_waiting
    // alone, so an opener has to ask IsWaiting as well.
    if (s_SystemErrorActive) {
        ZKLegacy::Api::AssertFail(systemerrorpopup::kReportFile, __LINE__, "GS_SystemError::GS_SystemError",
                                  "\"s_SystemErrorActive == false\"");
    }
    ++s_waiting;
}

// A popup destroyed before its Create still holds its place in s_waiting, and the count would stay
// above zero if it were not given back here.
GS_SystemError::~GS_SystemError()
{
    StopWaiting();
    StopListeningToClose();
    StopListening();
}

// Create and the destructor both call this; m_waiting makes sure that each popup takes itself off
// the count once.
void GS_SystemError::StopWaiting()
{
    if (m_waiting) {
        m_waiting = false;
        --s_waiting;
    }
}

bool GS_SystemError::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_SystemError::Create()
{
    GS_StateBase::Create();
    StopWaiting();
    s_SystemErrorActive = true;
    FlashManager* flash = FlashManager::GetInstance();
    flash->LoadMovie(kMovie, 1, 0);
    // The last index of the draw order, read after the load: with four movies in the list it is 3.
    flash->SetMovieOrder(kMovie, static_cast<int32_t>(flash->GetDrawOrder().size()) - 1);
    m_message = flash->GetCharacterHandle(kMovie, systemerrorpopup::kMessageClip);
    m_close = flash->GetCharacterHandle(kMovie, systemerrorpopup::kCloseClip);
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Taken off before it is added, so a receiver that is already registered does not end up
        // in the list twice.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    systemerrorpopup::PlaySound("ev_sfx_ui_open");
    // Plain text: the message is shown as it is, markup and all.
    swfcore::CharacterHandle text = flash->GetCharacterHandle(kMovie, systemerrorpopup::kTextClip);
    if (text.isEditText()) {
        text.setText(m_request.message.c_str());
    }
    flash->SetHandleVisible(m_message, true);
    return 1;
}

void GS_SystemError::Release()
{
    GS_StateBase::Release();
    s_SystemErrorActive = false;
    // Must come before the handles are cleared, since the listener is removed through m_close.
    StopListeningToClose();
    StopListening();
    // The handles point into the movie that goes.
    m_message = swfcore::CharacterHandle();
    m_close = swfcore::CharacterHandle();
    FlashManager::GetInstance()->UnloadMovie(kMovie);
    systemerrorpopup::PlaySound("ev_sfx_ui_close");
}

void GS_SystemError::Pause()
{
    GS_StateBase::Pause();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, false);
    flash->DisableMovieInput(kMovie);
    StopListeningToClose();
}

void GS_SystemError::Resume()
{
    GS_StateBase::Resume();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, true);
    flash->EnableMovieInput(kMovie);
    ListenToClose();
}

void GS_SystemError::ListenToClose()
{
    // An invalid button leaves m_listening false, so a later Resume tries again; a second Resume
    // in a row adds nothing.
    if (m_listening || !m_close.isValid()) {
        return;
    }
    m_close.addEventListener("tap", OnCloseTap, reinterpret_cast<uintptr_t>(this), false, 0);
    m_listening = true;
}

void GS_SystemError::StopListeningToClose()
{
    if (!m_listening) {
        return;
    }
    m_close.removeEventListener("tap", OnCloseTap, false);
    m_listening = false;
}

void GS_SystemError::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_SystemError::OnClose()
{
    if (systemerrorpopup::IsCurrentStateLeaving()) {
        return;
    }
    if (m_request.retry != nullptr && !m_request.retry(m_request.mode)) {
        systemerrorpopup::PlaySound("ev_sfx_ui_select");
        return;
    }
    // Hides the message at once; the movie itself stays loaded until Release.
    FlashManager::GetInstance()->SetHandleVisible(m_message, false);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
}

void GS_SystemError::OnCloseTap(swfcore::NativeEventCall& call)
{
    reinterpret_cast<GS_SystemError*>(call.userData)->OnClose();
}
