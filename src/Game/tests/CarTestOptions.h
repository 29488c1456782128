#pragma once

#include <cstdint>

#include "GameOptions/GameOptionsRegistry.h"

// The race car's tunables as tests register them: a set a car drives laps
// with, and setters that add an option the first time.
namespace cartestoptions {

inline void SetInt(const char* name, int32_t value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetInt(name, value)) {
        registry.AddInt(name, value);
    }
}

inline void SetFloat(const char* name, float value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetFloat(name, value)) {
        registry.AddFloat(name, value);
    }
}

inline void SetBool(const char* name, bool value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetBool(name, value)) {
        registry.AddBool(name, value);
    }
}

// Handling a car laps every fixture track with at full throttle: the values
// of the sample options (tools/mkdata/data/options.json).
inline void SetDrivable()
{
    SetBool("Override Rivozer", true);
    SetInt("Max_Speed", 1500);
    SetFloat("Acceleration", 800.0f);
    SetFloat("Turn Radius", 12.0f);
    SetFloat("Track_Magnetization_Base", 1000.0f);
    SetFloat("Deceleration", 600.0f);
    SetFloat("CrashThreshold", 0.9f);
    SetFloat("MinimumCollisionSpeed", 0.25f);
    SetFloat("CollisionDelay", 0.5f);
    SetInt("SlideDeceleration", 400);
    SetInt("CrashDeceleration", 800);
    SetFloat("CrashSpeed", 0.5f);
    SetFloat("Wider Road Drift", 2.0f);
    SetInt("Nitro Boost Amt", 500);
    SetInt("Total Fuel", 100);
    SetInt("Nitro Boost Min Time", 1000);
    SetInt("Nitro Boost Cooldown Time", 2000);
    SetInt("Nitro Boost Refill Rate", 25);
    SetInt("Fuel Burn Rate", 20);
    SetFloat("Nitro Acceleration", 2.0f);
    SetInt("Drift_Look_Ahead", 10);
    SetBool("Use Speed Guide", true);
}

}  // namespace cartestoptions
