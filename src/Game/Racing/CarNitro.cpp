// A car's nitro, fuel and boosts.
#include <algorithm>

#include "Game/Flash/FlashManager.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/SuperGuide.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"

namespace car_nitro {

// The tutorial step that teaches nitro counts the player's nitro uses.
constexpr int32_t kNitroTutorialStep = 14;

// The nitro bar's decoration in the race HUD, shown while nitro burns.
constexpr const char* kNitroBarMovie = "free_ride.swf";
constexpr const char* kNitroBarClips[] = {
    "mc_nitro.boost_bar.mc_feather",
    "mc_nitro.boost_bar.shine",
    "mc_nitro.boost_bar.mc_sparks",
    "mc_nitro.boost_bar.mc_sparks_container",
    "mc_nitro.boost_bar.mc_sparks_container2",
};

// Played at the car when nitro or a start boost fires.
constexpr const char* kBoostSound = "ev_sfx_boost_used";

// A car without an event counts as idle, so nitro is not blocked.
bool IsIdle(const QuickTimeEvent* event)
{
    return event == nullptr || !event->IsActive();
}

void AllowStart(QuickTimeEvent* event)
{
    if (event != nullptr) {
        event->SetEnabled(true);
    }
}

// A tank burns down to empty, never below: a HUD or a refill after a dry
// run starts from 0.
float BurnFrom(float fuel, float burnt)
{
    return std::max(fuel - burnt, 0.0f);
}

}  // namespace car_nitro

using car_nitro::BurnFrom;

// Starts a burn or, if any condition fails, only flags the refusal for the HUD. The cooldown
// counter is not reset here but when the burn ends, so another press during a burn is accepted and
// starts the minimum time again.
void Car::UseNitro()
{
    const bool allowed = m_fuel > 0.0f && m_nitroCooldownTime <= m_timeSinceNitroEnded &&
                         car_nitro::IsIdle(m_quickTimeEvent.get()) && !m_inTrackAnimation &&
                         m_collisionDelay <= m_timeSinceWallContact;
    if (!allowed) {
        m_nitroHudState = kNitroRefused;
        m_nitroHudDirty = true;
        return;
    }
    PlaySound3D(car_nitro::kBoostSound);
    m_nitroActive = true;
    m_nitroTargetSpeed = m_maxSpeed + m_nitroBoostAmount;
    m_effects.StartNitroFlames();
    m_nitroElapsedTime = 0.0f;
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == car_nitro::kNitroTutorialStep) {
        tutorial->IncrementEventCounter();
    }
}

// Returns true when nitro has fully stopped and false when a tail remains. With a minimum of 1000
// ms, a release after 400 leaves about 600 to burn.
bool Car::StopNitro(bool force)
{
    // Released early, nitro keeps burning (flames included) until its
    // minimum time; BurnFuel ends that tail.
    if (m_nitroMinimumTime > m_nitroElapsedTime && !force) {
        m_nitroActive = false;
        return false;
    }
    // Only a burn still switched on starts the cooldown here; for a tail, BurnFuel has already
    // reset the counter.
    if (m_nitroActive) {
        m_timeSinceNitroEnded = 0.0f;
        m_nitroEnded = true;
    }
    if (force) {
        // Fills up the minimum time, so neither BurnFuel nor IsNitroRunning sees a tail after a
        // forced stop.
        m_nitroElapsedTime = m_nitroMinimumTime;
    }
    m_nitroActive = false;
    m_startBoostActive = false;
    m_effects.StopNitroFlames();
    return true;
}

bool Car::IsNitroRunning() const
{
    return m_nitroActive || m_nitroElapsedTime < m_nitroMinimumTime;
}

void Car::RefillFuel()
{
    m_fuel = std::min(m_fuel + m_fuelRefillAmount, m_maxFuel);
}

// Lifts the cooldown, wall delay and fuel limits that UseNitro checks; a quick time event or track
// animation can still refuse it. Taking the larger value leaves counters that are already further
// along untouched.
void Car::ReadyNitro()
{
    m_timeSinceNitroEnded = std::max(m_timeSinceNitroEnded, m_nitroCooldownTime);
    m_timeSinceWallContact = std::max(m_timeSinceWallContact, m_collisionDelay);
    m_fuel = std::max(m_fuel, m_maxFuel);
    m_nitroHudState = kNitroFull;
    m_nitroHudDirty = true;
}

// Sets m_accelerating along with the speed, so Accelerate does not add its starting kick. The time
// is in milliseconds and is counted down by BurnFuel.
void Car::StartBoost(float extraSpeed, float milliseconds)
{
    PlaySound3D(car_nitro::kBoostSound);
    m_startBoostActive = true;
    PlayAnimation("accelerate", false);
    m_accelerating = true;
    m_startBoostTimeLeft = milliseconds;
    m_speed = m_maxSpeed + extraSpeed;
    m_effects.StartNitroFlames();
}

void Car::Start321GoBoost()
{
    StartBoost(GameOptions::GetFloat("QTE_321Go_BoostSpeed"), GameOptions::GetFloat("QTE_321Go_TimePeriod"));
}

