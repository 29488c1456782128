// The car's engine sound, its tire-scrub loop and its one-shot sounds.
#include <cstdint>
#include <memory>

#include "Game/Racing/Car.h"
#include "Game/Racing/GameVehicleSound.h"
#include "GameOptions/GameOptions.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/Emitter3DParams.h"
#include "tessel/core/tessel_math.h"

namespace carsound {

// Every car plays the same vehicle-sound package.
constexpr const char* kEnginePackage = "Korvale.alvs";
constexpr const char* kEngineConfiguration = "Configuration0";
// The name the car's engine sound is registered under with the sound manager.
constexpr const char* kEnginePluginName = "Engines";
constexpr const char* kTireScrubEvent = "ev_tire_scrub_loop";
constexpr float kReferenceDistance = 20.0f;
constexpr float kRolloff = 1.0f;
constexpr float kConeDegrees = 360.0f;

// The 3D values of the car's own emitters; the maximum distance is read at
// every use.
aulo::Emitter3DParams Car3DParams()
{
    aulo::Emitter3DParams params;
    params.positioning = aulo::Emitter3DParams::kWorld;
    params.maxDistance = GameOptions::GetFloat("Sound_Vehicle3DMaxDistance");
    params.referenceDistance = kReferenceDistance;
    params.rolloff = kRolloff;
    params.innerConeDegrees = kConeDegrees;
    params.outerConeDegrees = kConeDegrees;
    params.outerConeGain = 0.0f;
    return params;
}

// The options hold the scrub angles as if in degrees, yet the steering angle
// they are compared with is stored in degrees too: the conversion is applied
// all the same, and the sample values are chosen with that in mind.
float ScrubThreshold(const char* option)
{
    return GameOptions::GetFloat(option) * tessel::core::PI / 180.0f;
}

void CopyVector(float out[3], const tessel::core::vector3df& v)
{
    out[0] = v.X;
    out[1] = v.Y;
    out[2] = v.Z;
}

}  // namespace carsound

void Car::InitVehicleSound()
{
    if (!GameOptions::GetBool("Sound_Enabled")) {
        // One made before sound was switched off leaves the mixer before it
        // goes.
        if (m_engineSound) {
            ReleaseVehicleSound();
        }
        return;
    }
    ReleaseVehicleSound();
    auto sound = std::make_unique<GameVehicleSound>(carsound::kEnginePackage, carsound::kEngineConfiguration);
    if (!sound->IsReady()) {
        return;
    }
    AuloSoundManager* manager = AuloSoundManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    m_engineSound = std::move(sound);
    manager->RegisterSoundPlugin(m_engineSound.get(), carsound::kEnginePluginName);
    m_engineSound->SetVolumeAndStore(GameOptions::GetFloat("Sound_VehicleEngineVolume"));
    m_engineSound->Start();
    m_engineInputs.gear = 0;
    m_engineInputs.rpm = static_cast<int32_t>(GameOptions::GetFloat("Sound_VehicleEngineMinIdleRPMSpeed"));
    m_engineSound->SetEngineInputs(m_engineInputs);
}

void Car::UpdateVehicleSound(float milliseconds, const tessel::core::vector3df& listener)
{
    tessel::core::vector3df direction = m_heading;
    direction.normalize();

    if (m_engineSound) {
        carsound::CopyVector(m_engineInputs.vehiclePosition, m_position);
        // The record's second vehicle vector carries where the car points.
        carsound::CopyVector(m_engineInputs.vehicleVelocity, direction);
        carsound::CopyVector(m_engineInputs.listenerPosition, listener);
        carsound::CopyVector(m_engineInputs.listenerVelocity, tessel::core::vector3df(0.0f, 0.0f, 0.0f));
        if (m_engineSound->GetState() == GameVehicleSound::kStatePlaying) {
            m_engineInputs.gear = 1;
            m_engineInputs.rpm =
                static_cast<int32_t>(GameOptions::GetFloat("Sound_VehicleEngineRPMSpeedFactor") * m_speed +
                                     GameOptions::GetFloat("Sound_VehicleEngineMinIdleRPMSpeed"));
        }
        m_engineSound->SetEngineInputs(m_engineInputs);
    }

    const float start = carsound::ScrubThreshold("Sound_TireScrubStartAngle");
    const float stop = carsound::ScrubThreshold("Sound_TireScrubStopAngle");
    bool startWanted = false;
    if (m_speed <= 0.0f || stop > m_steeringAngle || m_inTrackAnimation) {
        StopTireScrubSound(true);
    } else if (start < m_steeringAngle) {
        startWanted = true;
    }

    if (IsTireScrubPlaying()) {
        m_tireScrubMinTimeLeft -= milliseconds;
        if (m_tireScrubStopRequested && m_tireScrubMinTimeLeft <= 0.0f) {
            // The stop that waited for the minimum time fades out; a scrub
            // already fading is left to end (an immediate stop here would cut
            // every fade short).
            if (!m_tireScrubFading) {
                StopTireScrubSound(true);
            }
            startWanted = false;
        } else if (aulo::AuloEngine* engine = aulo::AuloEngine::GetInstance()) {
            engine->SetPosition(m_tireScrub, m_position.X, m_position.Y, m_position.Z);
            engine->SetVelocity(m_tireScrub, direction.X, direction.Y, direction.Z);
        }
    }

    if (startWanted) {
        StartTireScrubSound();
    }
}

