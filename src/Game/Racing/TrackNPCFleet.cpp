// The character vehicles that drive round the track being built.
#include "Game/Racing/TrackNPCFleet.h"

#include "Game/Racing/TrackNPCCar.h"

namespace {

TrackNPCFleet* sFleet = nullptr;

}  // namespace

TrackNPCFleet* TrackNPCFleet::GetInstance()
{
    if (sFleet == nullptr) {
        sFleet = new TrackNPCFleet();
    }
    return sFleet;
}

void TrackNPCFleet::DestroyInstance()
{
    delete sFleet;
    sFleet = nullptr;
}

TrackNPCFleet::TrackNPCFleet() = default;

TrackNPCFleet::~TrackNPCFleet()
{
    DeleteAll();
}

void TrackNPCFleet::Create() {}

void TrackNPCFleet::ResetOnPath() {}

void TrackNPCFleet::PlaceOnPath() {}

void TrackNPCFleet::ShowAll() {}

void TrackNPCFleet::Update(float /*milliseconds*/) {}

void TrackNPCFleet::StepVehicle(TrackNPCCar& /*vehicle*/, float /*milliseconds*/) {}

void TrackNPCFleet::DeleteAll()
{
    for (TrackNPCCar* vehicle : m_vehicles) {
        delete vehicle;
    }
    m_vehicles.clear();
    m_lastCreated = nullptr;
}

void TrackNPCFleet::PauseSounds() {}

void TrackNPCFleet::ResumeSounds() {}
