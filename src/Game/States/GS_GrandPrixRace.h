#pragma once

#include <cstdint>

#include "Game/States/GS_RaceState.h"

// A grand-prix race against the clock: the laps and the target time come
// from the profile's current grand-prix record, and the race is won below
// the target. At the end it plays the win or fail music and pushes the
// results.
class GS_GrandPrixRace : public GS_RaceState {
public:
    static constexpr int32_t kTypeId = 5;

    GS_GrandPrixRace();
    ~GS_GrandPrixRace() override;

    bool IsType(int stateType) override;
    int Create() override;
    void Resume() override;
    bool IsRaceWon() override;
    void OnRaceFinished() override;

    // The profile's grand-prix record (not owned); null before Create.
    uint8_t* GetRecord() const { return m_record; }
    // The record's target time in milliseconds; 0 without a record.
    int32_t GetTargetTime() const;

protected:
    // Takes the profile's current grand-prix record and its laps; without
    // one the failure is reported and the race is asked to quit. Create's
    // part after the race set-up.
    bool TakeCurrentRecord();

private:
    uint8_t* m_record = nullptr;
};
