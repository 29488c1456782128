#pragma once

#include "tessel/collada/ps/CParticleSystemCore.h"

namespace tessel::collada {
class CAnimationTrackHandlerBase;
}

namespace tessel::collada::ps {

// The value a curve parameter's stage reads from its track: colour bytes
// (red, green, blue, alpha) or floats, and how many.
struct SCurveValue {
    static constexpr s32 ColourBytes = 0;  // the value type codes of track handlers
    static constexpr s32 Floats = 6;
    s32 ValueType = Floats;
    u32 Components = 0;  // 0: the id holds no curve
};
// The value curve parameter `id` takes.
SCurveValue getCurveValue(u32 id);
// Whether a track whose handler is `handler` gives exactly that value;
// false for an id that holds no curve and for no handler.
bool givesCurveValue(u32 id, const CAnimationTrackHandlerBase* handler);
// The same for a track; a track that failed its checks gives nothing.
bool givesCurveValue(u32 id, const CAnimationTrack& track);

// One curve parameter read over a stage pass: the track's key range and an
// evaluation hint that every particle of the pass shares. A curve is usable
// only while its track and the system's curve data are set.
class CParticleCurve {
public:
    CParticleCurve(const CParticleSystemCore& core, SParticleTrack track)
        : m_Track(core.isCurveUsable(track) ? track : nullptr)
    {
    }

    bool isUsable() const { return m_Track != nullptr; }
    // Key times in whole milliseconds; frames count 33.333332 ms each,
    // truncated, so frame 30 is at 999 ms. Other encodings give 0.
    s32 firstKeyTime() const;
    s32 lastKeyTime() const;
    s32 span() const { return lastKeyTime() - firstKeyTime(); }
    // Writes the value at `fraction` of the span, counted from the first
    // key, into `out`, in the track's value type; an unusable curve writes
    // nothing.
    void evaluate(f32 fraction, void* out);
    // The same at a time in milliseconds rather than a fraction of the span.
    void evaluateAtTime(f32 timeMs, void* out);
    // The key of the track at `timeMs`.
    s32 keyIndex(f32 timeMs);
    // The stored value of a key.
    const void* keyValue(s32 index) const;

    static s32 keyTimeMilliseconds(s32 encoding, s64 stored);

private:
    SParticleTrack m_Track;
    s32 m_Hint = 0;
};

}  // namespace tessel::collada::ps
