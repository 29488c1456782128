#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationTrackHandlerBase;

// Every track handler kind: its name, then the value it carries, the key
// layout, the key encoding and the target it writes. The handler classes are
// generated from this one table; a channel record keeps the kind's handle
// (its position here, counted from 1) in its handler field.
#define TESSEL_TRACK_HANDLERS(HANDLER)                                 \
    HANDLER(RotationFloat, Quaternion, Whole, Float, NodeRotation)     \
    HANDLER(RotationInt16, Quaternion, Whole, Int16, NodeRotation)     \
    HANDLER(RotationInt8, Quaternion, Whole, Int8, NodeRotation)       \
    HANDLER(AxisRotationFloat, Quaternion, Axis, Float, NodeRotation)  \
    HANDLER(AxisRotationInt16, Quaternion, Axis, Int16, NodeRotation)  \
    HANDLER(AxisRotationInt8, Quaternion, Axis, Int8, NodeRotation)    \
    HANDLER(PositionFloat, Floats3, Whole, Float, NodePosition)        \
    HANDLER(PositionInt16, Floats3, Whole, Int16, NodePosition)        \
    HANDLER(PositionInt8, Floats3, Whole, Int8, NodePosition)          \
    HANDLER(PositionXFloat, Floats3, OnlyX, Float, NodePosition)       \
    HANDLER(PositionXInt16, Floats3, OnlyX, Int16, NodePosition)       \
    HANDLER(PositionXInt8, Floats3, OnlyX, Int8, NodePosition)         \
    HANDLER(PositionYFloat, Floats3, OnlyY, Float, NodePosition)       \
    HANDLER(PositionYInt16, Floats3, OnlyY, Int16, NodePosition)       \
    HANDLER(PositionYInt8, Floats3, OnlyY, Int8, NodePosition)         \
    HANDLER(PositionZFloat, Floats3, OnlyZ, Float, NodePosition)       \
    HANDLER(PositionZInt16, Floats3, OnlyZ, Int16, NodePosition)       \
    HANDLER(PositionZInt8, Floats3, OnlyZ, Int8, NodePosition)         \
    HANDLER(ScaleFloat, Floats3, Whole, Float, NodeScale)              \
    HANDLER(ScaleInt16, Floats3, Whole, Int16, NodeScale)              \
    HANDLER(ScaleInt8, Floats3, Whole, Int8, NodeScale)                \
    HANDLER(ScaleXFloat, Floats3, OnlyX, Float, NodeScale)             \
    HANDLER(ScaleXInt16, Floats3, OnlyX, Int16, NodeScale)             \
    HANDLER(ScaleXInt8, Floats3, OnlyX, Int8, NodeScale)               \
    HANDLER(ScaleYFloat, Floats3, OnlyY, Float, NodeScale)             \
    HANDLER(ScaleYInt16, Floats3, OnlyY, Int16, NodeScale)             \
    HANDLER(ScaleYInt8, Floats3, OnlyY, Int8, NodeScale)               \
    HANDLER(ScaleZFloat, Floats3, OnlyZ, Float, NodeScale)             \
    HANDLER(ScaleZInt16, Floats3, OnlyZ, Int16, NodeScale)             \
    HANDLER(ScaleZInt8, Floats3, OnlyZ, Int8, NodeScale)               \
    HANDLER(CameraFov, Floats1, Whole, Float, CameraFov)               \
    HANDLER(CameraOrthoHalfHeight, Floats1, Whole, Float, CameraOrtho) \
    HANDLER(CameraNear, Floats1, Whole, Float, CameraNear)             \
    HANDLER(CameraFar, Floats1, Whole, Float, CameraFar)               \
    HANDLER(MorphWeight, Floats1, Whole, Float, MorphWeight)           \
    HANDLER(LightColour, Colours3, Whole, Float, LightDiffuse)         \
    HANDLER(LightScalar, Floats1, Whole, Float, LightScalar)           \
    HANDLER(PlainVector3, Floats3, Whole, Float, Plain)                \
    HANDLER(PlainVector3X, Floats3, OnlyX, Float, Plain)               \
    HANDLER(PlainVector3Y, Floats3, OnlyY, Float, Plain)               \
    HANDLER(PlainVector3Z, Floats3, OnlyZ, Float, Plain)               \
    HANDLER(PlainFloat5, Floats5, Whole, Float, Plain)                 \
    HANDLER(PlainFloat4, Floats4, Whole, Float, Plain)                 \
    HANDLER(PlainFloat4X, Floats4, OnlyX, Float, Plain)                \
    HANDLER(PlainFloat4Y, Floats4, OnlyY, Float, Plain)                \
    HANDLER(PlainFloat4Z, Floats4, OnlyZ, Float, Plain)                \
    HANDLER(PlainFloat4W, Floats4, OnlyW, Float, Plain)                \
    HANDLER(MaterialFloat, Floats1, Whole, Float, Material)            \
    HANDLER(MaterialFloat2, Floats2, Whole, Float, Material)           \
    HANDLER(MaterialFloat2X, Floats2, OnlyX, Float, Material)          \
    HANDLER(MaterialFloat2Y, Floats2, OnlyY, Float, Material)          \
    HANDLER(MaterialVector3, Floats3, Whole, Float, Material)          \
    HANDLER(MaterialVector3X, Floats3, OnlyX, Float, Material)         \
    HANDLER(MaterialVector3Y, Floats3, OnlyY, Float, Material)         \
    HANDLER(MaterialVector3Z, Floats3, OnlyZ, Float, Material)         \
    HANDLER(MaterialFloat4, Floats4, Whole, Float, Material)           \
    HANDLER(MaterialFloat4X, Floats4, OnlyX, Float, Material)          \
    HANDLER(MaterialFloat4Y, Floats4, OnlyY, Float, Material)          \
    HANDLER(MaterialFloat4Z, Floats4, OnlyZ, Float, Material)          \
    HANDLER(MaterialFloat4W, Floats4, OnlyW, Float, Material)          \
    HANDLER(MaterialRGBA, Colours4, Whole, Float, Material)            \
    HANDLER(MaterialRGBAX, Colours4, OnlyX, Float, Material)           \
    HANDLER(MaterialRGBAY, Colours4, OnlyY, Float, Material)           \
    HANDLER(MaterialRGBAZ, Colours4, OnlyZ, Float, Material)           \
    HANDLER(MaterialRGBAW, Colours4, OnlyW, Float, Material)           \
    HANDLER(MaterialRGB, Colours3, Whole, Float, Material)             \
    HANDLER(NodeVisibility, Visibility, Whole, Float, NodeVisibility)  \
    HANDLER(AnimatedFloat, Floats1, Whole, Float, Animated)            \
    HANDLER(AnimatedFloat5, Floats5, Whole, Float, Animated)

