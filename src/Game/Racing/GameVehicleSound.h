#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Game/Racing/AuloSoundPlugin.h"
#include "aulo/vs/EngineInputs.h"

namespace aulo::vs {
class VehicleSounds;
}

// The record a car hands its engine sound every step: engine speed, gear
// (the "running" field: 0 when the sound is made, 1 once it plays), the
// listener, and the car's position, velocity and direction.
using VehicleEngineInputs = aulo::vs::EngineInputs;

// A vehicle's engine sound: the audio engine's vehicle-sound plug-in, mixed
// on its own thread from a vehicle-sound package. Every call comes from the
// main thread. The last one to go releases the plug-ins' shared buffers.
class GameVehicleSound : public AuloSoundPlugin {
public:
    // The plug-in's states as the car tests them.
    static constexpr int32_t kStatePlaying = 2;

    GameVehicleSound(const char* packageFile, const char* configuration);
    ~GameVehicleSound() override;

    void Start();
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void SetVolume(float volume) override;
    bool IsReady() const override { return m_ready; }
    const std::string& GetTypeName() const override;
    aulo::MinibusDataGeneratorInterface* GetDataGenerator() override;

    void SetVolumeAndStore(float volume);
    float GetVolume() const { return m_volume; }
    void SetEngineInputs(const VehicleEngineInputs& inputs);
    // 0 not initialised, 1 starting, 2 playing, 3 pause requested, 4 paused,
    // 5 stop requested, 6 stopped or no plug-in.
    int32_t GetState() const;

    // How many exist.
    static int32_t GetLiveCount();

private:
    std::unique_ptr<aulo::vs::VehicleSounds> m_plugin;
    bool m_ready = false;
    float m_volume = 0.0f;
};
