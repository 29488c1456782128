/*
 * Samples an animation track at a given time, either into a plain value or straight onto a bound
 * target. Both paths ask the track for the key at that time, then hand over to the handler's
 * one-key or two-key function. The forms without a hint forward to the ones that take it.
 */
#include "tessel/collada/CAnimationTrackHandlerBase.h"

#include <cstring>

#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/SAnimationChannel.h"

namespace tessel::collada {

// The size is narrowed to u8, so the count times the type's size has to stay below 256; three
// 4-byte components give 12.
CAnimationTrackHandlerBase::CAnimationTrackHandlerBase(s32 valueType, u8 componentCount)
    : m_ValueType(valueType),
      m_ComponentCount(componentCount),
      m_ValueSize(static_cast<u8>(componentCount * animation::valueTypeSize(valueType)))
{
}

// The kinds evaluate without going back through the table; these forms are
// what a kind that does not replace them gets.
void CAnimationTrackHandlerBase::getValueAtTime(const CAnimationTrack& track, f32 time, void* out, s32* hint,
                                                bool interpolate) const
{
    // A track that belongs to another handler is ignored and out stays unwritten, so a caller that
    // reads it regardless has to fill it first.
    if (track.getHandler() != this) {
        return;
    }
    const SAnimationKeySearch found = track.findKey(time, hint, interpolate);
    if (found.Between) {
        getInterpolatedValue(track, found.Key, found.Key + 1, found.Factor, out);
    } else {
        getKeyValue(track, found.Key, out);
    }
}

void CAnimationTrackHandlerBase::getValueAtTime(const CAnimationTrack& track, f32 time, void* out,
                                                bool interpolate) const
{
    getValueAtTime(track, time, out, nullptr, interpolate);
}

void CAnimationTrackHandlerBase::applyValueAtTime(const CAnimationTrack& track, f32 time, void* target,
                                                  const SAnimationTrackBinding* binding, s32* hint,
                                                  bool interpolate) const
{
    if (track.getHandler() != this) {
        return;
    }
    const SAnimationKeySearch found = track.findKey(time, hint, interpolate);
    if (found.Between) {
        applyInterpolatedValue(track, found.Key, found.Key + 1, found.Factor, target, binding);
    } else {
        applyKeyValue(track, found.Key, target, binding);
    }
}

void CAnimationTrackHandlerBase::applyValueAtTime(const CAnimationTrack& track, f32 time, void* target,
                                                  const SAnimationTrackBinding* binding, bool interpolate) const
{
    applyValueAtTime(track, time, target, binding, nullptr, interpolate);
}

void CAnimationTrackHandlerBase::getTargetValue(const void* target, void* out) const
{
    std::memcpy(out, target, m_ValueSize);
}

void CAnimationTrackHandlerBase::getDifference(const void* values, void* out) const
{
    // In a weighted sum these give the second value minus the first: 2 and 5 become 3. The value
    // to subtract therefore comes first in values.
    const f32 weights[2] = {-1.0f, 1.0f};
    blendAdditive(values, weights, 2, out);
}

}  // namespace tessel::collada
