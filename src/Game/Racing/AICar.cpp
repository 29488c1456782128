// The rival car of a rival race.
#include "Game/Racing/AICar.h"

#include "Game/Racing/QuickTimeEvent.h"
#include "tessel/scene/ISceneNode.h"

std::string CharacterNameOfModel(const std::string& modelName)
{
    constexpr size_t kPrefix = 5;  // "char_"
    if (modelName.size() <= kPrefix) {
        return std::string();
    }
    const size_t end = modelName.find('_', kPrefix);
    return modelName.substr(kPrefix, end == std::string::npos ? std::string::npos : end - kPrefix);
}

AICar::AICar(CarSetup setup) : Car(std::move(setup)) {}

AICar::~AICar() = default;

void AICar::Update(const CarStepInputs& inputs)
{
    Car::Update(inputs);
}

void AICar::OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount)
{
    Car::OnWallHit(rightSide, wallDirection, amount);
}

void AICar::HandleInput(bool& accelerate, bool& decided, const tessel::core::vector3df& /*touchPoint*/,
                        TouchGesture& /*gesture*/, TouchTracker* /*tracker*/)
{
    accelerate = false;
    decided = true;
}

float AICar::GetSoundVolume() const
{
    return 1.0f;
}

void AICar::ApplyProfileStats()
{
    ApplyCharacterStats();
}

void AICar::UpdateSpeedGuide(const SpeedGuideInputs& inputs)
{
    UpdateGuideHidden(inputs);
}

std::unique_ptr<QuickTimeEvent> AICar::CreateQuickTimeEvent()
{
    return std::make_unique<AI_QTE>(this);
}
