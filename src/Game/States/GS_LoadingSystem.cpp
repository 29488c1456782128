#include "Game/States/GS_LoadingSystem.h"

#include <cinttypes>

#include "Game/Game.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/Commons.h"

GS_LoadingSystem::GS_LoadingSystem(int32_t mode, int32_t flags) : m_mode(mode), m_flags(flags)
{
    ZKLegacy::Api::debug_out("GS_LoadingSystem %" PRId32 " %" PRId32, mode, flags);
}

GS_LoadingSystem::~GS_LoadingSystem()
{
    ZKLegacy::Api::debug_out("GS_LoadingSystem::~GS_LoadingSystem");
}

int GS_LoadingSystem::Create()
{
    StateUtils::SetPeriodicSaveEnabled(false);
    return GS_StateBase::Create();
}

void GS_LoadingSystem::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    Game* game = Game::GetInstance();
    if (game == nullptr) {
        return;
    }
    game->SetLoadingInteractive(true);
    if (!m_loadingEnded && game->IsLoadingComplete()) {
        m_loadingEnded = true;
        StateUtils::SetPeriodicSaveEnabled(true);
    }
}

void GS_LoadingSystem::Resume()
{
    GS_StateBase::Resume();
    Game* game = Game::GetInstance();
    if (game != nullptr && game->IsExpansionReloadPending()) {
        game->ReloadExpansion();
    }
}
