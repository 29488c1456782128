#pragma once

// A race state for tests: the derived races' place taken by a small
// subclass that lets a test hold the screen, put a car in, and count the
// hooks the race calls.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/GameUtils.h"
#include "Game/Racing/Car.h"
#include "Game/States/GS_RaceState.h"
#include "StuntFixture.h"
#include "ZKLegacy/Commons.h"

namespace racestateprobe {

class RaceProbe : public GS_RaceState {
public:
    using GS_RaceState::m_accelerateThisStep;
    using GS_RaceState::m_confettiPlaying;
    using GS_RaceState::m_finished;
    using GS_RaceState::m_finishPending;
    using GS_RaceState::m_firstFrameDone;
    using GS_RaceState::m_playerCar;
    using GS_RaceState::m_sceneManager;

    void ReadTouchInput(bool& touching, bool& tap, tessel::core::vector3df& groundPoint, TouchGesture& gesture,
                        Car* car) override
    {
        GS_RaceState::ReadTouchInput(touching, tap, groundPoint, gesture, car);
        touching = touching || holding;
        raceTimes.push_back(car->GetRaceTime());
    }
    void OnSetupRace() override { ZKLegacy::Api::debug_out("probe OnSetupRace"); }
    void OnRacePathsBuilt() override { ZKLegacy::Api::debug_out("probe OnRacePathsBuilt"); }
    void OnFinishDetected() override { ++finishDetected; }
    void OnRaceFinished() override
    {
        ++raceFinished;
        GS_RaceState::OnRaceFinished();
    }

    // The sub-steps run since the last call, in milliseconds, read from the
    // race time the car gains in each.
    std::vector<float> TakeSubSteps()
    {
        std::vector<float> steps;
        if (!raceTimes.empty()) {
            raceTimes.push_back(m_playerCar->GetRaceTime());
            for (size_t i = 1; i < raceTimes.size(); ++i) {
                steps.push_back((raceTimes[i] - raceTimes[i - 1]) * 1000.0f);
            }
        }
        raceTimes.clear();
        return steps;
    }

    bool holding = false;
    int finishDetected = 0;
    int raceFinished = 0;
    std::vector<float> raceTimes;
};

// The stunt fixture's track and kit car, with the probe racing on it.
class RaceStateTestBase : public stuntfixture::StuntTest {
protected:
    void SetUp() override
    {
        stuntfixture::StuntTest::SetUp();
        BuildStuntTrack();
    }
    void TearDown() override
    {
        m_race.reset();
        stuntfixture::StuntTest::TearDown();
    }

    // A modelled car on the first path at `waypoint`, the probe's player car.
    Car* PutCar(int32_t waypoint, float speed)
    {
        CarSetup setup;
        setup.model = GameUtils::LoadNamedScene(stuntfixture::kCarFile, m_sceneManager.get());
        setup.name = stuntfixture::kCarFile;
        auto car = std::make_unique<Car>(std::move(setup));
        car->SetMaxSpeed(1600.0f);
        car->SetPathId(m_path->GetId());
        car->SetWaypointIndex(waypoint);
        car->SetLaneOffset(0.0f);
        car->SetSimPosition(m_path->GetWaypoint(waypoint));
        car->SetFrame(m_path->GetDirection(waypoint));
        car->SetSpeed(speed);
        m_race->m_playerCar = std::move(car);
        m_race->m_sceneManager = m_sceneManager.get();
        return m_race->m_playerCar.get();
    }

    std::unique_ptr<RaceProbe> m_race = std::make_unique<RaceProbe>();
};

}  // namespace racestateprobe
