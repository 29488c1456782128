#pragma once

#include "tessel/core/loadBytes.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// The records of an animation channel as they lie in a resource image. Self-
// relative offsets count from the field that holds them (0 = none); ids are
// stored references of the image. Records are read by copy (`load`), never
// through a cast of the image bytes.
struct SAnimationChannel {
    u32 Id;
    u32 SamplerCount;  // 0 is read as 1
    s32 Samplers;      // 32-byte sampler entries; sampler 0 drives the handler
    u32 Unused12;
    s32 Target;        // SAnimationTarget
    u32 Handler;       // handle of the track handler, 0 for none (set by the preload)
    s32 TargetParams;  // SAnimationTargetParams, 0 = none
    s32 Quantization;  // SKeyQuantization, 0 = float keys
};
static_assert(sizeof(SAnimationChannel) == 32);

// Where a channel's value of key k starts: value buffer + Offset + k x Stride.
struct SAnimationAccessor {
    s32 ComponentType;  // value type code of the stored components
    s32 Components;     // components stored per key
    s32 Buffer;         // index in the key-data block
    u16 Offset;
    u16 Stride;
};
static_assert(sizeof(SAnimationAccessor) == 16);

struct SAnimationSampler {
    s32 Interpolation;  // 0 = step
    s32 TimeType;       // 1 (u8 frames), 3 (u16 frames) or 4 (s32 milliseconds)
    s32 TargetType;     // the component of a texture transform that this one of several animates
    s32 TimeBuffer;
    SAnimationAccessor Values;
};
static_assert(sizeof(SAnimationSampler) == 32);

struct SKeyQuantization {
    s32 Encoding;  // 0 = int8, 1 = int16, 2 = float
    s32 Scale;     // one float per stored component
    s32 Bias;
};

struct SAnimationTargetParams {
    s32 Selector;    // 1 x, 2 y, 4 z, 8 w, 15 all
    s32 Components;  // of the animated material parameter
    s32 Defaults;    // components completing a one-component key, or a rotation axis
};

struct SAnimationTarget {
    u32 Id;
    s32 Type;
    u32 SubIndexOrName;  // low byte: sub-index; type 114: the parameter name's id
};

// Key encodings.
enum EKeyEncoding : s32 {
    EKE_INT8 = 0,
    EKE_INT16 = 1,
    EKE_FLOAT = 2,
};

namespace animation {

template <class T>
inline T load(const u8* bytes)
{
    return core::loadBytes<T>(bytes);
}

// The target of the self-relative offset stored at `field`, or null for 0.
inline const u8* selfRelative(const u8* field)
{
    const s32 distance = load<s32>(field);
    return distance == 0 ? nullptr : field + distance;
}

// Bytes of one component of a value type code (0 outside 0..9).
constexpr u32 valueTypeSize(s32 code)
{
    constexpr u8 sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
    return code >= 0 && code <= 9 ? sizes[code] : 0;
}

}  // namespace animation

}  // namespace tessel::collada
