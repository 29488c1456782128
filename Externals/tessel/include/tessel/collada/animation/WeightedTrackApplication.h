#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationTargetBinding;
class CAnimationValueBuffer;
class CAnimatorBlendWeights;
struct SAnimationValueSlot;

// The last step of every blending animator: per track of the binding's
// current list, the children's values of the track blended with the active
// weights through the track's handler, into the target or into an outer
// buffer. A track is visited when it has a target and the binding's filter
// enables it. Additive weight sets use the handlers' additive blends. Into
// targets, a track with a callback in the binding's split gets the blended
// value through its callback instead; the buffer forms never call
// callbacks.

// Every visited track of the binding; the value buffer holds one slot per
// active weight.
void blendTracksIntoTargets(const CAnimatorBlendWeights& set, const CAnimationValueBuffer& values, const f32* weights,
                            CAnimationTargetBinding& binding);
void blendTracksIntoBuffer(const CAnimatorBlendWeights& set, const CAnimationValueBuffer& values, const f32* weights,
                           const SAnimationValueSlot& out, CAnimationTargetBinding& binding);
// One track: its `count` values and weights.
void blendTrackIntoTarget(const CAnimatorBlendWeights& set, s32 track, const void* values, const f32* weights,
                          s32 count, CAnimationTargetBinding& binding);
void blendTrackIntoBuffer(const CAnimatorBlendWeights& set, s32 track, const void* values, const f32* weights,
                          s32 count, void* out, CAnimationTargetBinding& binding);
// One value already blended, into the track's target or its callback.
void applyTrackValue(s32 track, const void* value, CAnimationTargetBinding& binding);

}  // namespace tessel::collada
