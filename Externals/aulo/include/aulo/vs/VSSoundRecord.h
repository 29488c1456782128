#pragma once

#include <cstdint>

#include "aulo/vs/VSAudioSegment.h"

namespace aulo::vs {

class VSStream;

// What the package reader hands to a layer or an event for one of its
// sounds.
struct VSSoundRecord {
    // The kind of a layer sound; event sounds carry their event's type.
    static constexpr int32_t kLayerSound = -1;

    char name[32] = {};
    bool loop = false;
    VSAudioSegment segment;
    VSStream* stream = nullptr;
    int32_t kind = kLayerSound;
    // The load options' buffer hints (0: none), passed to every sound.
    int32_t bufferCount = 0;
    int32_t bufferBytes = 0;
};

// A layer sound adds its RPM range, its fade zones and its pitch rules.
struct VSLayerSoundRecord {
    // Fade curves.
    static constexpr int32_t kCurveLinear = 0;
    static constexpr int32_t kCurveQuarterSine = 1;
    static constexpr int32_t kCurveSilent = 2;

    VSSoundRecord sound;
    int32_t layerId = 0;
    int32_t referenceRpm = 0;
    int32_t minRpm = 0;
    int32_t maxRpm = 0;
    int32_t fadeInEndRpm = 0;
    int32_t fadeOutStartRpm = 0;
    int32_t fadeInCurve = kCurveLinear;
    int32_t fadeOutCurve = kCurveLinear;
    bool stopOutOfRange = false;
    bool pitchFollowsRpm = false;
    float pitchHeadroom = 1.04f;
};

}  // namespace aulo::vs