enum class ETrackHandler : u32 {
    None = 0,
#define TESSEL_TRACK_HANDLER_ENUM(name, value, layout, encoding, target) name,
    TESSEL_TRACK_HANDLERS(TESSEL_TRACK_HANDLER_ENUM)
#undef TESSEL_TRACK_HANDLER_ENUM
        Count
};

// The handler object of a kind, created on first use and kept until the
// program ends; null for None or a handle past the table.
CAnimationTrackHandlerBase* getTrackHandler(ETrackHandler kind);
CAnimationTrackHandlerBase* getTrackHandler(u32 handle);

// What a kind reads of a channel, for the checks made once per channel:
// components stored per key, bytes of one stored component, and the bytes of
// default components its layout needs (0: none).
struct STrackHandlerShape {
    u32 KeyComponents = 0;
    u32 KeyComponentSize = 0;
    u32 DefaultBytes = 0;
    bool Quantized = false;  // scale and bias per stored component
};
STrackHandlerShape getTrackHandlerShape(ETrackHandler kind);

// The kind for the channel record at `channel`: by its target type, key
// encoding, value accessor and target parameters; None when no kind fits or
// the records it reads leave the image.
// `image` is the `imageSize` bytes that hold the channel and its records.
ETrackHandler chooseTrackHandler(const u8* channel, const u8* image, u32 imageSize);
// The choice, then the check of what the chosen kind reads of the channel:
// its sampler, its quantization scale and bias (one float per stored
// component), its default components. A channel that fails keeps None and
// is logged.
ETrackHandler bindTrackHandler(const u8* channel, const u8* image, u32 imageSize);
// The handler object of `bindTrackHandler`; null for none or a null channel.
CAnimationTrackHandlerBase* createTrackHandler(const u8* channel, const u8* image, u32 imageSize);

}  // namespace tessel::collada
