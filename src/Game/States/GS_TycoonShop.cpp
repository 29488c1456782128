#include "Game/States/GS_TycoonShop.h"

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_TycoonMode.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace tycoonshoppopup {

// A tap that reaches the movie while the screen is going away is no choice
// of the player's.
bool IsCurrentStateLeaving()
{
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    return state != nullptr && state->IsStateBeingReleased();
}

}  // namespace tycoonshoppopup

GS_TycoonShop::GS_TycoonShop(TycoonObject* object, TycoonCamera* camera) : m_object(object), m_camera(camera) {}

GS_TycoonShop::~GS_TycoonShop()
{
    Listen(false);
}

bool GS_TycoonShop::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

int GS_TycoonShop::Create()
{
    GS_StateBase::Create();
    FlashManager* flash = FlashManager::GetInstance();
    m_back = flash->GetCharacterHandle(kMovie, kBackButton);
    flash->SetVisible(kMovie, kPanel, true);
    return 1;
}

void GS_TycoonShop::Release()
{
    GS_StateBase::Release();
    Listen(false);
    FlashManager::GetInstance()->SetVisible(kMovie, kPanel, false);
    auto* parent = dynamic_cast<GS_StateBase*>(GetParentState());
    if (parent != nullptr && !parent->IsStateBeingReleased() && parent->AsTycoonMode() != nullptr) {
        parent->AsTycoonMode()->DeselectObject(false);
    }
}

void GS_TycoonShop::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
}

void GS_TycoonShop::Render()
{
    GS_StateBase::Render();
    StateUtils::RenderStatesBelow(nullptr);
}

void GS_TycoonShop::Pause()
{
    GS_StateBase::Pause();
    Listen(false);
}

void GS_TycoonShop::Resume()
{
    GS_StateBase::Resume();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, true);
    flash->EnableMovieInput(kMovie);
    flash->SetVisible(kMovie, kPanel, true);
    Listen(true);
}

void GS_TycoonShop::Listen(bool listen)
{
    if (listen == m_listening) {
        return;
    }
    if (listen) {
        m_back.addEventListener("tap", &OnBackTap, reinterpret_cast<uintptr_t>(this), false, 0);
    } else {
        m_back.removeEventListener("tap", &OnBackTap, false);
    }
    m_listening = listen;
}

void GS_TycoonShop::Close()
{
    // The stack pops whatever is on top: a popup under another one waits.
    if (m_closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    m_closing = true;
    FlashManager::GetInstance()->SetVisible(kMovie, kPanel, false);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

void GS_TycoonShop::OnBackTap(swfcore::NativeEventCall& call)
{
    if (tycoonshoppopup::IsCurrentStateLeaving()) {
        return;
    }
    reinterpret_cast<GS_TycoonShop*>(call.userData)->Close();
}
