// The grand-prix race.
#include "Game/States/GS_GrandPrixRace.h"

GS_GrandPrixRace::GS_GrandPrixRace() = default;

GS_GrandPrixRace::~GS_GrandPrixRace() = default;

bool GS_GrandPrixRace::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_GrandPrixRace::Create()
{
    return GS_RaceState::Create();
}

void GS_GrandPrixRace::Resume()
{
    GS_RaceState::Resume();
}

bool GS_GrandPrixRace::IsRaceWon()
{
    return false;
}

void GS_GrandPrixRace::OnRaceFinished()
{
    GS_RaceState::OnRaceFinished();
}