// Raises only the flag and the flame; speed, decay and hold time are those last given to
// SetQteBoost.
void Car::StartQteBoost()
{
    m_qteBoostActive = true;
    m_effects.StartQteBoostFlame();
}

// Ends the flames only; the boost flags and timers keep running.
void Car::StopBoostEffects()
{
    m_effects.StopNitroFlames();
    m_effects.StopQteBoostFlame();
}

void Car::SetQteBoost(float speed, float decay, float holdSeconds)
{
    m_qteBoostSpeed = speed;
    m_qteBoostDecay = decay;
    m_qteBoostHoldTime = holdSeconds;
}

// Takes one of four branches in order: nitro on, its tail, start boost, cooldown. A start boost's
// timer therefore waits while nitro burns, and the cooldown advances only when nothing else runs.
void Car::BurnFuel(float milliseconds)
{
    bool nitroOver = false;
    if (m_nitroActive) {
        m_nitroElapsedTime += milliseconds;
        m_fuelBurnRate = static_cast<float>(GameOptions::GetInt("Fuel Burn Rate"));
        // The rate is fuel per second: a rate of 20 burns 0.32 in 16 ms.
        m_fuel = BurnFrom(m_fuel, milliseconds * m_fuelBurnRate * 0.001f);
        if (m_fuel <= 0.0f) {
            // A dry tank ends nitro at once; the HUD keeps what it showed.
            m_timeSinceNitroEnded = 0.0f;
            // Without this, an early dry tank would make the StopNitro(false) below leave a tail
            // instead of stopping.
            m_nitroElapsedTime = m_nitroMinimumTime;
            ShowNitroBarEffects(false);
            nitroOver = true;
        } else {
            ShowNitroBarEffects(true);
        }
    } else if (m_nitroMinimumTime > m_nitroElapsedTime) {
        m_nitroElapsedTime += milliseconds;
        m_fuelBurnRate = static_cast<float>(GameOptions::GetInt("Fuel Burn Rate"));
        m_fuel = BurnFrom(m_fuel, milliseconds * m_fuelBurnRate * 0.001f);
        if (m_nitroElapsedTime >= m_nitroMinimumTime || m_fuel <= 0.0f) {
            m_timeSinceNitroEnded = 0.0f;
            m_nitroElapsedTime = m_nitroMinimumTime;
            m_nitroHudState = kNitroCoolDown;
            m_nitroHudDirty = true;
            ShowNitroBarEffects(false);
            nitroOver = true;
        } else {
            ShowNitroBarEffects(true);
        }
    } else if (m_startBoostActive) {
        m_startBoostTimeLeft -= milliseconds;
        // Set again on each step, so a gain or loss from the previous step does not last during
        // the boost.
        m_speed = GameOptions::GetFloat("QTE_321Go_BoostSpeed") + m_maxSpeed;
        ShowNitroBarEffects(false);
        if (m_startBoostTimeLeft < 0.0f) {
            car_nitro::AllowStart(m_quickTimeEvent.get());
            StopNitro(true);
        }
        return;
    } else {
        m_timeSinceNitroEnded += milliseconds;
        if (m_nitroCooldownTime <= m_timeSinceNitroEnded && car_nitro::IsIdle(m_quickTimeEvent.get())) {
            // Exact: a tank a hair short of full is not shown as full.
            m_nitroHudState = m_fuel == m_maxFuel ? kNitroFull : kNitroReady;
            m_nitroHudDirty = true;
        }
    }
    if (!nitroOver) {
        return;
    }
    car_nitro::AllowStart(m_quickTimeEvent.get());
    // Both ways here have filled up the minimum time, so this is a full stop that also puts out
    // the flames.
    StopNitro(false);
    ShowNitroBarEffects(false);
}

void Car::ShowNitroBarEffects(bool visible)
{
    FlashManager* flash = FlashManager::GetInstance();
    for (const char* clip : car_nitro::kNitroBarClips) {
        flash->SetVisible(car_nitro::kNitroBarMovie, clip, visible);
    }
}

// Burns nitro on straight road and stops it when the guide reports risk, then returns that risk.
// Without a guide the risk is 0 and the road counts as straight. Starting also takes a speed above
// 100 and more than half a tank, and UseNitro may still refuse.
float Car::DecideNitroByGuide()
{
    // Below this risk the road ahead counts as straight.
    constexpr float kStraightRisk = 0.01f;
    constexpr float kNitroMinimumSpeed = 100.0f;
    const float risk = m_guide ? m_guide->GetRisk() : 0.0f;
    if (m_nitroActive && risk >= kStraightRisk) {
        StopNitro(false);
    } else if (risk < kStraightRisk && !m_nitroActive) {
        if ((!m_quickTimeEvent || !m_quickTimeEvent->IsActive()) && m_speed > kNitroMinimumSpeed &&
            m_fuel > m_maxFuel * 0.5f) {
            UseNitro();
        }
    }
    return risk;
}
