#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationTrack;
struct SAnimationTrackBinding;

// The operations on the values of one kind of animation channel: reading and
// interpolating keys, blending and differencing values, and writing a value
// into the animated object (the target). Values are arrays of the handler's
// value type laid out one after another; weights one float per value.
// Implementations are stateless process-wide objects.
class IAnimationTrackHandler {
public:
    virtual ~IAnimationTrackHandler() = default;

    virtual s32 getValueSize() const = 0;
    virtual void getDefaultValue(void* out) const = 0;
    virtual void blend(const void* values, const f32* weights, s32 count, void* out) const = 0;
    // The difference sum of 2 or 4 values.
    virtual void combine(const void* /*values*/, s32 /*count*/, void* /*out*/) const {}
    // Per component, two bits of `mask` choose how it is combined.
    virtual void combineMasked(const void* /*values*/, s32 /*count*/, u32 /*mask*/, void* /*out*/) const {}
    virtual void blendAdditive(const void* values, const f32* weights, s32 count, void* out) const = 0;
    virtual void blendAndApply(const void* /*values*/, const f32* /*weights*/, s32 /*count*/, void* /*target*/,
                               const SAnimationTrackBinding* /*binding*/) const
    {
    }
    virtual void blendAdditiveAndApply(const void* /*values*/, const f32* /*weights*/, s32 /*count*/, void* /*target*/,
                                       const SAnimationTrackBinding* /*binding*/) const
    {
    }
    virtual void reserved(void* /*a*/, void* /*b*/, void* /*c*/, void* /*d*/) const {}
    virtual void getKeyValue(const CAnimationTrack& track, s32 key, void* out) const = 0;
    virtual void getInterpolatedValue(const CAnimationTrack& track, s32 keyA, s32 keyB, f32 t, void* out) const = 0;
    virtual void applyKeyValue(const CAnimationTrack& track, s32 key, void* target,
                               const SAnimationTrackBinding* /*binding*/) const
    {
        getKeyValue(track, key, target);
    }
    virtual void applyInterpolatedValue(const CAnimationTrack& track, s32 keyA, s32 keyB, f32 t, void* target,
                                        const SAnimationTrackBinding* /*binding*/) const
    {
        getInterpolatedValue(track, keyA, keyB, t, target);
    }
    // The evaluation at a time in milliseconds; `hint` keeps the last key.
    virtual void getValueAtTime(const CAnimationTrack& track, f32 time, void* out, s32* hint,
                                bool interpolate) const = 0;
    virtual void getValueAtTime(const CAnimationTrack& track, f32 time, void* out, bool interpolate) const = 0;
    virtual void applyValue(const void* value, void* target, const SAnimationTrackBinding* binding) const = 0;
    virtual void applyValueAtTime(const CAnimationTrack& /*track*/, f32 /*time*/, void* /*target*/,
                                  const SAnimationTrackBinding* /*binding*/, s32* /*hint*/, bool /*interpolate*/) const
    {
    }
    virtual void applyValueAtTime(const CAnimationTrack& /*track*/, f32 /*time*/, void* /*target*/,
                                  const SAnimationTrackBinding* /*binding*/, bool /*interpolate*/) const
    {
    }
    // 64 rotation, 7 position, 56 scale, 57 anything else.
    virtual s32 getKind() const { return 57; }
};

}  // namespace tessel::collada
