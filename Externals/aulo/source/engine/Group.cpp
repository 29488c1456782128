/*
 * Keeps one group's name, parent, gain, pitch and on/off state, and moves gain and pitch to their
 * targets through fades that Advance steps. Gain and on/off state share one fade, which aims at
 * the gain while the group is on and at 0 while it is off.
 */
#include "aulo/engine/Group.h"

#include <cstring>

namespace aulo {

namespace {

float ClampGroupValue(float value)
{
    return value < 0.0f ? 0.0f : value > 2.0f ? 2.0f : value;
}

}  // namespace

void Group::Reset(int32_t id, const char* name, int32_t parent)
{
    *this = Group();
    mId = id;
    mParent = parent;
    SetName(name);
}

void Group::SetName(const char* name)
{
    std::memset(mName, 0, sizeof(mName));
    if (name) {
        std::strncpy(mName, name, kNameCapacity - 1);
    }
}

void Group::SetGain(float gain, float seconds)
{
    // While the group is off the gain is only remembered, and SetEnabled fades to it later.
    mGain = ClampGroupValue(gain);
    mGainFade.Start(mGainFade.GetValue(), mEnabled ? mGain : 0.0f, seconds);
}

void Group::SetEnabled(bool on, float seconds)
{
    if (on == mEnabled) {
        return;
    }
    mGainFade.Start(mGainFade.GetValue(), on ? mGain : 0.0f, seconds);
    mEnabled = on;
}

void Group::SetPitch(float pitch, float seconds)
{
    mPitch = ClampGroupValue(pitch);
    mPitchFade.Start(mPitchFade.GetValue(), mPitch, seconds);
}

void Group::Advance(float seconds)
{
    mGainFade.Advance(seconds);
    mPitchFade.Advance(seconds);
}

}  // namespace aulo
