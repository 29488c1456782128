// The handler kinds' objects, and the choice of a kind for a channel.
#include "tessel/collada/TrackHandlers.h"

#include "CAnimationTrackHandler.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

using namespace trackhandler;

CAnimationTrackHandlerBase* getTrackHandler(ETrackHandler kind)
{
    // One object per kind, made on first use; the statics' initialisation is
    // thread-safe, so channels of files read at once may ask together.
    switch (kind) {
#define TESSEL_TRACK_HANDLER_OBJECT(name, value, layout, encoding, target) \
    case ETrackHandler::name: {                                            \
        static CAnimationTrackHandler<value, layout, encoding, target> h;  \
        return &h;                                                         \
    }
        TESSEL_TRACK_HANDLERS(TESSEL_TRACK_HANDLER_OBJECT)
#undef TESSEL_TRACK_HANDLER_OBJECT
    case ETrackHandler::None:
    case ETrackHandler::Count:
        break;
    }
    return nullptr;
}

CAnimationTrackHandlerBase* getTrackHandler(u32 handle)
{
    return handle < static_cast<u32>(ETrackHandler::Count) ? getTrackHandler(static_cast<ETrackHandler>(handle))
                                                           : nullptr;
}

STrackHandlerShape getTrackHandlerShape(ETrackHandler kind)
{
    switch (kind) {
#define TESSEL_TRACK_HANDLER_SHAPE(name, value, layout, encoding, target) \
    case ETrackHandler::name:                                             \
        return CAnimationTrackHandler<value, layout, encoding, target>::shape();
        TESSEL_TRACK_HANDLERS(TESSEL_TRACK_HANDLER_SHAPE)
#undef TESSEL_TRACK_HANDLER_SHAPE
    case ETrackHandler::None:
    case ETrackHandler::Count:
        break;
    }
    return {};
}

namespace {

using animation::load;
using E = ETrackHandler;

// The records of a channel inside its image, each null when absent or when
// it does not lie inside.
struct SChannelRecords {
    const u8* image;
    u32 size;

    const u8* inside(const u8* at, u32 bytes) const
    {
        if (at == nullptr || at < image || at > image + size || bytes > static_cast<u32>(image + size - at)) {
            return nullptr;
        }
        return at;
    }
    // The record of `bytes` bytes that the self-relative offset at `field` names.
    const u8* follow(const u8* field, u32 bytes) const
    {
        if (inside(field, 4) == nullptr) {
            return nullptr;
        }
        const s64 distance = load<s32>(field);
        const s64 at = (field - image) + distance;
        if (distance == 0 || at < 0 || at > size) {
            return nullptr;
        }
        return inside(image + at, bytes);
    }
};

constexpr E PositionKinds[4][3] = {{E::PositionInt8, E::PositionInt16, E::PositionFloat},
                                   {E::PositionXInt8, E::PositionXInt16, E::PositionXFloat},
                                   {E::PositionYInt8, E::PositionYInt16, E::PositionYFloat},
                                   {E::PositionZInt8, E::PositionZInt16, E::PositionZFloat}};
constexpr E ScaleKinds[4][3] = {{E::ScaleInt8, E::ScaleInt16, E::ScaleFloat},
                                {E::ScaleXInt8, E::ScaleXInt16, E::ScaleXFloat},
                                {E::ScaleYInt8, E::ScaleYInt16, E::ScaleYFloat},
                                {E::ScaleZInt8, E::ScaleZInt16, E::ScaleZFloat}};
constexpr E RotationKinds[3] = {E::RotationInt8, E::RotationInt16, E::RotationFloat};
constexpr E AxisRotationKinds[3] = {E::AxisRotationInt8, E::AxisRotationInt16, E::AxisRotationFloat};

// Material channels with one float per key: by the parameter's component
// count (rows 1 to 4) and the selector x, y, z, w or anything else.
constexpr E MaterialOneFloat[4][5] = {
    {E::MaterialFloat, E::None, E::None, E::None, E::MaterialFloat},
    {E::MaterialFloat2X, E::MaterialFloat2Y, E::None, E::None, E::MaterialFloat2},
    {E::MaterialVector3X, E::MaterialVector3Y, E::MaterialVector3Z, E::None, E::MaterialVector3},
    {E::MaterialFloat4X, E::MaterialFloat4Y, E::MaterialFloat4Z, E::MaterialFloat4W, E::MaterialFloat4}};

int selectorColumn(s32 selector)
{
    switch (selector) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return 4;
    }
}

// The kinds the type alone decides, whatever the key encoding (types 14 to
// 119 but 114).
E kindOfType(s32 type)
{
    switch (type) {
    case 14:
        return E::CameraFov;
    case 15:
        return E::CameraOrthoHalfHeight;
    case 16:
        return E::CameraNear;
    case 17:
        return E::CameraFar;
    case 18:
        return E::MorphWeight;
    case 19:
        return E::LightColour;
    case 20:
        return E::LightScalar;
    case 24:
        return E::NodeVisibility;
    case 77:
        return E::PlainFloat5;
    case 83:
        return E::MaterialRGBA;
    case 88:
        return E::PlainFloat4;
    case 89:
    case 90:
    case 91:
    case 92:
        return static_cast<E>(static_cast<u32>(E::PlainFloat4X) + static_cast<u32>(type - 89));
    case 93:
    case 98:
        return E::AnimatedFloat;
    default:
        break;
    }
    if ((type >= 32 && type <= 35) || (type >= 48 && type <= 50) || (type >= 59 && type <= 67) ||
        (type >= 72 && type <= 76)) {
        return E::AnimatedFloat;
    }
    if (type >= 115 && type <= 119) {
        return E::AnimatedFloat5;
    }
    // Plain vector3 values come in groups of whole, x, y and z.
    constexpr s32 Vector3Groups[] = {36, 40, 44, 51, 55, 68, 94};
    for (s32 first : Vector3Groups) {
        if (type >= first && type < first + 4) {
            return static_cast<E>(static_cast<u32>(E::PlainVector3) + static_cast<u32>(type - first));
        }
    }
    return E::None;
}

