#pragma once

#include <cstdint>

#include "aulo/engine/LinearFade.h"

namespace aulo {

// One sound group: a gain, a pitch and an enabled switch, each faded
// linearly. A disabled group fades to silence and keeps its stored gain for
// when it is enabled again.
class Group {
public:
    static constexpr int kNameCapacity = 32;  // at most 31 characters are kept

    virtual ~Group() = default;

    // Makes the slot a fresh group (gain, pitch and their fades at 1.0).
    void Reset(int32_t id, const char* name, int32_t parent);
    void SetName(const char* name);
    // The gain and pitch are clamped to 0..2.
    void SetGain(float gain, float seconds);
    void SetEnabled(bool on, float seconds);
    void SetPitch(float pitch, float seconds);
    void Advance(float seconds);

    int32_t GetId() const { return mId; }
    bool IsUsed() const { return mId != -1; }
    int32_t GetParent() const { return mParent; }
    void SetParent(int32_t parent) { mParent = parent; }
    const char* GetName() const { return mName; }
    bool IsEnabled() const { return mEnabled; }
    float GetStoredGain() const { return mGain; }
    float GetStoredPitch() const { return mPitch; }
    float GetGainValue() const { return mGainFade.GetValue(); }
    float GetPitchValue() const { return mPitchFade.GetValue(); }

private:
    int32_t mId = -1;
    float mGain = 1.0f;
    int32_t mParent = -1;
    char mName[kNameCapacity] = {};
    bool mEnabled = true;
    LinearFade mGainFade;
    float mPitch = 1.0f;
    LinearFade mPitchFade;
};

}  // namespace aulo
