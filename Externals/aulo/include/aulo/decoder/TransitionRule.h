#pragma once

#include <cstdint>

namespace aulo {

// How the music moves from one state to another; the 36-byte record of a
// native music file, stored as read.
struct TransitionRule {
    int32_t type = 0;       // 1: the target playlist takes over the position heard
    int32_t sync = 0;       // 0: at once; otherwise at the playing segment's exit cue
    int32_t startMode = 0;  // 1: the next element starts at its first frame
    int32_t tail = 0;       // 1: the outgoing segment plays on to its last frame
    float fadeInLength = 0.0f;
    float fadeInEnd = 0.0f;
    float fadeOutLength = 0.0f;
    float fadeOutDelay = 0.0f;
    uint32_t reserved = 0;
};

// The transition from one state to one other: the rule taking it (-1: none)
// and whether the target playlist rewinds first.
struct TransitionParams {
    int32_t rule = -1;
    uint32_t reset = 0;
};

// The transitions of one state, indexed by target state.
struct TransitionList {
    const TransitionParams* items = nullptr;
    int32_t count = 0;
};

}  // namespace aulo