void Car::ReleaseVehicleSound()
{
    StopTireScrubSound(false);
    if (!m_engineSound) {
        return;
    }
    if (m_engineSound->GetState() == GameVehicleSound::kStatePlaying) {
        m_engineSound->Pause();
    }
    m_engineSound->Stop();
    // The mixer lets go of the plug-in before it is deleted.
    if (AuloSoundManager* manager = AuloSoundManager::GetInstance()) {
        manager->UnregisterSoundPlugin(m_engineSound.get());
    }
    m_engineSound.reset();
}

void Car::PauseVehicleSound(bool onlyIfPlaying)
{
    if (!m_engineSound) {
        return;
    }
    if (onlyIfPlaying && m_engineSound->GetState() != GameVehicleSound::kStatePlaying) {
        return;
    }
    m_engineSound->Pause();
}

void Car::ResumeVehicleSound()
{
    if (m_engineSound) {
        m_engineSound->Resume();
    }
}

void Car::StartTireScrubSound()
{
    if (m_speed <= 0.0f) {
        return;
    }
    // A scrub fading out ends on its own: a new one starts beside it.
    if (!IsTireScrubPlaying() || m_tireScrubFading) {
        m_tireScrubFading = false;
        AuloSoundManager* manager = AuloSoundManager::GetInstance();
        if (manager != nullptr) {
            // A label missing from the pack gives an invalid handle, kept like
            // any other: every call on it does nothing.
            m_tireScrub = manager->CreateEmitter(carsound::kTireScrubEvent);
            aulo::AuloEngine* engine = manager->m_engine;
            engine->SetPosition(m_tireScrub, m_position.X, m_position.Y, m_position.Z);
            engine->SetVelocity(m_tireScrub, 0.0f, 0.0f, 0.0f);
            manager->SetEmitter3DParams(m_tireScrub, carsound::Car3DParams());
            engine->SetGain(m_tireScrub, GetSoundVolume());
            engine->PlayWithFade(m_tireScrub, GameOptions::GetFloat("Sound_TireScrubFadeInTime"));
        }
    }
    m_tireScrubMinTimeLeft = GameOptions::GetFloat("Sound_TireScrubMinTime") * 1000.0f;
    m_tireScrubStopRequested = false;
}

void Car::StopTireScrubSound(bool fade)
{
    m_tireScrubStopRequested = true;
    if (fade && m_tireScrubMinTimeLeft > 0.0f) {
        return;
    }
    // A fade under way goes on as it began.
    if (fade && m_tireScrubFading) {
        return;
    }
    const float fadeTime = fade ? GameOptions::GetFloat("Sound_VehicleTireScrubFadetime") : 0.0f;
    m_tireScrubFading = fadeTime > 0.0f;
    if (aulo::AuloEngine* engine = aulo::AuloEngine::GetInstance()) {
        engine->Stop(m_tireScrub, fadeTime);
    }
}

bool Car::IsTireScrubPlaying() const
{
    aulo::AuloEngine* engine = aulo::AuloEngine::GetInstance();
    return engine != nullptr && engine->IsPlaying(m_tireScrub);
}

void Car::PlaySound3D(const char* eventName)
{
    ZKLegacy::Api::frame_trace("Car::PlaySound3D %s", eventName != nullptr ? eventName : "");
    AuloSoundManager* manager = AuloSoundManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    manager->PlayWith3DParams(eventName, m_position.X, m_position.Y, m_position.Z, carsound::Car3DParams(),
                              GetSoundVolume());
}

float Car::GetSoundVolume() const
{
    return 1.0f;
}
