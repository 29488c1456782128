#pragma once

#include "aulo/vs/VSSound.h"

namespace aulo::vs {

// A looping recording of a layer that covers an RPM range, fading in and
// out at both ends of it and pitched by the engine speed.
class VSLayerSound : public VSSound {
public:
    // The highest pitch a layer sound plays at (Q14): 16 times its own.
    static constexpr int64_t kMaxPitch = int64_t(16) << 14;

    explicit VSLayerSound(const VSLayerSoundRecord& record);

    // Decides the state, gain and pitch from the record's rpm, then renders.
    void Mix(const MixRecord& record) override;
    void GetBufferConfig(int32_t& count, int32_t& bytes) const override;

    // The share of the gain `g` at `rpm` by the fade zones (0 outside the
    // range).
    float GainAt(int32_t rpm, float g) const;
    // The Q14 pitch at `rpm` for the layer's Q14 pitch.
    int32_t PitchAt(int32_t rpm, int32_t layerPitch) const;
    const VSLayerSoundRecord& GetLayerRecord() const { return mLayer; }

private:
    VSLayerSoundRecord mLayer;
};

}  // namespace aulo::vs
