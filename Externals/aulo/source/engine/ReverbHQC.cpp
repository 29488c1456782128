/*
 * A stereo reverb in fixed-point arithmetic on interleaved 32-bit samples. Process sums both
 * inputs, low-passes them into a main delay line and taps that line for two networks: four
 * early-reflection lines, and four late lines with damping, all-pass diffusion and a mixing matrix
 * in their feedback loop. ApplyPreset only sets fades; Update, run at the start of each block,
 * advances them and turns their values into integer coefficients. Both hold the mutex. Init must
 * have allocated the lines before anything but silence comes out.
 */
#include "aulo/engine/ReverbHQC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "aulo/core/ScopedLock.h"

namespace aulo {

namespace {

// Line lengths in seconds: early reflections, all-pass diffusers and the late
// lines (the late ones at density 0; density 1 makes them five times longer).
constexpr double kEarlySeconds[4] = {0.0015, 0.0045, 0.0135, 0.0405};
constexpr double kAllPassSeconds[4] = {0.0151, 0.0167, 0.0183, 0.0200};
constexpr double kLateSeconds[4] = {0.0211, 0.0311, 0.0461, 0.0680};
constexpr double kLateLineFactor = 5.0;  // 1 + 4 x density at density 1

// Sizes are powers of two so that a mask can wrap the index; 67 gives 128. n must not exceed 2^31,
// or p would shift out to 0 and the loop would not end.
uint32_t PowerOfTwoAtLeast(uint32_t n)
{
    uint32_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

// int() of a coefficient: truncates, and saturates what would be undefined
// (NaN, or a value beyond 32 bits).
int32_t CoefficientToInt(double value)
{
    if (value != value) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0) {
        return INT32_MIN;
    }
    return int32_t(value);
}

int32_t Saturate32(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : int32_t(value));
}

// The one-pole coefficient whose gain at the HF reference is g (cw = the
// cosine of the reference's angle).
double OnePoleCoefficient(double g, double cw)
{
    // Solves (1-a)^2 / (1 - 2a cw + a^2) = g for a, so g is the squared magnitude of one pole. Two
    // poles in a row thus have an amplitude of g, while a single pole needs the square of the
    // amplitude wanted. g must be below 1 because of the division.
    const double root = 2.0 * g * (1.0 - cw) - g * g * (1.0 - cw * cw);
    return ((1.0 - g * cw) - std::sqrt(std::max(root, 0.0))) / (1.0 - g);
}

}  // namespace

ReverbHQC::ReverbHQC()
{
    // A time of 0 sets every fade outright, so the parameters hold the default preset before Init.
    ApplyPreset(ReverbHQPreset(), 0.0f);
}

ReverbHQC::~ReverbHQC()
{
    delete[] mMemory;
}

bool ReverbHQC::Init(float sampleRate, int channels, int flag)
{
    mSampleRate = sampleRate;
    // Makes the next Update compute the coefficients even if no fade is running.
    mStale = true;
    if (channels != 2 || flag != 0) {
        return false;
    }
    return mMemory || AllocateLines();
}

bool ReverbHQC::AllocateLines()
{
    const double sr = mSampleRate;
    // Written so that NaN fails too. The upper bound keeps the conversions to int and the sum of
    // the lengths in range.
    if (!(sr > 0.0) || sr > 1.0e6) {
        return false;
    }
    // Room for the furthest late tap: the tap steps add up to (0+1+3+7)/32 = 11/32 of 5 x 0.0211 s
    // at density 1, and 0.2 s covers both preset delays at 0.1 s each. At 44100 Hz that is 10429
    // samples, rounded up to 16384.
    const uint32_t mainLength =
        PowerOfTwoAtLeast(uint32_t(int((kLateLineFactor * 0.0211 * 0.03125 * 11 + 0.2) * sr) + 10));
    uint32_t lengths[13] = {mainLength};
    for (int i = 0; i < 4; ++i) {
        lengths[1 + i] = PowerOfTwoAtLeast(uint32_t(int(sr * kEarlySeconds[i]) + 1));
        lengths[5 + i] = PowerOfTwoAtLeast(uint32_t(int(sr * kAllPassSeconds[i]) + 1));
        lengths[9 + i] = PowerOfTwoAtLeast(uint32_t(int(sr * kLateLineFactor * kLateSeconds[i]) + 1));
    }
    uint32_t total = 0;
    for (uint32_t length : lengths) {
        total += length;
    }
    // One zeroed block serves all 13 lines, so the reverb starts from silence and the destructor
    // has a single array to free.
    mMemory = new (std::nothrow) int32_t[total]();
    if (!mMemory) {
        return false;
    }
    mMemorySize = total;
    Line* lines[13] = {&mMain,       &mEarly[0],   &mEarly[1], &mEarly[2], &mEarly[3], &mAllPass[0], &mAllPass[1],
                       &mAllPass[2], &mAllPass[3], &mLate[0],  &mLate[1],  &mLate[2],  &mLate[3]};
    int32_t* at = mMemory;
    for (int i = 0; i < 13; ++i) {
        lines[i]->data = at;
        lines[i]->mask = lengths[i] - 1;
        at += lengths[i];
    }
    // These delays depend on the sample rate alone, so they are set here and ComputeCoefficients
    // leaves them out.
    for (int i = 0; i < 4; ++i) {
        mCoefficients.earlyDelays[i] = int(kEarlySeconds[i] * sr);
        mCoefficients.allPassDelays[i] = int(kAllPassSeconds[i] * sr);
    }
    return true;
}

