#include "Modules/SystemSanityCheck/StateUtils.h"

#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "ZKLegacy/GameStates/StatesStack.h"

namespace StateUtils {

ZKLegacy::System::gxGameState* GetCurrentState()
{
    return ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
}

void RequestExit(ZKLegacy::System::gxGameState* state)
{
    if (state == nullptr) {
        state = GetCurrentState();
    }
    if (auto* gameState = dynamic_cast<GS_StateBase*>(state)) {
        gameState->RequestExit();
    }
}

void PushOverCurrent(ZKLegacy::System::gxGameState* state)
{
    RequestExit(nullptr);
    if (Game* game = Game::GetInstance()) {
        game->PushState(state);
    }
}

void SetPeriodicSaveEnabled(bool enabled)
{
    UserData::SetPeriodicSaveEnabled(enabled);
}

}  // namespace StateUtils
