// The results stand-in.
#include "Game/States/GS_Results.h"

#include <cinttypes>

#include "Game/GameData/DataManager.h"
#include "Game/States/GS_RaceState.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"

GS_Results::GS_Results(bool won, int32_t raceTime, int32_t bestTime, int32_t hits, int32_t tricks, int32_t xpEarned)
    : m_won(won), m_raceTime(raceTime), m_bestTime(bestTime), m_hits(hits), m_tricks(tricks), m_xpEarned(xpEarned)
{
    ZKLegacy::Api::debug_out("GS_Results %d %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32, won ? 1 : 0,
                             raceTime, bestTime, hits, tricks, xpEarned);
}

GS_Results::~GS_Results() = default;

bool GS_Results::IsType(int stateType)
{
    return stateType == kTypeId;
}

void GS_Results::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    if (m_closed) {
        return;
    }
    m_closed = true;
    DataManager::GetInstance()->SetRaceCommand(GS_RaceState::kCommandReplay);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
}
