#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/engine/LinearFade.h"
#include "aulo/engine/ReverbHQPreset.h"
#include "aulo/engine/ReverbHQPresetBank.h"

namespace aulo {

// The reverb's processing core: an input low-pass, a pre-delay, four early
// reflection lines and a late section of four damped feedback lines with
// all-pass diffusion and a 4 x 4 mixing matrix, all in integer fixed point on
// power-of-two rings addressed by one shared counter. The fourteen float
// parameters move over a transition time (fades stepped by the blocks);
// coefficients are recomputed only while a fade runs.
//
// Threads: Process runs on the output thread; ApplyPreset on the game's. The
// mutex covers the fades and the coefficient computation; the per-frame loop
// reads coefficients that only Update writes, on the output thread.
class ReverbHQC {
public:
    // The coefficients the per-frame loop reads (Q formats in the names).
    struct Coefficients {
        int32_t inputLowPassQ14 = 0;
        int32_t reflectionsDelay = 0;
        int32_t lateTaps[4] = {};
        int32_t reflectionsGainQ12 = 0;
        int32_t earlyGainsQ14[4] = {};
        int32_t earlyDelays[4] = {};
        int32_t lateGainQ12 = 0;
        int32_t densityGainQ14 = 0;
        int32_t allPassQ12 = 0;
        int32_t mixingQ11 = 0;
        int32_t allPassGainsQ12[4] = {};
        int32_t allPassDelays[4] = {};
        int32_t lateLineGainsQ12[4] = {};
        int32_t lateLineDelays[4] = {};
        int32_t dampingQ12[4] = {};
        int32_t dryGainQ12 = 0;
        int32_t wetGainQ12 = 0;
    };

    ReverbHQC();
    ~ReverbHQC();
    ReverbHQC(const ReverbHQC&) = delete;
    ReverbHQC& operator=(const ReverbHQC&) = delete;

    // Stores the rate; false unless two channels and flag 0. The delay memory
    // is allocated once, at the first Init that accepts; a later rate keeps
    // the lines (they are sized for the first) but recomputes coefficients.
    bool Init(float sampleRate, int channels, int flag);
    // `input` and `output` are interleaved stereo blocks of `frames` frames;
    // output receives the dry input and the reverb at their gains. Without
    // delay memory the output is silent. Intermediates are 64-bit and every
    // stored value saturates to 32 bits, so a loud bus cannot wrap.
    void Process(const int32_t* input, int32_t* output, int frames);
    // A nonzero flag keeps the effect alive (level 2.0) and answers true;
    // otherwise true while the activity level is above 0.
    bool IsActive(int flag);
    void Release() {}

    // Starts the fades towards `preset` over `time` seconds (at once when
    // time <= 0). Density moves no faster than 1 per 50 s and the two delays
    // no faster than 1 s per 200 s, so that the lines do not click.
    void ApplyPreset(const ReverbHQPreset& preset, float time);
    // Advances the fades by `dt` seconds and recomputes the coefficients
    // while any of the four slow fades runs.
    void Update(float dt);

    ReverbHQPresetBank& GetBank() { return mBank; }
    const Coefficients& GetCoefficients() const { return mCoefficients; }
    float GetSampleRate() const { return mSampleRate; }
    float GetActivityLevel() const { return mActivity; }

private:
    enum Parameter {
        kDensity,
        kDiffusion,
        kGainHF,
        kHFReference,
        kDecayTime,
        kDecayHFRatio,
        kAirAbsorptionGainHF,
        kGain,
        kReflectionsGain,
        kReflectionsDelay,
        kLateGain,
        kLateDelay,
        kDryGain,
        kWetGain,
        kParameterCount
    };

    struct Line {
        int32_t* data = nullptr;
        uint32_t mask = 0;
    };

    bool AllocateLines();
    void ComputeCoefficients();

    int32_t* mMemory = nullptr;
    uint32_t mMemorySize = 0;
    Line mMain;
    Line mEarly[4];
    Line mAllPass[4];
    Line mLate[4];
    int32_t mLowPass1 = 0;
    int32_t mLowPass2 = 0;
    int32_t mDamping[4] = {};
    uint32_t mCounter = 0;
    Coefficients mCoefficients;
    float mSampleRate = -1.0f;
    float mActivity = 0.0f;
    bool mStale = true;  // the rate changed since the coefficients were made
    LinearFade mFades[kParameterCount];
    ReverbHQPresetBank mBank;
    Mutex mMutex;
};

}  // namespace aulo
