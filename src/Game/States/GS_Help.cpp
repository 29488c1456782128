#include "Game/States/GS_Help.h"

#include <cinttypes>
#include <cstdio>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "zkf/event/EventManager.h"

namespace helppopup {

constexpr int32_t kBubbleCount = 4;

// "mc_tutorial.Dialog_<slot>" followed by `rest`.
struct BubblePath {
    BubblePath(int32_t slot, const char* rest)
    {
        std::snprintf(text, sizeof(text), "mc_tutorial.Dialog_%" PRId32 "%s", slot, rest);
    }
    // Room for any 32-bit slot and the longest member path.
    char text[64];
};

const char* VehicleOfPortrait(int32_t portrait)
{
    switch (portrait) {
    case GS_Help::kPortraitKorvale:
        return "KORVALE";
    case GS_Help::kPortraitBrundt:
        return "BRUNDT";
    default:
        return nullptr;
    }
}

}  // namespace helppopup

GS_Help::GS_Help(const char* textKey, int32_t portrait, int32_t slot)
    : m_textKey(textKey != nullptr && *textKey != '\0' ? textKey : "?"), m_portrait(portrait), m_slot(slot)
{
}

GS_Help::~GS_Help()
{
    StopListening();
}

bool GS_Help::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_Help::Create()
{
    GS_StateBase::Create();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    // A trace of what came up, for the program's log.
    ZKLegacy::Api::debug_out("GS_Help %s %" PRId32 " %" PRId32, m_textKey.c_str(), m_portrait, m_slot);
    ShowBubble();
    swfcore::CharacterHandle portraits =
        FlashManager::GetInstance()->GetCharacterHandle(kMovie, "mc_tutorial.mc_portraits");
    if (portraits.isValid()) {
        portraits.setDisplayCallback(&DialogVehicleManager::DisplayCallback, nullptr);
    }
    if (m_sceneManager != nullptr) {
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_ui_popup");
    }
    DialogVehicleManager::GetInstance()->AttachToScene();
    return 1;
}

void GS_Help::ShowBubble()
{
    FlashManager* flash = FlashManager::GetInstance();
    for (int32_t i = 0; i < helppopup::kBubbleCount; ++i) {
        flash->SetVisible(kMovie, helppopup::BubblePath(i, "").text, i == m_slot);
    }
    // A slot without a bubble names clips the movie does not have: the calls
    // below then do nothing, and the popup still closes at the next tap.
    Game* game = Game::GetInstance();
    const char* text = MenuStringManager::GetString(m_textKey.c_str(), game != nullptr ? game->GetLanguageTable() : 0);
    flash->SetText(kMovie, helppopup::BubblePath(m_slot, ".anim.tf").text, text);
    flash->GotoFrame(kMovie, helppopup::BubblePath(m_slot, ".anim.Icon").text, m_portrait, false);
    flash->SetVisible(kMovie, "mc_tutorial.btnLayer", true);
    flash->SetVisible(kMovie, "mc_tutorial", true);
    flash->GotoFrame(kMovie, helppopup::BubblePath(m_slot, "").text, 0, true);
    flash->SetVisible(kMovie, "mc_tutorial.ButtonPointer", false);
    TutorialManager::PlaceDialogVehicle(helppopup::VehicleOfPortrait(m_portrait), m_slot);
}

void GS_Help::Release()
{
    GS_StateBase::Release();
    StopListening();
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
    DialogVehicleManager::GetInstance()->HideAll();
}

void GS_Help::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_Help::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
    // The tracker only moves while the popup is on top (the base update
    // skips a paused or suspended state, and a resume forgets what came in
    // meanwhile), so a touch that ended under another screen never counts.
    if (!IsPaused() && !IsExitRequested() && GetTouchTracker().IsJustUntouched()) {
        Close();
    }
    DialogVehicleManager::GetInstance()->Update(dt);
}

void GS_Help::Render()
{
    DialogVehicleManager::GetInstance()->RenderToTexture(m_savedCamera.get());
    StateUtils::RenderStatesBelow(nullptr);
}

void GS_Help::Close()
{
    // The stack pops whatever is on top: a popup under another one waits.
    if (m_closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    m_closing = true;
    FlashManager* flash = FlashManager::GetInstance();
    for (int32_t i = 0; i < helppopup::kBubbleCount; ++i) {
        flash->SetVisible(kMovie, helppopup::BubblePath(i, "").text, false);
    }
    flash->SetVisible(kMovie, "mc_tutorial.btnLayer", false);
    flash->SetVisible(kMovie, "mc_tutorial", false);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}