void ReverbHQC::ApplyPreset(const ReverbHQPreset& preset, float time)
{
    static_assert(ReverbHQPreset::kFadedCount == kParameterCount);
    const auto values = preset.FadedValues();
    ScopedLock lock(mMutex);
    for (int i = 0; i < kParameterCount; ++i) {
        if (!(time > 0.0f)) {
            mFades[i].Set(values[i]);
            continue;
        }
        const float current = mFades[i].GetValue();
        float duration = time;
        if (i == kDensity) {
            // Density and the two delays move the read positions, which bends the pitch, so large
            // changes are slowed down. Density going from 0 to 1 takes at least 50 s, in which the
            // longest late line grows by 0.272 s; a delay change of 0.02 s takes at least 4 s.
            duration = std::max(time, 50.0f * std::fabs(values[i] - current));
        } else if (i == kReflectionsDelay || i == kLateDelay) {
            duration = std::max(time, 200.0f * std::fabs(values[i] - current));
        }
        mFades[i].Start(current, values[i], duration);
    }
}

void ReverbHQC::Update(float dt)
{
    ScopedLock lock(mMutex);
    // Without a usable rate the stale flag stays set, and dt, which Process gets by dividing by
    // that rate, never reaches the fades.
    if (!(mSampleRate > 0.0f)) {
        return;
    }
    if (mFades[kDensity].IsFinished() && mFades[kDiffusion].IsFinished() && mFades[kReflectionsDelay].IsFinished() &&
        mFades[kLateDelay].IsFinished()) {
        if (mStale) {
            ComputeCoefficients();
        }
        return;
    }
    for (LinearFade& fade : mFades) {
        fade.Advance(dt);
    }
    ComputeCoefficients();
}

