#pragma once

#include <cstdint>
#include <vector>

class RacePath;
class TrackNPCCar;

// The three character vehicles that drive round the player's track while
// it is built ("char_KORVALE_low.bdae", "char_BRUNDT_low.bdae" and
// "char_VITTORAN_low.bdae"), on the data manager's first race path, through
// the stunts of its pieces. A race hides them and scatters them.
class TrackNPCFleet {
public:
    static constexpr int32_t kVehicleCount = 3;
    static constexpr const char* kModels[kVehicleCount] = {"char_KORVALE_low.bdae", "char_BRUNDT_low.bdae",
                                                           "char_VITTORAN_low.bdae"};
    // The longest simulation step, in milliseconds.
    static constexpr float kMaxStep = 16.666668f;

    static TrackNPCFleet* GetInstance();
    static void DestroyInstance();

    TrackNPCFleet();
    ~TrackNPCFleet();
    TrackNPCFleet(const TrackNPCFleet&) = delete;
    TrackNPCFleet& operator=(const TrackNPCFleet&) = delete;

    // Makes and places the vehicles the first time, shows them after.
    void Create();
    // Every vehicle at a random waypoint of the first path, one step run.
    void ResetOnPath();
    void ResetOnPaths() { ResetOnPath(); }
    // A race starts: out of their stunts, hidden and scattered.
    void PlaceOnPath();
    void ShowAll();
    // One frame of the track-building state, `milliseconds` long.
    void Update(float milliseconds);
    void UpdateAll(float milliseconds) { Update(milliseconds); }
    // One simulation step of one vehicle.
    void StepVehicle(TrackNPCCar& vehicle, float milliseconds);
    void DeleteAll();
    void PauseSounds();
    void ResumeSounds();

    const std::vector<TrackNPCCar*>& GetVehicles() const { return m_vehicles; }

private:
    // The data manager's first race path when a vehicle can drive on it;
    // otherwise null, reported once until the track has one again.
    RacePath* UsableFirstPath();

    std::vector<TrackNPCCar*> m_vehicles;
    // Walked by show, hide, pause and resume; nothing fills it.
    std::vector<TrackNPCCar*> m_others;
    TrackNPCCar* m_lastCreated = nullptr;
    // The vehicles stand on the current track's path.
    bool m_placed = false;
    bool m_reportedNoPath = false;
};
