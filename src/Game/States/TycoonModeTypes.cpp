/*
 * Draws a random starting angle and rate once, then works out the turn for a given time from those
 * two alone, so nothing is advanced per frame.
 */
#include "Game/States/TycoonModeTypes.h"

#include <cmath>

#include "Core/GameRandom.h"

RandomSpin::RandomSpin()
    : Phase(2.0f * tessel::core::PI * static_cast<float>(GameRandom::Next() % 101) * 0.01f),
      Speed(1.0f + static_cast<float>(GameRandom::Next() % 101) * 0.01f)
{
}

tessel::core::quaternion RandomSpin::GetRotation(double t) const
{
    // Reduced in double before narrowing, so the float holds only a small angle.
    const auto angle = static_cast<float>(
        std::fmod(static_cast<double>(Phase) + static_cast<double>(Speed) * t, 2.0 * tessel::core::PI64));
    tessel::core::quaternion q;
    q.fromAngleAxis(angle, tessel::core::vector3df(0.0f, 1.0f, 0.0f));
    return q.normalize();
}

tessel::core::quaternion RandomSpin::GetRotation(double t, const tessel::core::quaternion& parent) const
{
    tessel::core::quaternion inverse = parent;
    inverse.makeInverse();
    return (inverse * GetRotation(t)).normalize();
}
