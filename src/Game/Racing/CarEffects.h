#pragma once

// A car's effects: tire dust and streaks, wall sparks, the exhaust flames of
// nitro and the start boost, and the quick-time boost's flame. Until the
// effects land they switch nothing; the car asks for them all the same.
class CarEffects {
public:
    void ShowFlames() { m_flamesOn = true; }
    void HideFlames() { m_flamesOn = false; }
    bool AreFlamesOn() const { return m_flamesOn; }
    void ShowStuntFlame() { m_stuntFlameOn = true; }
    void HideStuntFlame() { m_stuntFlameOn = false; }
    bool IsStuntFlameOn() const { return m_stuntFlameOn; }
    // Sparks on the wall side that was hit.
    void PlaySparks(bool /*rightSide*/) {}
    void StopAll()
    {
        m_flamesOn = false;
        m_stuntFlameOn = false;
    }

private:
    bool m_flamesOn = false;
    bool m_stuntFlameOn = false;
};
