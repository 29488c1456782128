// The race state: its lifecycle and its frame.
#include "Game/States/GS_RaceState.h"

#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"

GS_RaceState::GS_RaceState() = default;

GS_RaceState::~GS_RaceState() = default;

bool GS_RaceState::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_RaceState::Create()
{
    loadUI();
    return GS_StateBase::Create();
}

void GS_RaceState::Release()
{
    GS_StateBase::Release();
}

void GS_RaceState::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}

void GS_RaceState::Render() {}

void GS_RaceState::Pause()
{
    UnbindHud();
    GS_StateBase::Pause();
}

void GS_RaceState::Resume()
{
    BindHud();
    GS_StateBase::Resume();
}

void GS_RaceState::RestartRace() {}

void GS_RaceState::StepCar(float /*dt*/) {}

void GS_RaceState::StopPlayerSounds() {}

void GS_RaceState::UpdateLaps(float /*dt*/) {}

void GS_RaceState::SetupRace() {}

void GS_RaceState::CreateRaceLight() {}

bool GS_RaceState::EnsureRacePaths()
{
    return false;
}

void GS_RaceState::ResetRaceValues() {}

void GS_RaceState::UpdateCrowd() {}

void GS_RaceState::UpdateAudioListener() {}
