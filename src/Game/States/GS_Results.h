#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"

// The results of a race, pushed over the race when it is over. Until the
// results screen lands it shows nothing: it records what the race handed
// it (a trace line), then leaves on its first update and asks the race
// below for a replay.
class GS_Results : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 9;

    GS_Results(bool won, int32_t raceTime, int32_t bestTime, int32_t hits, int32_t tricks, int32_t xpEarned);
    ~GS_Results() override;

    bool IsType(int stateType) override;
    void Update(int64_t dt) override;

    bool IsWon() const { return m_won; }
    int32_t GetRaceTime() const { return m_raceTime; }
    int32_t GetBestTime() const { return m_bestTime; }
    int32_t GetHits() const { return m_hits; }
    int32_t GetTricks() const { return m_tricks; }
    int32_t GetXPEarned() const { return m_xpEarned; }

private:
    bool m_won;
    int32_t m_raceTime;
    int32_t m_bestTime;
    int32_t m_hits;
    int32_t m_tricks;
    int32_t m_xpEarned;
    bool m_closed = false;
};
