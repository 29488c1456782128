#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/engine/LinearFade.h"

namespace aulo {

class CustomDSP;

// One auxiliary bus of the minibus mixer: its input passes at the dry volume
// and through an optional effect at the wet volume; both volumes fade.
class MiniAuxBus {
public:
    enum Volume { kDryVolume = 0, kWetVolume = 1 };

    MiniAuxBus();
    virtual ~MiniAuxBus();
    MiniAuxBus(const MiniAuxBus&) = delete;
    MiniAuxBus& operator=(const MiniAuxBus&) = delete;

    // Installs `effect` (initialised at the effect rate; when that fails
    // nothing changes) or, with null, removes the current one. The previous
    // effect gets Release.
    void SetDSP(CustomDSP* effect);
    CustomDSP* GetDSP();

    // Restarts the dry or wet fade from where it stands to `target` over
    // `seconds`; the volume follows at the next Update.
    void SetVolume(int which, float target, float seconds);
    // Advances both fades by `seconds`.
    void Update(float seconds);
    // Adds `input` at the dry volume and the effect's output at the wet
    // volume to `output`.
    void Mix(const int32_t* input, int32_t* output, int frames);

    int GetDryVolume();
    int GetWetVolume();

    // The rate effects are initialised with, and the wet buffer both buses
    // share (freed when the mixer goes).
    static void SetEffectSampleRate(int rate);
    static void FreeSharedBuffers();

private:
    static LinearFade StillAt(float value);

    int mDryVolume = 16384;
    int mWetVolume = 0;
    // Both fades start "running" so that the first Update settles the
    // volumes at their values (full dry, no wet).
    LinearFade mDryFade = StillAt(1.0f);
    LinearFade mWetFade = StillAt(0.0f);
    Mutex mMutex;
    CustomDSP* mEffect = nullptr;
    bool mEffectEnabled = false;
};

}  // namespace aulo
