/*
 * Static helpers read and write a Car's members directly, so a test can set up a state by hand and
 * look at the result. They keep no state of their own and check nothing: what a test passes is
 * what the member is given.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"

// Puts a car into states that only a race reaches: the tunables the handling
// step loads, the nitro timers, a busy quick-time event.
struct CarTestAccess {
    struct NitroTunables {
        float boostAmount = 0.0f;
        float maxFuel = 0.0f;
        float minimumTime = 0.0f;
        float cooldownTime = 0.0f;
        float refillAmount = 0.0f;
        float collisionDelay = 0.0f;
    };

    // Writes all six members on each call, so a field left at its 0.0f default overwrites what the
    // car had. Set everything a test needs in one call.
    static void SetNitroTunables(Car& car, const NitroTunables& tunables)
    {
        car.m_nitroBoostAmount = tunables.boostAmount;
        car.m_maxFuel = tunables.maxFuel;
        car.m_nitroMinimumTime = tunables.minimumTime;
        car.m_nitroCooldownTime = tunables.cooldownTime;
        car.m_fuelRefillAmount = tunables.refillAmount;
        car.m_collisionDelay = tunables.collisionDelay;
    }
    static void SetTimeSinceNitroEnded(Car& car, float milliseconds) { car.m_timeSinceNitroEnded = milliseconds; }
    static void SetNitroHudState(Car& car, int32_t state) { car.m_nitroHudState = state; }
    static void SetInTrackAnimation(Car& car, bool inTrackAnimation) { car.m_inTrackAnimation = inTrackAnimation; }
    static void SetSteeringAngle(Car& car, float degrees) { car.m_steeringAngle = degrees; }
    static float GetNitroTargetSpeed(const Car& car) { return car.m_nitroTargetSpeed; }
    static float GetQteSlowdownRate(const Car& car) { return car.m_qteSlowdownRate; }
    // The event is taken by value, so the caller has to hand over ownership with std::move or a
    // temporary.
    static void SetQuickTimeEvent(Car& car, std::unique_ptr<QuickTimeEvent> event)
    {
        car.m_quickTimeEvent = std::move(event);
    }
};
