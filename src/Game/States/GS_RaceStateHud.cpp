// The race display, the countdown, the finish and the rewards, as far as
// the race state calls them. Until the race display lands they leave trace
// lines, and the countdown moves straight to its last phase.
#include "Game/States/GS_RaceState.h"

void GS_RaceState::loadUI() {}
void GS_RaceState::BindHud()
{
    m_hud.bound = true;
}
void GS_RaceState::UnbindHud()
{
    m_hud.bound = false;
}
void GS_RaceState::SetNitroBar(float /*fuel*/, float /*maxFuel*/) {}
void GS_RaceState::SetNitroState(int32_t /*state*/) {}
void GS_RaceState::SetNitroVisible(bool /*visible*/) {}
void GS_RaceState::OnNitroReleased() {}
void GS_RaceState::HideResults() {}
void GS_RaceState::HideAnnouncer() {}
void GS_RaceState::ShowTargetTime(int32_t /*shown*/) {}
void GS_RaceState::UpdateLapCounter(int32_t /*lap*/) {}
void GS_RaceState::UpdateSpeedometer(float /*value*/, float /*scale*/) {}
void GS_RaceState::UpdateRaceTimer(int32_t /*raceTime*/, int32_t /*bestTime*/, int32_t /*lastRaceTime*/) {}
void GS_RaceState::UpdateRaceBar() {}
void GS_RaceState::Update321Go(float /*dt*/)
{
    m_countdownPhase = 7;
}
void GS_RaceState::OnRaceFinished() {}
void GS_RaceState::OnGo() {}
void GS_RaceState::RestoreBestTime() {}
void GS_RaceState::CreateConfetti() {}
void GS_RaceState::UpdateConfetti() {}
void GS_RaceState::ClearConfetti() {}
void GS_RaceState::ShowTaskRewards() {}
void GS_RaceState::UpdateRaceEvents(float /*dt*/) {}
void GS_RaceState::ShowRewardLabel(int32_t /*amount*/) {}
