#pragma once

#include "tessel/collada/IAnimationTrackHandler.h"

namespace tessel::collada {

// The base of every track handler kind: the value's component type code,
// component count and size, and the evaluation at a time, which is the same
// for every kind (key search, then one key or two keys interpolated).
class CAnimationTrackHandlerBase : public IAnimationTrackHandler {
public:
    CAnimationTrackHandlerBase(s32 valueType, u8 componentCount);

    s32 getValueType() const { return m_ValueType; }
    u8 getComponentCount() const { return m_ComponentCount; }
    s32 getValueSize() const override { return m_ValueSize; }

    void getValueAtTime(const CAnimationTrack& track, f32 time, void* out, s32* hint, bool interpolate) const override;
    void getValueAtTime(const CAnimationTrack& track, f32 time, void* out, bool interpolate) const override;
    void applyValueAtTime(const CAnimationTrack& track, f32 time, void* target, const SAnimationTrackBinding* binding,
                          s32* hint, bool interpolate) const override;
    void applyValueAtTime(const CAnimationTrack& track, f32 time, void* target, const SAnimationTrackBinding* binding,
                          bool interpolate) const override;

    // The target's current value; the base copies the value's bytes.
    virtual void getTargetValue(const void* target, void* out) const;
    // values[1] - values[0]; the base is the additive blend with weights (-1, +1).
    virtual void getDifference(const void* values, void* out) const;

private:
    s32 m_ValueType;
    u8 m_ComponentCount;
    u8 m_ValueSize;
};

}  // namespace tessel::collada