E materialKind(const SChannelRecords& records, const u8* channel)
{
    const u8* sampler = records.follow(channel + 8, sizeof(SAnimationSampler));
    if (sampler == nullptr) {
        return E::None;
    }
    const auto values = load<SAnimationAccessor>(sampler + 16);
    const u8* params = records.follow(channel + 24, sizeof(SAnimationTargetParams));
    const s32 selector = params != nullptr ? load<s32>(params) : 0;
    const s32 count = params != nullptr ? load<s32>(params + 4) : 1;
    if (values.ComponentType == 6) {
        switch (values.Components) {
        case 1:
            return count >= 1 && count <= 4 ? MaterialOneFloat[count - 1][selectorColumn(selector)] : E::None;
        case 2:
            return E::MaterialFloat2;
        case 3:
            return E::MaterialVector3;
        case 4:
            return E::MaterialFloat4;
        default:
            return E::None;
        }
    }
    if (values.ComponentType == 1) {
        switch (values.Components) {
        case 1: {
            constexpr E OneColour[5] = {E::MaterialRGBAX, E::MaterialRGBAY, E::MaterialRGBAZ, E::MaterialRGBAW,
                                        E::None};
            if (count < 2) {
                return E::None;
            }
            return selector == 15 ? E::MaterialRGBA : OneColour[selectorColumn(selector)];
        }
        case 3:
            return E::MaterialRGB;
        case 4:
            return E::MaterialRGBA;
        default:
            return E::None;
        }
    }
    return E::None;
}

}  // namespace

ETrackHandler chooseTrackHandler(const u8* channel, const u8* image, u32 imageSize)
{
    const SChannelRecords records{image, imageSize};
    if (records.inside(channel, sizeof(SAnimationChannel)) == nullptr) {
        return E::None;
    }
    const u8* target = records.follow(channel + 16, sizeof(SAnimationTarget));
    if (target == nullptr) {
        return E::None;
    }
    const s32 type = load<s32>(target + 4);
    if (type >= 1 && type <= 13) {
        s32 encoding = EKE_FLOAT;
        if (load<s32>(channel + 28) != 0) {
            const u8* quantization = records.follow(channel + 28, sizeof(SKeyQuantization));
            if (quantization == nullptr) {
                return E::None;
            }
            encoding = load<s32>(quantization);
        }
        if (encoding < EKE_INT8 || encoding > EKE_FLOAT) {
            return E::None;
        }
        if (type == 5) {
            return RotationKinds[encoding];
        }
        if (type <= 4) {
            return PositionKinds[type == 1 ? 0 : type - 1][encoding];
        }
        if (type <= 9) {
            return AxisRotationKinds[encoding];
        }
        return ScaleKinds[type == 10 ? 0 : type - 10][encoding];
    }
    if (type == 114) {
        return materialKind(records, channel);
    }
    return kindOfType(type);
}

ETrackHandler bindTrackHandler(const u8* channel, const u8* image, u32 imageSize)
{
    const E kind = chooseTrackHandler(channel, image, imageSize);
    if (kind == E::None) {
        return kind;
    }
    const SChannelRecords records{image, imageSize};
    const STrackHandlerShape shape = getTrackHandlerShape(kind);
    const char* why = nullptr;
    const u8* sampler = records.follow(channel + 8, sizeof(SAnimationSampler));
    const s32 timeType = sampler != nullptr ? load<s32>(sampler + 4) : 0;
    const u8* quantization = records.follow(channel + 28, sizeof(SKeyQuantization));
    const u8* params = records.follow(channel + 24, sizeof(SAnimationTargetParams));
    if (sampler == nullptr) {
        why = "no sampler";
    } else if (timeType != 1 && timeType != 3 && timeType != 4) {
        why = "key times of an unknown type";
    } else if (shape.Quantized &&
               (quantization == nullptr || records.follow(quantization + 4, 4 * shape.KeyComponents) == nullptr ||
                records.follow(quantization + 8, 4 * shape.KeyComponents) == nullptr)) {
        why = "no scale or bias for its keys";
    } else if (shape.DefaultBytes != 0 &&
               (params == nullptr || records.follow(params + 8, shape.DefaultBytes) == nullptr)) {
        why = "no default components";
    }
    if (why == nullptr) {
        return kind;
    }
    os::Printer::logf(ELL_ERROR, "animation channel at image offset %u: %s, left without a track handler",
                      static_cast<u32>(channel - image), why);
    return E::None;
}

CAnimationTrackHandlerBase* createTrackHandler(const u8* channel, const u8* image, u32 imageSize)
{
    return channel != nullptr ? getTrackHandler(bindTrackHandler(channel, image, imageSize)) : nullptr;
}

}  // namespace tessel::collada