void ReverbHQC::ComputeCoefficients()
{
    mStale = false;
    double p[kParameterCount];
    for (int i = 0; i < kParameterCount; ++i) {
        p[i] = mFades[i].GetValue();
    }
    const double sr = mSampleRate;
    const double density = p[kDensity];
    const double diffusion = p[kDiffusion];
    const double decay = p[kDecayTime];
    const double gain = p[kGain];
    const double lateDelay = p[kLateDelay];
    Coefficients& k = mCoefficients;

    const double cw = std::cos(2.0 * M_PI * p[kHFReference] / sr);
    double g = std::max(p[kGainHF], 0.0001);
    // Process runs this pole twice, so g is the amplitude of the pair. Near 1 the coefficient is
    // 0, which passes the input unchanged and avoids dividing by 1 - g.
    k.inputLowPassQ14 = g < 0.9999 ? CoefficientToInt(OnePoleCoefficient(g, cw) * 16384.0) : 0;

    // Delays in samples are float products, as the parameters are floats:
    // 0.02 s at 44100 Hz is 882 samples, not the 881 of the double nearest
    // 0.02f.
    const float srf = mSampleRate;
    const float densityf = mFades[kDensity].GetValue();
    k.reflectionsDelay = CoefficientToInt(mFades[kReflectionsDelay].GetValue() * srf);
    float r = mFades[kReflectionsDelay].GetValue() + mFades[kLateDelay].GetValue();
    for (int i = 0; i < 4; ++i) {
        // The steps accumulate to 0, 1, 4 and 11 parts in 32 of the scaled 0.0211 s. At density 0,
        // without preset delays and at 44100 Hz, the taps lie at 0, 29, 116 and 319 samples.
        r += float((1 << i) - 1) / 32.0f * (1.0f + 4.0f * densityf) * 0.0211f;
        k.lateTaps[i] = CoefficientToInt(r * srf);
    }
    k.reflectionsGainQ12 = CoefficientToInt(gain * p[kReflectionsGain] * 4096.0);
    for (int i = 0; i < 4; ++i) {
        // A fall by a factor of 1000 per lateDelay seconds; a lateDelay of 0 gives exp2 of minus
        // infinity, so a gain of 0.
        k.earlyGainsQ14[i] = CoefficientToInt(std::exp2(-9.9657 * kEarlySeconds[i] / lateDelay) * 16384.0);
    }

    // x is the diagonal of the late matrix, from 1 at diffusion 0 to 0.5 at diffusion 1. Process
    // uses a matrix with 1 on the diagonal, so x is multiplied into the late gain and the line
    // gains instead.
    const double x = 1.0 - diffusion * diffusion * diffusion / 2.0;
    const int64_t xQ14 = CoefficientToInt(x * 16384.0);
    k.lateGainQ12 = Saturate32(
        ((int64_t(CoefficientToInt(gain * 4096.0)) * CoefficientToInt(p[kLateGain] * 16384.0)) >> 14) * xQ14 >> 14);

    const double e = std::pow(10.0, -0.623625);
    // 0.1663 s is the sum of the four late lines. The longer the decay, the more the loop builds
    // up and the less is fed in; at density 0 and a decay of 0.8 s h equals e and the gain is 1,
    // its upper limit.
    const double h = std::pow(10.0, -3.0 * (density + 1.0) * 0.1663 / decay);
    k.densityGainQ14 =
        std::min(CoefficientToInt(std::sqrt(std::max((1.0 - h * h) / (1.0 - e * e), 0.0)) * 16384.0), 16384);

    k.allPassQ12 = CoefficientToInt(diffusion * diffusion * diffusion * 0.6 * 4096.0);
    // Already divided by x. With x factored back in, each row has the squared length x^2 + (1 -
    // x^2) = 1, so mixing neither adds nor loses energy. Diffusion 1 gives 2048, that is 1.0, and
    // diffusion 0 mixes nothing.
    k.mixingQ11 = CoefficientToInt(std::sqrt(std::max((1.0 - x * x) / 3.0, 0.0)) / x * 2048.0);
    for (int i = 0; i < 4; ++i) {
        k.allPassGainsQ12[i] = CoefficientToInt(std::pow(10.0, -3.0 * kAllPassSeconds[i] / decay) * 4096.0);
    }

    // The decay-HF limit is always on here, as in the default preset.
    double hfRatio = p[kDecayHFRatio];
    const double air = p[kAirAbsorptionGainHF];
    // At 1 the logarithm would be 0 and the limit a division by zero. With air 0.994 and a decay
    // of 4 s the limit is about 0.836.
    if (air < 1.0) {
        double limit = 1.0 / (std::log10(air) * 343.3 * decay / -3.0);
        if (!(limit >= 0.1)) {
            limit = 0.1;
        }
        hfRatio = std::min(hfRatio, limit);
    }

    for (int i = 0; i < 4; ++i) {
        const double length = (1.0 + 4.0 * density) * kLateSeconds[i];
        k.lateLineDelays[i] = CoefficientToInt((1.0f + 4.0f * densityf) * float(kLateSeconds[i]) * srf);
        int64_t lineGain = CoefficientToInt(std::pow(10.0, -3.0 * length / decay) * 4096.0);
        double damping = 0.0;
        if (hfRatio < 1.0) {
            // lineGain makes the loop fall by 60 dB in the decay time; q is the extra loss per
            // pass that makes the high frequencies do so in decay x hfRatio. The test below also
            // catches the NaN of 0 / 0 when lineGain is 0.
            double q = std::pow(10.0, -3.0 * length / (decay * hfRatio)) / (double(lineGain) / 4096.0);
            if (!(q >= 0.1)) {
                q = 0.1;
            }
            // Squared because OnePoleCoefficient takes a squared magnitude and the loop has a
            // single pole.
            q *= q;
            damping = q < 0.9999 ? std::min(OnePoleCoefficient(q, cw), 0.98) : 0.0;
        }
        k.dampingQ12[i] = CoefficientToInt(damping * 4096.0);
        k.lateLineGainsQ12[i] = Saturate32((lineGain * xQ14) >> 14);
    }
    k.dryGainQ12 = CoefficientToInt(p[kDryGain] * 4096.0);
    k.wetGainQ12 = CoefficientToInt(p[kWetGain] * 4096.0);
}

bool ReverbHQC::IsActive(int flag)
{
    if (flag != 0) {
        // 2 means fresh input: the next Process lowers it to 1, and later blocks let it run down
        // so that the tail is still rendered.
        mActivity = 2.0f;
        return true;
    }
    return mActivity > 0.0f;
}

