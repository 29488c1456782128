// The grand-prix race.
#include "Game/States/GS_GrandPrixRace.h"

#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Results.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"

GS_GrandPrixRace::GS_GrandPrixRace() = default;

GS_GrandPrixRace::~GS_GrandPrixRace() = default;

// Matches this id alone and does not ask the base class.
bool GS_GrandPrixRace::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_GrandPrixRace::Create()
{
    GS_RaceState::Create();
    // Comes after the base set-up, and its result is not needed: without a record the quit command
    // is already set, so Create still answers 1.
    TakeCurrentRecord();
    return 1;
}

bool GS_GrandPrixRace::TakeCurrentRecord()
{
    m_record = UserData::GetInstance()->GetCurrentGrandPrixRecord();
    if (m_record == nullptr) {
        // Without a record there are no laps and no target to race for: the
        // race leaves on its first update, as if the player had quit.
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, "GS_GrandPrixRace::Create",
                                  "record != NULL && \"A grand-prix race needs a current grand-prix record.\"");
        DataManager::GetInstance()->SetRaceCommand(kCommandQuit);
        return false;
    }
    m_totalLaps = DataManager::GetChallengeLaps(m_record);
    return true;
}

void GS_GrandPrixRace::Resume()
{
    GS_RaceState::Resume();
    ShowTargetTime(1);
}

int32_t GS_GrandPrixRace::GetTargetTime() const
{
    // The record holds seconds, the race counts milliseconds: a limit of 90 gives 90000.
    return m_record != nullptr ? DataManager::GetChallengeTimeLimit(m_record) * 1000 : 0;
}

// More than a query: a win also marks the challenge done and has the profile saved, on each call.
// The time must be below the target, so 90000 against 90000 is lost.
bool GS_GrandPrixRace::IsRaceWon()
{
    if (m_record == nullptr) {
        return false;
    }
    const bool won = m_raceTime < static_cast<float>(GetTargetTime());
    if (won) {
        DataManager::SetChallengeDone(m_record, 1);
        UserData* profile = UserData::GetInstance();
        profile->SetChanged(true);
        profile->SaveIfDue(true);
    }
    return won;
}

void GS_GrandPrixRace::OnRaceFinished()
{
    GS_RaceState::OnRaceFinished();
    // The results get the smaller of target and best time: with a target of 90000, a best of 85000
    // gives 85000 and a best of 95000 leaves 90000.
    int32_t time = GetTargetTime();
    const int32_t best = UserData::GetInstance()->GetBestRaceTime();
    if (best < time) {
        time = best;
    }
    SetNitroVisible(false);
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->PlayMusic(IsRaceWon() ? "ev_m_win" : "ev_m_fail");
    }
    ShowTaskRewards();
    // The new state is handed to the stack below and not kept here.
    auto* results = new GS_Results(IsRaceWon(), m_lastRaceTime, time, m_hits, m_tricks, m_xpEarned);
    if (Game* game = Game::GetInstance()) {
        game->PushState(results);
    } else {
        ZKLegacy::System::gxStateStack::GetInstance()->PushState(results);
    }
}
