// The car's effects: dust, streaks, sparks and flames, built with the car
// and driven by its steering every sub-step.
#include "Game/Game.h"
#include "Game/Racing/Car.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"

namespace careffects {

// Steering angles (as the handling stores them) from which the car drifts:
// dust and marks above the first, the marks end below the second.
constexpr float kDriftAngle = 0.4f;
constexpr float kMarksEndAngle = 0.2f;

}  // namespace careffects

void Car::CreateEffects()
{
    tessel::scene::ISceneNode* model = GetSceneNode();
    if (model == nullptr) {
        return;
    }
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    tessel::video::IVideoDriver* driver = sceneManager != nullptr ? sceneManager->getVideoDriver() : nullptr;
    if (driver == nullptr && game != nullptr) {
        driver = game->GetVideoDriver();
    }
    tessel::scene::ISceneNode* tires[4] = {};
    for (int i = 0; i < 4; ++i) {
        // A missing tire was reported when the car was built.
        tires[i] = model->getSceneNodeFromName(CarEffects::kTireNodes[i]).get();
    }
    m_effects.CreateTireDust(sceneManager, driver, tires);
    m_effects.CreateSkidStreaks(sceneManager, driver, tires);
    m_effects.CreateSparks(sceneManager, model);
    m_effects.CreateBoostFlames(sceneManager, model);
}

void Car::UpdateEffects(float milliseconds)
{
    if (m_effectsDisabled) {
        return;
    }
    m_effects.AdvanceTimers(milliseconds * 0.001f);
    if (m_steeringAngle > careffects::kDriftAngle && !m_inTrackAnimation) {
        m_effects.StartDust();
        m_effects.StartSkidStreaks();
    } else {
        m_effects.StopDust();
    }
    if (m_steeringAngle < careffects::kMarksEndAngle || m_inTrackAnimation) {
        m_effects.StopSkidStreaks();
    }
}

void Car::StopGroundEffects()
{
    m_effects.StopSkidStreaks();
    m_effects.StopDust();
}

void Car::StopAllEffects()
{
    m_effects.StopAll();
}
