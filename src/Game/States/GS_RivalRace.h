#pragma once

#include <cstdint>
#include <string>

#include "Game/States/GS_RaceState.h"

class AICar;

// A race against one computer-driven rival: the player's car and the rival
// character's car start side by side on the first race path, both stepped by
// the race's own car sub-step, and whoever completes the laps first wins. It
// is also a new player's first race: at tutorial step 1 it plays the intro,
// lays the race paths over the town's own track, and leads the tutorial
// through the race's steps. At the end it pushes the results and plays the
// win or fail music.
class GS_RivalRace : public GS_RaceState {
public:
    static constexpr int32_t kTypeId = 4;
    // The two cars start this far to either side of the path's line.
    static constexpr float kStartSideOffset = 75.0f;

    GS_RivalRace();
    ~GS_RivalRace() override;

    bool IsType(int stateType) override;
    // The race set-up; answers 0, which the stack takes as success.
    int Create() override;
    void Release() override;
    void Resume() override;

    void OnSetupRace() override;
    void OnFinishDetected() override;
    void ReadTouchInput(bool& touching, bool& tap, tessel::core::vector3df& groundPoint, TouchGesture& gesture,
                        Car* car) override;
    bool IsRaceWon() override { return m_won; }
    void OnRaceFinished() override;
    void RestartRace() override;
    void StepFrame(float dt) override;
    void StepCar(float dt) override;
    void PlaceCarOnPath(float dt, RacePath* path, Car* car) override;
    void PlacePlayerCar() override;
    void StopPlayerSounds() override;
    void UpdateLaps(float dt) override;
    // Won unless the rival has crossed the line already.
    void OnPlayerFinishing() override;
    void OnRacePathsBuilt() override;
    void OnGo() override;
    // The rival's sub-steps: the player's split, without the camera.
    virtual void StepRivalCar(float dt);

    // The rival car, or null before the set-up and after Release.
    AICar* GetRival() const;
    // The id the next race path laid over the town's track gets.
    uint16_t GetNextPathId() const { return m_nextPathId; }

    // The file the rival's model is read from: "char_" + name + "_low.bdae".
    static std::string RivalModelFile(const std::string& characterName);

private:
    // Lays a path's first stretch from each chain of track pieces the town
    // holds; empties the race path table when it holds no track.
    void LayPathsOverTownTrack();

    bool m_won = false;
    uint16_t m_nextPathId = 0;
};
