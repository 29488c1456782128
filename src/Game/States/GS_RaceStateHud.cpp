// The race display, the countdown, the finish and the rewards, as far as
// the race state calls them. Until the race display lands its calls go to
// the Flash host's stand-in, which leaves trace lines; the countdown moves
// straight to its last phase, and the finish only presents the player's
// vehicle.
#include <cinttypes>
#include <cstdio>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/States/GS_RaceState.h"
#include "Game/Tutorial/TutorialManager.h"
#include "ZKLegacy/Commons.h"

namespace {

constexpr const char* kRaceMovie = "free_ride.swf";

// "mm:ss:mmm", or the empty time for none.
void FormatRaceTime(int32_t milliseconds, char (&text)[32])
{
    if (milliseconds <= 0) {
        std::snprintf(text, sizeof text, "--:--:---");
        return;
    }
    std::snprintf(text, sizeof text, "%02" PRId32 ":%02" PRId32 ":%03" PRId32, milliseconds / 60000,
                  milliseconds % 60000 / 1000, milliseconds % 1000);
}

}  // namespace

void GS_RaceState::loadUI()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kRaceMovie, "lap_timer", false);
    flash->SetVisible(kRaceMovie, "lap_counter", false);
    flash->SetVisible(kRaceMovie, "announcer_racing", true);
    PlayerHUD::GetInstance()->HideAll();
}

void GS_RaceState::BindHud()
{
    m_hud.bound = true;
    FlashManager* flash = FlashManager::GetInstance();
    flash->ShowMovie(kRaceMovie);
    flash->SetMovieInputEnabled(kRaceMovie, true);
    flash->SetVisible(kRaceMovie, "mc_progressbar", true);
    HideResults();
    HideAnnouncer();
}

void GS_RaceState::UnbindHud()
{
    m_hud.bound = false;
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieInputEnabled(kRaceMovie, false);
    flash->HideMovie(kRaceMovie);
}

void GS_RaceState::SetNitroBar(float fuel, float maxFuel)
{
    // Every sub-step: a frame trace through the clip's text.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f/%.0f", static_cast<double>(fuel), static_cast<double>(maxFuel));
    FlashManager::GetInstance()->SetText(kRaceMovie, "mc_nitro.bar", text);
}

void GS_RaceState::SetNitroState(int32_t state)
{
    FlashManager::GetInstance()->GotoFrame(kRaceMovie, "mc_nitro.btn_boost", state, false);
}

void GS_RaceState::SetNitroVisible(bool visible)
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "mc_nitro", visible);
}

void GS_RaceState::OnNitroReleased()
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "mc_nitro.fx_feather", false);
}

void GS_RaceState::HideResults()
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "mc_results", false);
}

void GS_RaceState::HideAnnouncer()
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "announcer", false);
}

void GS_RaceState::ShowTargetTime(int32_t shown)
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kRaceMovie, "mc_results.mc_challenger", false);
    flash->SetVisible(kRaceMovie, "mc_results.mc_target_time", shown != 0);
}

void GS_RaceState::UpdateLapCounter(int32_t lap)
{
    if (m_totalLaps > 0 && lap > m_totalLaps) {
        lap = m_totalLaps;
    }
    FlashManager* flash = FlashManager::GetInstance();
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId32, lap);
    flash->SetText(kRaceMovie, "lap_counter.tf_lap_freeride", text);
    flash->SetVisible(kRaceMovie, "lap_counter.tf_lap_freeride", true);
    if (DataManager::GetInstance()->IsGrandPrix()) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(m_totalLaps));
        flash->SetText(kRaceMovie, "lap_counter.tf_total", text);
    }
}

void GS_RaceState::UpdateSpeedometer(float value, float scale)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f/%.0f", static_cast<double>(value), static_cast<double>(scale));
    FlashManager::GetInstance()->SetText(kRaceMovie, "mc_speedometer", text);
}

void GS_RaceState::UpdateRaceTimer(int32_t raceTime, int32_t /*bestTime*/, int32_t lastRaceTime)
{
    FlashManager* flash = FlashManager::GetInstance();
    char text[32];
    FormatRaceTime(raceTime < 0 ? 0 : raceTime, text);
    flash->SetText(kRaceMovie, "lap_timer.tf_time", text);
    FormatRaceTime(UserData::GetInstance()->GetRaceTargetTime1(), text);
    flash->SetText(kRaceMovie, "lap_timer.tf_target", text);
    FormatRaceTime(lastRaceTime, text);
    flash->SetText(kRaceMovie, "lap_timer.tf_previous", text);
}

void GS_RaceState::UpdateRaceBar()
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "mc_progressbar", true);
}

void GS_RaceState::Update321Go(float /*dt*/)
{
    if (m_countdownPhase >= 7) {
        return;
    }
    m_countdownPhase = 7;
    OnGo();
}

void GS_RaceState::OnRaceFinished()
{
    m_dialogVehicleShown = true;
    const UserData::CarRecord* car = UserData::GetInstance()->GetCurrentCar();
    const std::string character = car != nullptr ? car->id : std::string();
    ZKLegacy::Api::debug_out("GS_RaceState::OnRaceFinished present %s", character.c_str());
    DialogVehicleManager* display = DialogVehicleManager::GetInstance();
    display->RemoveAll();
    const float size = character == "KORVALE" || character == "BRUNDT" ? 80.0f : 40.0f;
    display->ShowVehicle(character, tessel::core::vector3df(-175.0f, 50.0f, 280.0f), size, 1, 1, 0);
}

void GS_RaceState::OnGo()
{
    if (Car* car = m_playerCar.get()) {
        car->StartRaceTimer();
        car->SetNitroHudState(1);
        car->SetNitroHudDirty(true);
        if (QuickTimeEvent* event = car->GetQuickTimeEvent()) {
            event->Start(1, 0.0f, false);
        }
    }
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == 25) {
        tutorial->SetStep(26);
    }
}

// The record-breaker announcer it waits for is part of the race display.
void GS_RaceState::RestoreBestTime() {}
void GS_RaceState::CreateConfetti() {}
void GS_RaceState::UpdateConfetti() {}
void GS_RaceState::ClearConfetti() {}

void GS_RaceState::ShowTaskRewards()
{
    m_taskIconCount = 0;
    if (m_xpEarned <= 0) {
        return;
    }
    FlashManager::GetInstance()->ReplaceTextureByName(kRaceMovie, "task_00.png", "xp.png");
    m_taskIconCount = 1;
}

void GS_RaceState::UpdateRaceEvents(float /*dt*/) {}
void GS_RaceState::ShowRewardLabel(int32_t /*amount*/) {}
