#pragma once

#include <cstdint>

#include "aulo/engine/CustomDSP.h"

namespace aulo {

class ReverbHQC;
struct ReverbHQPreset;

// The reverb a bus effect slot holds ("AUX1" or "AUX2" through
// MiniBusManager::SetBusDSP): a thin owner of its processing core
// (ReverbHQC), which it forwards to. If the core could not be made, the
// reverb does nothing and every query answers false.
class ReverbHQ : public CustomDSP {
public:
    ReverbHQ();
    ~ReverbHQ() override;
    ReverbHQ(const ReverbHQ&) = delete;
    ReverbHQ& operator=(const ReverbHQ&) = delete;

    // Interleaved stereo 32-bit blocks; see ReverbHQC::Process.
    void Process(const int32_t* input, int32_t* output, int frames) override;
    // Keeps the rate as every effect does, then initialises the core.
    bool Init(float sampleRate, int channels, int flag) override;
    bool IsActive(int flag) override;

    // Replaces the preset bank with the ".fxb" file `fileName`.
    bool LoadBank(const char* fileName);
    // Moves to the bank's preset `name` over `time` seconds; a name not in
    // the bank moves to the default preset and answers false.
    bool SelectPreset(const char* name, float time);
    // Moves to `preset` over `time` seconds; false without a core.
    bool ApplyPreset(const ReverbHQPreset& preset, float time);

    // The core, or null when it could not be made.
    ReverbHQC* GetCore() const { return mCore; }

private:
    ReverbHQC* mCore;
};

}  // namespace aulo