void ReverbHQC::Process(const int32_t* input, int32_t* output, int frames)
{
    if (frames <= 0) {
        return;
    }
    Update(float(frames) / mSampleRate);
    if (!mMemory) {
        std::memset(output, 0, sizeof(int32_t) * 2 * size_t(frames));
        return;
    }
    if (mActivity > 1.0f) {
        mActivity = 1.0f;
    } else {
        const float decay = mFades[kDecayTime].GetValue();
        // With a decay of 1.5 s the reverb stays active for 2.9 s after the last input.
        const float fall = decay > 0.0f ? 1.6f * decay + 0.5f : 0.5f;
        mActivity = std::max(mActivity - float(frames) / mSampleRate / fall, 0.0f);
    }

    const Coefficients& k = mCoefficients;
    const int64_t inputLowPass = k.inputLowPassQ14;
    const int64_t g = k.allPassQ12;
    const int64_t m = k.mixingQ11;
    // The all-pass line each late channel goes through.
    constexpr int kAllPassOf[4] = {1, 3, 0, 2};
    // The late line each matrix output feeds back into.
    constexpr int kFeedbackOf[4] = {1, 3, 0, 2};
    // The counter may wrap at 2^32, since every line length is a power of two and divides it.
    uint32_t n = mCounter;
    for (int frame = 0; frame < frames; ++frame, ++n) {
        const int64_t inLeft = input[2 * frame];
        const int64_t inRight = input[2 * frame + 1];
        const int64_t x = inLeft + inRight;
        mLowPass1 = Saturate32(x + (((mLowPass1 - x) * inputLowPass) >> 14));
        mLowPass2 = Saturate32(mLowPass1 + (((int64_t(mLowPass2) - mLowPass1) * inputLowPass) >> 14));
        // Written before it is read, so a delay of 0 yields the current sample.
        mMain.data[n & mMain.mask] = mLowPass2;

        const int64_t d = mMain.data[(n - uint32_t(k.reflectionsDelay)) & mMain.mask];
        int64_t o[4];
        for (int i = 0; i < 4; ++i) {
            const Line& line = mEarly[i];
            o[i] = (int64_t(line.data[(n - uint32_t(k.earlyDelays[i])) & line.mask]) * k.earlyGainsQ14[i]) >> 14;
        }
        // Half the sum minus each line's own output keeps the energy: outputs 1000, 0, 0, 0 feed
        // back as -500, 500, 500, 500.
        const int64_t y = d + ((o[0] + o[1] + o[2] + o[3]) >> 1);
        int32_t early[4];
        for (int i = 0; i < 4; ++i) {
            early[i] = Saturate32(y - o[i]);
            mEarly[i].data[n & mEarly[i].mask] = early[i];
        }

        int64_t c[4];
        for (int i = 0; i < 4; ++i) {
            const int64_t t = mMain.data[(n - uint32_t(k.lateTaps[i])) & mMain.mask];
            const Line& line = mLate[i];
            const int64_t u =
                ((int64_t(k.densityGainQ14) * t) >> 14) +
                ((int64_t(line.data[(n - uint32_t(k.lateLineDelays[i])) & line.mask]) * k.lateLineGainsQ12[i]) >> 12);
            mDamping[i] = Saturate32(u + (((mDamping[i] - u) * k.dampingQ12[i]) >> 12));
            const int a = kAllPassOf[i];
            const Line& ap = mAllPass[a];
            const int64_t in = mDamping[i];
            const int64_t r =
                ((int64_t(ap.data[(n - uint32_t(k.allPassDelays[a])) & ap.mask]) * k.allPassGainsQ12[a]) >> 12) -
                ((g * in) >> 12);
            ap.data[n & ap.mask] = Saturate32(in + ((g * r) >> 12));
            c[i] = Saturate32(r);
        }

        int32_t w[4];
        // The signs make the rows orthogonal at any m. Changing one would break that, and the
        // feedback loop could then grow instead of decaying.
        w[0] = Saturate32((((c[1] - c[2] + c[3]) * m) >> 11) + c[0]);
        w[1] = Saturate32((((-c[0] + c[2] + c[3]) * m) >> 11) + c[1]);
        w[2] = Saturate32((((c[0] - c[1] + c[3]) * m) >> 11) + c[2]);
        w[3] = Saturate32((((-c[0] - c[1] - c[2]) * m) >> 11) + c[3]);
        // Written after all four late lines were read, so each channel sees the previous pass
        // whatever the routing.
        for (int i = 0; i < 4; ++i) {
            const Line& line = mLate[kFeedbackOf[i]];
            line.data[n & line.mask] = w[i];
        }

        const int64_t wetLeft =
            Saturate32((int64_t(k.reflectionsGainQ12) * early[0] + int64_t(k.lateGainQ12) * w[0]) >> 12);
        const int64_t wetRight =
            Saturate32((int64_t(k.reflectionsGainQ12) * early[1] + int64_t(k.lateGainQ12) * w[1]) >> 12);
        output[2 * frame] = Saturate32((k.dryGainQ12 * inLeft + wetLeft * k.wetGainQ12) >> 12);
        output[2 * frame + 1] = Saturate32((k.dryGainQ12 * inRight + wetRight * k.wetGainQ12) >> 12);
    }
    mCounter = n;
}

}  // namespace aulo
