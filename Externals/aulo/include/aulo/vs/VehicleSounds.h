#pragma once

#include <cstdint>

#include "aulo/engine/MinibusDataGeneratorInterface.h"
#include "aulo/vs/EngineInputs.h"
#include "aulo/vs/VSLoadOptions.h"

namespace aulo {
struct Emitter3DMotion;
struct Emitter3DParams;
struct Listener3DParams;
}  // namespace aulo

namespace aulo::vs {

class VehicleSoundsInternal;

// The engine sound of one vehicle, as the game sees it: a data generator to
// attach to a bus. The owner keeps it only when Init succeeded, feeds it the
// engine inputs once per frame, and calls ReleaseSharedResources after the
// last one is destroyed.
class VehicleSounds : public MinibusDataGeneratorInterface {
public:
    // The reported state when the plug-in could not be made.
    static constexpr int32_t kNoPlugin = 6;

    VehicleSounds();
    ~VehicleSounds() override;
    VehicleSounds(const VehicleSounds&) = delete;
    VehicleSounds& operator=(const VehicleSounds&) = delete;

    void GetData(int32_t* buffer, int frames, int sampleRate) override;

    virtual void GetEmitterParams(Emitter3DParams* out);
    virtual void GetListener(Listener3DParams* out);
    virtual void GetEmitterMotion(Emitter3DMotion* out);
    virtual void SetEmitterParams(const Emitter3DParams* params);
    virtual void SetListener(const Listener3DParams* listener);
    virtual void SetEmitterMotion(const Emitter3DMotion* motion);

    // Loads the configuration of the package and starts the update thread;
    // false when the path or name is too long, the package is refused or
    // the thread cannot start.
    bool Init(const char* path, const char* configuration, const Emitter3DParams* emitter = nullptr,
              const Listener3DParams* listener = nullptr, const Emitter3DMotion* motion = nullptr,
              const VSLoadOptions* options = nullptr);
    void Start(bool playStartup);
    void Stop();
    void Pause();
    void Resume();
    void SetVolume(float volume);
    int32_t GetState();
    int32_t SetEngineInputs(const EngineInputs& inputs);

    // Switches the spatialised output of every vehicle on or off.
    static void SetGlobalFlag(uint8_t flag);
    static void ReleaseSharedResources();

    // The plug-in itself (null when it could not be made).
    VehicleSoundsInternal* GetInternal() const { return mInternal; }

private:
    VehicleSoundsInternal* mInternal;
};

}  // namespace aulo::vs
