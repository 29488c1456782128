#pragma once

// A car's effects: tire dust and skid streaks while it drifts, sparks on a
// wall, two exhaust flames during nitro and the start boost, and the larger
// flame of the quick-time boost. Until the effect objects land they switch
// flags only; the car asks for them all the same.
class CarEffects {
public:
    void StartNitroFlames() { m_flamesOn = true; }
    void StopNitroFlames() { m_flamesOn = false; }
    bool AreNitroFlamesOn() const { return m_flamesOn; }
    void StartQteBoostFlame() { m_stuntFlameOn = true; }
    void StopQteBoostFlame() { m_stuntFlameOn = false; }
    bool IsQteBoostFlameOn() const { return m_stuntFlameOn; }
    // Sparks on the wall side that was hit.
    void PlayWallSparks(bool /*rightSide*/) {}
    void StopAll()
    {
        m_flamesOn = false;
        m_stuntFlameOn = false;
    }

private:
    bool m_flamesOn = false;
    bool m_stuntFlameOn = false;
};
