#pragma once

#include <cstdint>

// The race HUD. Until the HUD lands it draws nothing; its making, deletion
// and updates leave trace lines.
class PlayerHUD {
public:
    // The manager, made on first use.
    static PlayerHUD* GetInstance();
    static void DestroyInstance();
    PlayerHUD();
    ~PlayerHUD();

    PlayerHUD(const PlayerHUD&) = delete;
    PlayerHUD& operator=(const PlayerHUD&) = delete;
    // Makes the HUD when there is none.
    static PlayerHUD* CreateInstance();
    void Update(int64_t dt);
    // Hides the town HUD's money bar and level gauge.
    void HideAll();
    // The fuel the HUD shows.
    double GetFuel() const { return m_fuel; }
    void SetFuel(double fuel) { m_fuel = fuel; }

private:
    double m_fuel = 0.0;
};
