// The character vehicles of the track-building state.
#include "Game/Racing/TrackNPCCar.h"

#include "Game/Racing/QuickTimeEvent.h"
#include "tessel/scene/ISceneNode.h"

TrackNPCCar::TrackNPCCar(CarSetup setup) : Car(std::move(setup)) {}

TrackNPCCar::~TrackNPCCar() = default;

void TrackNPCCar::Update(const CarStepInputs& inputs)
{
    Car::Update(inputs);
}

void TrackNPCCar::OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount)
{
    Car::OnWallHit(rightSide, wallDirection, amount);
}

void TrackNPCCar::HandleInput(bool& accelerate, bool& decided, const tessel::core::vector3df& /*touchPoint*/,
                              TouchGesture& /*gesture*/, TouchTracker* /*tracker*/)
{
    accelerate = DecideNitroAndAccelerate();
    decided = true;
}

bool TrackNPCCar::DecideNitroAndAccelerate()
{
    return true;
}

float TrackNPCCar::GetSoundVolume() const
{
    return 1.0f;
}

void TrackNPCCar::StartTireScrubSound() {}

void TrackNPCCar::ApplyProfileStats()
{
    ApplyCharacterStats();
}

void TrackNPCCar::UpdateSpeedGuide(const SpeedGuideInputs& inputs)
{
    UpdateGuideHidden(inputs);
}

std::unique_ptr<QuickTimeEvent> TrackNPCCar::CreateQuickTimeEvent()
{
    return std::make_unique<NPC_QTE>(this);
}
