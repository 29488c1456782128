#include "Game/States/GS_StartRace.h"

#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_RivalRace.h"
#include "ZKLegacy/GameStates/StatesStack.h"

GS_StartRace::GS_StartRace(int32_t mode) : TapPoppedState("GS_StartRace", kMovie, kScreen), m_mode(mode) {}

GS_StartRace::~GS_StartRace() = default;

void GS_StartRace::OnTap()
{
    // The race runs over the screen that opened the popup.
    PopSelf();
    DataManager::GetInstance()->BuildRacePaths();
    if (Game* game = Game::GetInstance()) {
        game->PushState(new GS_RivalRace());
        return;
    }
    ZKLegacy::System::gxStateStack::GetInstance()->PushState(new GS_RivalRace());
}
